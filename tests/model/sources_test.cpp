// Source folder, clip list, exclusions, the dither rule and its hint.
#include <QSignalSpy>

#include "tests/model/model_fixture.h"

namespace tonaldock::testing {
namespace {

using model::AppModel;
namespace fs = std::filesystem;

TEST_F(ModelTest, DroppedClipOpensItsFolderAndSelectsTheFirstReadableClip) {
  const auto source = temp / "source";
  makeClip(source, {.name = "a.mp4"});
  const auto dropped = makeClip(source, {.name = "b.mp4"});
  writeFile(source / "0_broken.mov", "not a movie");

  openAndScan(dropped);
  EXPECT_EQ(model->sourceFolder(), source);
  ASSERT_EQ(model->files().size(), 3u);
  ASSERT_TRUE(model->selectedFile());
  EXPECT_EQ(model->selectedFile()->url, source / "a.mp4");
  EXPECT_EQ(model->readableFiles().size(), 2u);
}

TEST_F(ModelTest, MissingPathOrCancelledPanelChangesNothing) {
  QSignalSpy folderChanged(model.get(), &AppModel::sourceFolderChanged);
  model->openSourceFolder(temp / "nowhere");
  picker.answers.push_back(std::nullopt);
  model->chooseSourceFolder();
  model->chooseDestinationFolder();  // script exhausted: cancelled
  EXPECT_EQ(folderChanged.count(), 0);
  EXPECT_FALSE(model->isScanning());
  EXPECT_FALSE(model->destinationFolder());
  EXPECT_EQ(picker.titles, (std::vector<QString>{"Quellordner wählen", "Zielordner wählen"}));

  picker.answers.push_back(temp / "out");
  model->chooseDestinationFolder();
  EXPECT_EQ(model->destinationFolder(), temp / "out");
}

TEST_F(ModelTest, ExclusionsSurviveReopeningTheSameFolderOnly) {
  const auto first = temp / "first";
  const auto second = temp / "second";
  makeClip(first, {.name = "a.mp4"});
  makeClip(first, {.name = "b.mp4"});
  makeClip(second, {.name = "c.mp4"});
  openAndScan(first);
  model->setIncluded(model->files()[0], false);
  ASSERT_EQ(model->selectedFiles().size(), 1u);

  openAndScan(first);
  EXPECT_EQ(model->selectedFiles().size(), 1u);
  EXPECT_EQ(model->selectedFiles()[0].url, first / "b.mp4");

  model->setAllIncluded(false);
  model->rescan();
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  EXPECT_TRUE(model->selectedFiles().empty());
  model->setAllIncluded(true);
  EXPECT_EQ(model->selectedFiles().size(), 2u);
  model->setAllIncluded(false);

  openAndScan(second);
  EXPECT_TRUE(model->excludedFiles().empty());
  EXPECT_EQ(model->selectedFiles().size(), 1u);
}

TEST_F(ModelTest, SelectionSurvivesRescanWithoutNewPreview) {
  const auto source = temp / "source";
  makeClip(source, {.name = "a.mp4"});
  makeClip(source, {.name = "b.mp4"});
  openAndScan(source);
  model->setSelectedFile(model->files()[1]);
  const auto kept = *model->selectedFile();
  QSignalSpy selection(model.get(), &AppModel::selectedFileChanged);
  QSignalSpy settings(model.get(), &AppModel::filterSettingsChanged);
  model->rescan();
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  EXPECT_EQ(selection.count(), 0);
  EXPECT_EQ(model->selectedFile(), kept);  // the old record, not the rescanned one
  EXPECT_EQ(settings.count(), 0);
}

TEST_F(ModelTest, DitherRuleFollowsTheBitDepthsOfTheScan) {
  const ClipSpec eight{.name = "eight.mp4"};
  const ClipSpec ten{.name = "ten.mp4", .pixelFormat = "yuv420p10le"};
  const ClipSpec twelve{.name = "twelve.mp4", .pixelFormat = "yuv420p12le", .codec = "libx265"};
  // Its pictures are scrambled: neither the file nor its first frame tells the depth.
  const ClipSpec unknown{
      .name = "unknown.avi", .codec = "mpeg4", .bitstreamFilter = "noise=amount=1"};
  // ProRes 422 HQ: the container gives no depth, its four-character code does.
  const ClipSpec proRes{.name = "master.mov", .pixelFormat = "yuv422p10le", .codec = "prores_ks"};
  struct Case {
    std::string name;
    std::vector<ClipSpec> clips;
    bool ditherBefore;
    bool ditherAfter;
    bool setAutomatically;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"10 and 12 bit", {ten, twelve}, true, false, true, "Material ist 10 bit und 12 bit"},
      {"one 8-bit clip among them", {eight, ten, twelve}, false, true, true,
       "Material ist 8 bit, 10 bit und 12 bit"},
      {"only 8 bit, already on", {eight}, true, true, false, "Material ist 8 bit"},
      {"unknown depth", {unknown}, false, true, true,
       "Bittiefe unbekannt, vorsichtshalber wie 8 bit behandelt"},
      {"unknown among 10 bit", {unknown, ten}, false, true, true, "Material ist 10 bit"},
      {"ProRes 422 HQ", {proRes}, true, false, true, "Material ist 10 bit"},
      {"no readable clip", {}, true, true, false,
       "Bittiefe unbekannt, vorsichtshalber wie 8 bit behandelt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model = makeModel();
    const auto folder = temp / c.name;
    fs::create_directories(folder);
    for (const auto& clip : c.clips) makeClip(folder, clip);
    writeFile(folder / "broken.mov", "x");
    FilterSettings settings;
    settings.dither = c.ditherBefore;
    model->setFilterSettings(settings);
    openAndScan(folder);
    EXPECT_EQ(model->filterSettings().dither, c.ditherAfter);
    EXPECT_EQ(model->ditherWasSetAutomatically(), c.setAutomatically);
    EXPECT_EQ(model->ditherHint().toStdString(),
              "Bricht Banding in Verläufen auf, das die LUT aus 8-bit-Material herauszieht. " +
                  c.reason + ".");
  }
}

}  // namespace
}  // namespace tonaldock::testing
