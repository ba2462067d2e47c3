// Reads the burnt-in caption back from rendered files with an independent reader (Tesseract
// OCR) and compares it with the timecode the source's frames carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "tests/support/tesseract.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}


namespace tonaldock {
namespace {

using testing::ffmpeg;
using testing::TempDir;
namespace fs = std::filesystem;

// The caption of output frame `index`: the frame's lower-left quarter, darkened around the
// white glyphs and enlarged, read as one line of digits and separators.
std::string readCaption(const fs::path& file, int index, const TempDir& dir) {
  const fs::path png = dir / ("caption" + std::to_string(index) + ".png");
  ffmpeg({"-i", file.string(), "-vf",
          "select=eq(n\\," + std::to_string(index) +
              "),crop=iw/2:ih/6:0:ih*5/6,format=gray,negate,scale=iw*2:ih*2",
          "-frames:v", "1", png.string()});
  return testing::readLine(png, {"-c", "tessedit_char_whitelist=0123456789:;"});
}

struct TimecodeCase {
  const char* name;
  const char* rate;
  int frames;
  const char* start;
  std::vector<std::pair<int, std::string>> expected;  // output frame → source timecode
  int maxFrameRate = 0;
  int outputFrames = 0;  // with a limit: how many frames the output has
};

class CaptionTimecodeTest : public ::testing::TestWithParam<TimecodeCase> {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }
  TempDir dir;
};

TEST_P(CaptionTimecodeTest, BurntInTimecodeReadsAsTheSourceFramesTimecode) {
  if (!testing::haveTesseract()) GTEST_SKIP() << "tesseract is not installed; skipped";
  const TimecodeCase& c = GetParam();
  const fs::path source = dir / (std::string(c.name) + ".mov");
  ffmpeg({"-f", "lavfi", "-i", std::string("color=c=0x505050:s=1280x720:r=") + c.rate,
          "-frames:v", std::to_string(c.frames), "-timecode", c.start, "-c:v", "libx264",
          "-g", "10", source.string()});

  RenderJob job;
  job.source = source;
  job.destination = dir / (std::string(c.name) + ".mp4");
  job.outputSettings.bitrate = 4'000'000;
  job.filterSettings.burnInText = "{timecode}";
  job.filterSettings.captionSize = CaptionSize::large;
  job.outputSettings.maxFrameRate = c.maxFrameRate;
  RenderEngine(image::RenderContext::makeUnmanaged()).render(job);
  if (c.outputFrames > 0) {
    const auto probe = testing::run({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                     "-count_frames", "-show_entries",
                                     "stream=nb_read_frames,avg_frame_rate", "-of", "csv=p=0",
                                     job.destination.string()});
    EXPECT_EQ(probe.out, "25/1," + std::to_string(c.outputFrames) + "\n") << c.name;
  }

  for (const auto& [frame, timecode] : c.expected) {
    EXPECT_EQ(readCaption(job.destination, frame, dir), timecode) << c.name << " frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptionTimecodeTest,
    ::testing::Values(
        TimecodeCase{"p25", "25", 50, "10:00:00:00",
                     {{0, "10:00:00:00"}, {25, "10:00:01:00"}, {49, "10:00:01:24"}}},
        // Drop-frame: the frame numbers 00 and 01 of minute one do not exist.
        TimecodeCase{"df2997", "30000/1001", 8, "00:00:59;27",
                     {{0, "00:00:59;27"}, {2, "00:00:59;29"}, {3, "00:01:00;02"},
                      {7, "00:01:00;06"}}},
        TimecodeCase{"p50", "50", 60, "01:00:00:00",
                     {{0, "01:00:00:00"}, {30, "01:00:00:30"}, {59, "01:00:01:09"}}},
        // Rendered at 25p: output frame n shows source frame 2n, and says so.
        TimecodeCase{"p50at25", "50", 61, "01:00:00:00",
                     {{0, "01:00:00:00"}, {15, "01:00:00:30"}, {30, "01:00:01:10"}},
                     /*maxFrameRate=*/25, /*outputFrames=*/31}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonaldock
