#include <gtest/gtest.h>

#include "TonalDockCore/transcode/poster_frame.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tonaldock {
namespace {

using testing::DecodedPicture;
using testing::ffmpeg;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr int kSide = 800;

DecodedPicture decoded(const TempDir& dir, const std::string& name, const std::string& jpeg) {
  const fs::path file = dir / (name + ".jpg");
  testing::writeFile(file, jpeg);
  return testing::decodedPicture(file);
}

// The poster a render takes stands for the one a page would decode from the finished file:
// same frame, size and colours, whatever the times of the source's streams or the frames the
// output keeps. The picture's hue turns a full circle each second, so a neighbouring frame
// looks clearly different.
TEST(RenderPoster, IsThePosterDecodedFromTheFinishedFile) {
  av_log_set_level(AV_LOG_ERROR);
  struct Case {
    const char* name;
    std::string size;
    int rate;
    double seconds;  // of the clip
    std::vector<std::string> before;  // options of the picture's input
    std::vector<std::string> inputs;  // after the picture's input
    double posterSeconds;
    int maxFrameRate = 0;
    bool graded = true;
  };
  const Case cases[] = {
      {"graded HD, on a frame's start", "1280x720", 25, 2, {}, {}, 1.0},
      {"SD without LUT", "640x360", 25, 2, {}, {}, 1.0, 0, false},
      // The picture starts after the sound: its time counts from the picture's first frame, in
      // the render as in the finished file.
      {"sound first",
       "640x360",
       25,
       2,
       {"-itsoffset", "0.3"},
       {"-f", "lavfi", "-i", "sine=frequency=440:duration=2.5", "-c:a", "aac", "-fps_mode",
        "passthrough"},
       0.9},
      // Every second frame is left out: the poster is one the output keeps.
      {"frame-rate limit", "640x360", 50, 2, {}, {}, 1.0, 25},
      {"after the end", "640x360", 25, 1, {}, {}, 3.0},
  };
  const RenderEngine engine(image::RenderContext::makeUnmanaged());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path source = dir / "source.mov";
    std::vector<std::string> args = c.before;
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "testsrc2=size=" + c.size + ":rate=" + std::to_string(c.rate) +
                                 ":duration=" + std::to_string(c.seconds) + ",hue=H=2*PI*t"});
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "10",
                             "-pix_fmt", "yuv420p", source.string()});
    ffmpeg(args);
    const fs::path cube = dir / "warm.cube";
    testing::writeFile(cube, "LUT_3D_SIZE 2\n0.1 0 0\n1 0 0\n0.1 0.9 0\n1 0.9 0\n"
                             "0.1 0 0.8\n1 0 0.8\n0.1 0.9 0.8\n1 0.9 0.8\n");

    RenderJob job;
    job.source = source;
    job.destination = dir / "preview.mp4";
    if (c.graded) job.lut = CubeLUT::load(cube);
    job.outputSettings.bitrate = 4'000'000;
    job.outputSettings.maxFrameRate = c.maxFrameRate;
    job.poster = std::make_shared<media::PosterCapture>(
        media::PosterCapture{c.posterSeconds, kSide, {}});
    engine.render(job);
    ASSERT_TRUE(job.poster->jpeg);

    const auto fromFile = media::posterJpeg(job.destination, c.posterSeconds, kSide);
    ASSERT_TRUE(fromFile);
    const DecodedPicture taken = decoded(dir, "taken", *job.poster->jpeg);
    const DecodedPicture read = decoded(dir, "read", *fromFile);
    EXPECT_GT(taken.width, 0);
    EXPECT_EQ(taken.width, read.width);
    EXPECT_EQ(taken.height, read.height);
    EXPECT_GE(testing::psnr(read, taken), 35);

    // A frame's length either side is told apart (at the end, the frame before the last).
    const double frame = 1.0 / (c.maxFrameRate ? c.maxFrameRate : c.rate);
    const double end = c.seconds - frame;
    for (const double other : {std::min(c.posterSeconds, end) - frame,
                               c.posterSeconds < end ? c.posterSeconds + frame : -1.0}) {
      if (other < 0) continue;
      const auto neighbour = media::posterJpeg(job.destination, other, kSide);
      ASSERT_TRUE(neighbour);
      EXPECT_LT(testing::psnr(decoded(dir, "neighbour", *neighbour), taken), 30) << other;
    }
  }
}

}  // namespace
}  // namespace tonaldock
