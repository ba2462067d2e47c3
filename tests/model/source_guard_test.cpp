// What the window must never do with the source folder: open a folder that is not there
// without saying so, take its own outputs for clips, or write over a file of the source.
#include <QSignalSpy>

#include "tests/model/model_fixture.h"

namespace tonaldock::testing {
namespace {

using model::AppModel;
namespace fs = std::filesystem;

TEST_F(ModelTest, AFolderThatIsNotThereIsNamed) {
  QSignalSpy problem(model.get(), &AppModel::sourceFolderProblemChanged);
  model->openSourceFolder(temp / "nowhere");
  EXPECT_EQ(model->sourceFolderProblem(),
            QString::fromStdString("„" + (temp / "nowhere").string() + "“ gibt es nicht."));
  EXPECT_EQ(problem.count(), 1);
  EXPECT_FALSE(model->sourceFolder());

  const auto source = temp / "source";
  makeClip(source, {.name = "a.mp4"});
  openAndScan(source);
  EXPECT_FALSE(model->sourceFolderProblem());
  EXPECT_EQ(problem.count(), 2);
}

TEST_F(ModelTest, ADestinationInsideTheSourceIsNotScanned) {
  const auto source = temp / "source";
  makeClip(source, {.name = "a.mp4"});
  makeClip(source / "graded", {.name = "a_preview.mp4"});
  openAndScan(source);
  EXPECT_EQ(model->files().size(), 2u);
  model->setDestinationFolder(source / "graded");
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  ASSERT_EQ(model->files().size(), 1u);
  EXPECT_EQ(model->files()[0].url, source / "a.mp4");
  // Somewhere else again: the folder is a folder of clips like any other.
  model->setDestinationFolder(temp / "out");
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  EXPECT_EQ(model->files().size(), 2u);
}

// An editing proxy keeps the name of its source; rendered into the source folder and replacing
// what is there, x.mp4's proxy would be x.mov, the camera original the user did not tick.
TEST_F(ModelTest, ReplacingNeverReachesAFileOfTheSource) {
  const auto source = temp / "source";
  makeClip(source, {.name = "x.mp4"});
  makeClip(source, {.name = "x.mov", .width = 2048, .height = 1080});
  openAndScan(source);
  ASSERT_EQ(model->selectedFiles().size(), 1u) << "the smaller x.mp4 is the proxy listed";
  const std::string original = readFile(source / "x.mov");
  model->setOutputPurpose(OutputPurpose::editingProxy);
  model->setDestinationFolder(source);
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  model->startRender();
  ASSERT_TRUE(model->pendingRun());
  model->resolvePendingRun(ExistingOutputPolicy::replace);
  ASSERT_TRUE(waitUntil([&] { return !model->isRunning(); }, std::chrono::seconds(40)));
  ASSERT_TRUE(model->lastSummary());
  EXPECT_EQ(model->lastSummary()->finished, 0);
  ASSERT_EQ(model->lastSummary()->failures.size(), 1u);
  EXPECT_EQ(model->lastSummary()->failures[0].reason,
            "Die Ausgabe " + (source / "x.mov").string() +
                " wäre ein Quell-Clip und würde ihn überschreiben. Bitte einen anderen "
                "Zielordner oder ein anderes Namensmuster wählen.");
  EXPECT_EQ(readFile(source / "x.mov"), original);
}

}  // namespace
}  // namespace tonaldock::testing
