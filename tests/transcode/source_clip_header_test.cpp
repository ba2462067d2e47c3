/*
 * Encodes a short test clip into several containers with ffmpeg, opens each file once with
 * SourceClip::open and once with openHeader, and expects the same duration, picture size, frame
 * rate and timecode. The full read is the reference, so no expected values are written down.
 */
#include <gtest/gtest.h>

#include "TonalDockCore/transcode/source_clip.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::ffmpeg;
using testing::TempDir;

// A listing read from the header alone says what reading the streams says, in the containers
// whose headers suffice and in those that have none.
TEST(SourceClipHeader, GivesTheFactsOfTheFullyReadFile) {
  struct Case {
    const char* file;
    std::vector<std::string> arguments;  // after the picture's input
  };
  // The file's extension picks the container. The semicolon in 01:00:00;00 asks for drop-frame
  // timecode, which needs the 30000/1001 rate set beside it. In the last row the sound runs 3.5 s
  // against 3 s of picture, so stream durations differ.
  const Case cases[] = {
      {"camera.mov", {"-c:v", "libx264", "-timecode", "10:00:00:00"}},
      {"drop-frame.mp4", {"-r", "30000/1001", "-c:v", "libx264", "-timecode", "01:00:00;00"}},
      {"broadcast.mxf", {"-c:v", "mpeg2video", "-timecode", "10:00:00:00"}},
      {"web.mkv", {"-c:v", "libx264"}},
      {"stream.ts", {"-c:v", "libx264"}},
      {"sound longer.mp4",
       {"-f", "lavfi", "-i", "sine=duration=3.5", "-c:v", "libx264", "-c:a", "aac"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const auto file = dir / c.file;
    std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    // The output path goes last because ffmpeg applies options to the file that follows them.
    args.push_back(file.string());
    ffmpeg(args);

    const auto full = media::SourceClip::open(file, AVIOInterruptCB{});
    const auto header = media::SourceClip::openHeader(file, AVIOInterruptCB{});
    EXPECT_DOUBLE_EQ(header.durationSeconds, full.durationSeconds);
    EXPECT_EQ(header.video->codecpar->width, full.video->codecpar->width);
    EXPECT_EQ(header.video->codecpar->height, full.video->codecpar->height);
    // Compares the rates by value, so 25/1 and 50/2 count as equal.
    EXPECT_EQ(av_cmp_q(header.frameRate, full.frameRate), 0)
        << header.frameRate.num << "/" << header.frameRate.den;
    EXPECT_EQ(header.timecode, full.timecode);
  }
}

}  // namespace
}  // namespace tonaldock
