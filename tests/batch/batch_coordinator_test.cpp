#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "TonalDockCore/batch/batch_coordinator.h"
#include "TonalDockCore/batch/render_engine_adapter.h"
#include "TonalDockCore/thread_start.h"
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

// Every thread a batch starts (a job's, the writer's, the reader's, each track's pump) may be
// the one the system refuses. Refused at each place in turn: the jobs that got no thread fail
// with the German reason, the others finish whole, and nothing half-written stays. With
// several jobs at once a job first waits for a running one to end before it gives up.
TEST(BatchCoordinatorWithRealEngine, RefusedThreadsFailJobsInGermanAndLeaveNothingHalfWritten) {
  av_log_set_level(AV_LOG_ERROR);
  testing::TempDir dir;
  const auto clip = dir / "clip.mov";
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=0.4", "-f",
                   "lavfi", "-i", "sine=duration=0.4", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                   "-c:a", "aac", "-shortest", clip.string()});
  const std::string refused =
      "Export fehlgeschlagen: Das System startet keinen weiteren Thread. Es laufen schon zu "
      "viele, oder der Arbeitsspeicher reicht nicht.";
  auto engine = std::make_shared<const RenderEngine>(image::RenderContext::make(1));
  for (const int concurrency : {1, 2}) {
    bool allFinished = false;
    for (int allowed = 0; allowed < 64 && !allFinished; ++allowed) {
      SCOPED_TRACE("concurrency " + std::to_string(concurrency) + ", threads allowed " +
                   std::to_string(allowed));
      const auto out = dir / "out";
      std::filesystem::remove_all(out);
      std::filesystem::create_directories(out);
      std::vector<RenderJob> jobs(3);
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].source = clip;
        jobs[i].destination = out / ("clip" + std::to_string(i) + "_preview.mp4");
      }
      BatchCoordinator coordinator(std::make_shared<RenderEngineAdapter>(engine), concurrency);
      refuseThreadStartsAfter(allowed);
      const BatchSummary summary = coordinator.run(jobs, nullptr);
      refuseThreadStartsAfter(-1);

      EXPECT_EQ(summary.finished + summary.failed, 3);
      for (const auto& failure : summary.failures) EXPECT_EQ(failure.reason, refused);
      long long whole = 0;
      for (const auto& job : jobs) {
        if (!std::filesystem::exists(job.destination)) continue;
        ++whole;
        EXPECT_EQ(testing::ffprobe({"-select_streams", "v:0", "-count_packets", "-show_entries",
                                    "stream=nb_read_packets", "-of", "csv=p=0",
                                    job.destination.string()}),
                  "10\n");
      }
      EXPECT_EQ(whole, summary.finished);
      EXPECT_FALSE(testing::hasTemporaryOutputs(out));
      allFinished = summary.finished == 3;
    }
    EXPECT_TRUE(allFinished) << "the batch never had threads enough";
  }
}

}  // namespace
}  // namespace tonaldock
