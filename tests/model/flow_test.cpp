// The whole way through, as a user would go: folder, LUT, preview, start, prompt, summary.
#include "tests/model/model_fixture.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(ModelTest, FolderToSummary) {
  const auto source = temp / "Dreh";
  const auto destination = temp / "Ausgabe";
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) makeClip(source, {.name = name});
  writeFile(source / "kaputt.mov", "not a movie");
  writeCube(temp / "LUTs" / "Warm.cube");

  picker.answers = {source, temp / "LUTs", destination};
  model->chooseSourceFolder();
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  ASSERT_EQ(model->files().size(), 4u);
  ASSERT_EQ(model->readableFiles().size(), 3u);
  EXPECT_TRUE(model->filterSettings().dither);  // 8-bit material

  model->addLUTFolder();
  waitForLUTs();
  ASSERT_EQ(model->lutEntries().size(), 1u);
  model->setSelectedLUT(model->lutEntries()[0]);
  waitForLUTs();
  ASSERT_TRUE(model->loadedLUT());
  ASSERT_TRUE(waitUntil([&] { return model->preview() && !model->isPreviewing(); }));
  EXPECT_FALSE(model->previewError());
  EXPECT_NE(model->preview()->graded, model->preview()->original);

  model->chooseDestinationFolder();
  fs::create_directories(destination);
  writeFile(destination / "b_preview.mp4", "earlier output");
  ASSERT_TRUE(model->canRender());
  model->startRender();
  ASSERT_TRUE(model->pendingRun());
  EXPECT_EQ(model->pendingRun()->existing, model::PathSet{destination / "b_preview.mp4"});

  model->resolvePendingRun(ExistingOutputPolicy::number);
  EXPECT_TRUE(model->isRunning());
  ASSERT_TRUE(waitUntil([&] { return !model->isRunning(); }, std::chrono::seconds(40)));

  ASSERT_TRUE(model->lastSummary());
  const BatchSummary& summary = *model->lastSummary();
  EXPECT_EQ(summary.finished, 3);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(summary.skipped, 0);
  EXPECT_FALSE(summary.wasCancelled);
  EXPECT_GT(summary.inputBytes, 0);
  EXPECT_GT(summary.outputBytes, 0);

  std::set<std::string> onDisk;
  std::int64_t newBytes = 0;
  for (const auto& entry : fs::directory_iterator(destination)) {
    onDisk.insert(entry.path().filename().string());
    if (entry.path().filename() != "b_preview.mp4") newBytes += static_cast<std::int64_t>(entry.file_size());
  }
  EXPECT_EQ(onDisk, (std::set<std::string>{"a_preview.mp4", "b_preview.mp4", "b_preview_2.mp4",
                                           "c_preview.mp4"}));
  EXPECT_EQ(readFile(destination / "b_preview.mp4"), "earlier output");
  EXPECT_EQ(newBytes, summary.outputBytes);
  EXPECT_EQ(model->progress()->overall(), 1);
  ASSERT_EQ(model->progress()->states().size(), 3u);
  for (const auto& [url, state] : model->progress()->states()) EXPECT_EQ(state, JobState::finished());

  // The graded outputs carry the LUT: ffprobe reads them as proper H.264 files.
  const std::string codec = ffprobe({"-select_streams", "v:0", "-show_entries",
                                     "stream=codec_name", "-of", "csv=p=0",
                                     (destination / "b_preview_2.mp4").string()});
  EXPECT_EQ(codec.substr(0, 4), "h264");
}

}  // namespace
}  // namespace tonaldock::testing
