#include <gtest/gtest.h>

#include <thread>

#include "TonalDockCore/transcode/render_engine.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}

// FFmpeg and the encoders are not built with ThreadSanitizer: their reference counts and
// frame-thread hand-overs are atomics it cannot see, so it blames the memory functions they
// call (a frame freed on our thread that a decoder thread allocated). Races in our own code
// are still reported.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libavutil.so\n"
         "called_from_lib:libavcodec.so\n"
         "called_from_lib:libavformat.so\n"
         "called_from_lib:libswscale.so\n"
         "called_from_lib:libswresample.so\n"
         "called_from_lib:libx264.so\n"
         "called_from_lib:libx265.so\n";
}

namespace tonaldock {
namespace {

namespace fs = std::filesystem;

// One engine, several renders at once: one is cancelled half-way, the others complete.
TEST(RenderEngineConcurrencyTest, RendersOnOneEngineRunSideBySide) {
  av_log_set_level(AV_LOG_ERROR);
  testing::TempDir dir;
  const fs::path source = dir / "src.mov";
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-f", "lavfi",
                   "-i", "sine=duration=1", "-c:a", "pcm_s16le", source.string()});
  RenderEngine engine(image::RenderContext::make(2));

  std::stop_source cancel;
  std::optional<RenderError> cancelledResult;
  std::vector<std::thread> renders;
  for (int i = 0; i < 3; ++i) {
    renders.emplace_back([&, i] {
      RenderJob job;
      job.source = source;
      job.destination = dir / ("out" + std::to_string(i) + ".mp4");
      job.outputSettings.bitrate = 1'000'000;
      job.filterSettings.dither = true;
      if (i == 0) {
        try {
          engine.render(job, [&](double p) { if (p > 0.3) cancel.request_stop(); },
                        cancel.get_token());
        } catch (const RenderError& e) {
          cancelledResult = e;
        }
      } else {
        engine.render(job);
      }
    });
  }
  for (auto& t : renders) t.join();
  EXPECT_EQ(cancelledResult, RenderError::cancelled());
  EXPECT_FALSE(fs::exists(dir / "out0.mp4"));
  for (int i = 1; i < 3; ++i) {
    const fs::path out = dir / ("out" + std::to_string(i) + ".mp4");
    EXPECT_EQ(testing::ffprobe({"-count_frames", "-select_streams", "v", "-show_entries",
                                "stream=nb_read_frames", "-of", "csv=p=0", out.string()}),
              "25\n");
  }
}

}  // namespace
}  // namespace tonaldock
