#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "TonalDockCore/batch/batch_coordinator.h"
#include "TonalDockCore/batch/render_engine_adapter.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

// The coordinator with the real engine: one clip renders, a file without video fails with
// the engine's own sentence, and the summary adds up the real file sizes.
TEST(BatchCoordinatorWithRealEngine, RendersAndReportsFailuresWithTheEnginesMessage) {
  av_log_set_level(AV_LOG_ERROR);
  testing::TempDir dir;
  const auto clip = dir / "clip.mov";
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=0.4", "-c:v",
                   "libx264", "-pix_fmt", "yuv420p", clip.string()});
  const auto talk = dir / "talk.m4a";
  testing::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "aac", talk.string()});

  std::vector<RenderJob> jobs(2);
  jobs[0].source = clip;
  jobs[0].destination = dir / "clip_preview.mp4";
  jobs[1].source = talk;
  jobs[1].destination = dir / "talk_preview.mp4";

  auto engine = std::make_shared<const RenderEngine>(image::RenderContext::make(1));
  BatchCoordinator coordinator(std::make_shared<RenderEngineAdapter>(engine), 2);
  std::mutex mutex;
  std::vector<JobStatus> updates;
  const BatchSummary summary = coordinator.run(jobs, [&](const JobStatus& status) {
    const std::lock_guard lock(mutex);
    updates.push_back(status);
  });

  EXPECT_EQ(summary.finished, 1);
  EXPECT_EQ(summary.failed, 1);
  ASSERT_EQ(summary.failures.size(), 1u);
  EXPECT_EQ(summary.failures[0].source, talk);
  EXPECT_EQ(summary.failures[0].reason, "talk.m4a enthält keine Videospur.");
  EXPECT_EQ(summary.inputBytes, static_cast<std::int64_t>(std::filesystem::file_size(clip)));
  EXPECT_EQ(summary.outputBytes,
            static_cast<std::int64_t>(std::filesystem::file_size(jobs[0].destination)));
  EXPECT_GT(summary.outputBytes, 0);
  EXPECT_FALSE(std::filesystem::exists(jobs[1].destination));

  const std::string frames = testing::ffprobe({"-select_streams", "v:0", "-count_frames",
                                               "-show_entries", "stream=nb_read_frames", "-of",
                                               "csv=p=0", jobs[0].destination.string()});
  EXPECT_EQ(std::stoi(frames), 10);
  const bool sawProgress = std::any_of(updates.begin(), updates.end(), [&](const JobStatus& s) {
    return s.source == clip && s.state.kind() == JobState::Kind::running;
  });
  EXPECT_TRUE(sawProgress);
}

}  // namespace
}  // namespace tonaldock
