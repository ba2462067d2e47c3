// Renders whose picture could come out shorter than the source: a source of variable frame
// rate under the frame-rate limit must keep every second, each written frame the source frame
// nearest its time; a picture that does end early fails instead of being reported finished.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TonalDockCore/transcode/render_engine.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tonaldock {
namespace {

using testing::ffmpeg;
using testing::TempDir;
namespace fs = std::filesystem;

struct VideoFacts {
  long frames = 0;
  double seconds = 0;
};

// Decoded frames and the time the last one ends, as ffprobe counts them.
VideoFacts videoFacts(const fs::path& file) {
  const auto probe = testing::run({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                   "-show_entries", "frame=best_effort_timestamp_time,duration_time",
                                   "-of", "csv=p=0", file.string()});
  VideoFacts facts;
  std::size_t at = 0;
  while (at < probe.out.size()) {
    const std::size_t end = probe.out.find('\n', at);
    const std::string line = probe.out.substr(at, end - at);
    at = end == std::string::npos ? probe.out.size() : end + 1;
    double start = 0, duration = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &start, &duration) >= 1) {
      ++facts.frames;
      facts.seconds = start + duration;
    }
  }
  return facts;
}

class VariableRateRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }
  RenderEngine engine{image::RenderContext::makeUnmanaged()};
  TempDir dir;
};

TEST_F(VariableRateRenderTest, UnderTheFrameRateLimitEverySecondIsKept) {
  // 25 frames a second for 4 s, then 5 a second to 11.8 s; the sound runs the whole length.
  // With B-frames in MP4 the track states 11.52 s although its frames run to 11.84 s.
  struct Source {
    const char* name;
    std::vector<std::string> codec;
  };
  const Source sources[] = {
      {"vfr.mov", {"-c:v", "libx264", "-preset", "ultrafast"}},
      {"vfr_bframes.mp4", {"-c:v", "libx264"}},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    const fs::path source = dir / s.name;
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=11.84",
                                  "-f", "lavfi", "-i", "sine=duration=11.84", "-vf",
                                  "select='lt(t,4)+not(mod(n,5))'", "-fps_mode", "vfr"};
    args.insert(args.end(), s.codec.begin(), s.codec.end());
    args.insert(args.end(), {"-c:a", "aac", source.string()});
    ffmpeg(args);
    const VideoFacts before = videoFacts(source);
    ASSERT_GT(before.seconds, 11.5);
    ASSERT_LT(before.frames, 25 * 11);

    struct Case {
      int limit;
      double rate;  // frames a second written
    };
    for (const Case& c : {Case{10, 25.0 / 3}, Case{30, 0}, Case{5, 5}}) {
      SCOPED_TRACE(c.limit);
      RenderJob job;
      job.source = source;
      job.destination = dir / ("out" + std::to_string(c.limit) + ".mp4");
      job.outputSettings.bitrate = 1'000'000;
      job.outputSettings.maxFrameRate = c.limit;
      engine.render(job);
      const VideoFacts after = videoFacts(job.destination);
      EXPECT_NEAR(after.seconds, before.seconds, 0.25) << after.frames << " frames";
      if (c.rate > 0) {
        EXPECT_NEAR(static_cast<double>(after.frames), before.seconds * c.rate, 1.5);
      } else {
        EXPECT_EQ(after.frames, before.frames) << "within the limit: the source's own frames";
      }
      fs::remove(job.destination);
    }
  }
}

// A Matroska file cut off in the middle still states its whole length in its header: the
// picture ends early whatever the limit, and the render says so instead of "finished".
TEST_F(VariableRateRenderTest, APictureThatEndsEarlyFails) {
  const fs::path whole = dir / "whole.mkv";
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=8", "-c:v", "libx264",
          "-preset", "ultrafast", "-g", "25", whole.string()});
  const fs::path cut = dir / "cut.mkv";
  fs::copy_file(whole, cut);
  fs::resize_file(cut, fs::file_size(whole) / 3);
  for (const int limit : {0, 10}) {
    SCOPED_TRACE(limit);
    RenderJob job;
    job.source = cut;
    job.destination = dir / ("cut" + std::to_string(limit) + ".mp4");
    job.outputSettings.bitrate = 1'000'000;
    job.outputSettings.maxFrameRate = limit;
    try {
      engine.render(job);
      ADD_FAILURE() << "a third of the picture reported finished";
    } catch (const RenderError& error) {
      EXPECT_NE(error.message().find("cut.mkv endet nach"), std::string::npos) << error.message();
    }
    EXPECT_FALSE(fs::exists(job.destination));
    EXPECT_FALSE(testing::hasTemporaryOutputs(dir.path()));
  }
}

}  // namespace
}  // namespace tonaldock
