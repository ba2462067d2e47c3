#include "TonalDockCore/transcode/keyframe_interval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "TonalDockCore/transcode/render_engine.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using media::keyframeInterval;
using media::KeyframeInterval;
using testing::ffmpeg;
using testing::ffprobe;

TEST(KeyframeIntervalTest, WholeFramesWithinThePurposesDistance) {
  struct Case {
    OutputPurpose purpose;
    AVRational rate;
    KeyframeInterval expected;
  };
  const Case cases[] = {
      {OutputPurpose::clientPreview, {25, 1}, {50, 5}},
      {OutputPurpose::editingProxy, {25, 1}, {25, 2}},
      // 60 frames would be 2.002 s at 29.97.
      {OutputPurpose::clientPreview, {30000, 1001}, {59, 5}},
      {OutputPurpose::editingProxy, {30000, 1001}, {29, 2}},
      {OutputPurpose::editingProxy, {24000, 1001}, {23, 2}},
      {OutputPurpose::editingProxy, {50, 1}, {50, 5}},
      // A phone's variable rate, averaged.
      {OutputPurpose::clientPreview, {2987, 100}, {59, 5}},
      // Slide shows still get a key frame on every frame at most, and an unknown rate counts
      // as 25 frames per second.
      {OutputPurpose::editingProxy, {1, 2}, {1, 1}},
      {OutputPurpose::clientPreview, {0, 1}, {50, 5}},
      {OutputPurpose::clientPreview, {25, 0}, {50, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(storedValue(c.purpose)) + " at " + std::to_string(c.rate.num) + "/" +
                 std::to_string(c.rate.den));
    EXPECT_EQ(keyframeInterval(c.purpose, c.rate), c.expected);
  }
}

// The longest run of an output's frames without a key frame, in frames and in seconds,
// counted in presentation order and up to the end of the clip (a seek near the end needs a
// key frame as much as one in the middle).
struct KeyframeDistance {
  int frames = 0;
  double seconds = 0;
};

KeyframeDistance longestKeyframeDistance(const fs::path& file) {
  const auto probed = nlohmann::json::parse(
      ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time,duration_time,flags",
               "-of", "json", file.string()}));
  struct Frame {
    double time;
    bool key;
  };
  std::vector<Frame> frames;
  double end = 0;
  for (const auto& p : probed["packets"]) {
    const double time = std::stod(p["pts_time"].get<std::string>());
    end = std::max(end, time + std::stod(p.value("duration_time", std::string("0"))));
    frames.push_back({time, p["flags"].get<std::string>().find('K') != std::string::npos});
  }
  std::sort(frames.begin(), frames.end(), [](auto& a, auto& b) { return a.time < b.time; });
  KeyframeDistance longest;
  if (frames.empty() || !frames.front().key) return {1 << 20, 1e9};
  int lastKey = 0;
  for (int i = 1; i <= static_cast<int>(frames.size()); ++i) {
    const bool atEnd = i == static_cast<int>(frames.size());
    if (!atEnd && !frames[i].key) continue;
    longest.frames = std::max(longest.frames, i - lastKey);
    longest.seconds =
        std::max(longest.seconds, (atEnd ? end : frames[i].time) - frames[lastKey].time);
    lastKey = i;
  }
  return longest;
}

class KeyframeRenderTest : public ::testing::Test {
 protected:
  // One source per frame rate for the whole suite: the renders are what is tested.
  static void SetUpTestSuite() {
    av_log_set_level(AV_LOG_ERROR);
    sources_ = std::make_unique<testing::TempDir>();
    for (const auto& [name, rate, seconds] :
         {std::tuple{"25.mp4", "25", "12"}, std::tuple{"2997.mp4", "30000/1001", "4"}}) {
      ffmpeg({"-f", "lavfi", "-i",
              std::string("testsrc2=size=160x90:rate=") + rate + ":duration=" + seconds, "-c:v",
              "libx264", "-preset", "ultrafast", "-g", "1000", (*sources_ / name).string()});
    }
  }
  static void TearDownTestSuite() { sources_.reset(); }

  static inline std::unique_ptr<testing::TempDir> sources_;
  testing::TempDir dir;
  RenderEngine engine{image::RenderContext::makeUnmanaged()};
};

TEST_F(KeyframeRenderTest, PreviewsAndProxiesKeepTheirPurposesKeyframeDistance) {
  struct Case {
    const char* source;
    OutputCodec codec;
    OutputPurpose purpose;
    int maximumFrames;
    double maximumSeconds;
  };
  const Case cases[] = {
      {"25.mp4", OutputCodec::h264, OutputPurpose::clientPreview, 50, 2.0},
      {"25.mp4", OutputCodec::h264, OutputPurpose::editingProxy, 25, 1.0},
      {"25.mp4", OutputCodec::hevc, OutputPurpose::clientPreview, 50, 2.0},
      {"25.mp4", OutputCodec::hevc, OutputPurpose::editingProxy, 25, 1.0},
      {"2997.mp4", OutputCodec::h264, OutputPurpose::clientPreview, 59, 2.0},
      {"2997.mp4", OutputCodec::h264, OutputPurpose::editingProxy, 29, 1.0},
      {"2997.mp4", OutputCodec::hevc, OutputPurpose::clientPreview, 59, 2.0},
      {"2997.mp4", OutputCodec::hevc, OutputPurpose::editingProxy, 29, 1.0},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.source) + "." + std::string(storedValue(c.codec)) + "." +
                             std::string(storedValue(c.purpose));
    SCOPED_TRACE(name);
    RenderJob job;
    job.source = *sources_ / c.source;
    apply(c.purpose, job.outputSettings);
    job.outputSettings.codec = c.codec;
    job.outputSettings.bitrate = 300'000;
    job.destination = dir / (name + "." + std::string(fileExtension(job.outputSettings.container)));
    engine.render(job);
    const KeyframeDistance longest = longestKeyframeDistance(job.destination);
    EXPECT_LE(longest.frames, c.maximumFrames);
    EXPECT_LE(longest.seconds, c.maximumSeconds + 1e-6);
    // Not one key frame per picture either: the encoder still predicts.
    EXPECT_GE(longest.frames, c.maximumFrames / 2);
  }
}

}  // namespace
}  // namespace tonaldock
