#include "TonalDockCore/transcode/render_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stop_token>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::ffmpeg;
using testing::ffprobe;
using testing::TempDir;
namespace fs = std::filesystem;

nlohmann::json probe(const fs::path& file) {
  return nlohmann::json::parse(
      ffprobe({"-of", "json", "-show_streams", "-show_format", file.string()}));
}

// The first stream of a kind ("video", "audio", "data"), or null.
nlohmann::json streamOf(const nlohmann::json& probed, const std::string& type) {
  for (const auto& s : probed["streams"]) {
    if (s.value("codec_type", "") == type) return s;
  }
  return nullptr;
}

// The names of the top-level boxes of an MP4/MOV file, in file order.
std::vector<std::string> topLevelBoxes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> names;
  for (;;) {
    unsigned char header[16];
    if (!in.read(reinterpret_cast<char*>(header), 8)) break;
    std::uint64_t size = (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    names.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    std::uint64_t headerSize = 8;
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(header + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | header[i];
      headerSize = 16;
    }
    if (size == 0) break;  // to the end of the file
    in.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
  }
  return names;
}

std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".sb-") != std::string::npos) names.push_back(name);
  }
  return names;
}

class RenderEngineTest : public ::testing::Test {
 protected:
  RenderEngine engine{image::RenderContext::makeUnmanaged()};
  TempDir dir;

  // A clip made by the ffmpeg command line: a test picture of `size` for `seconds`, with the
  // extra arguments (sound inputs, codecs, tags) placed before the output name.
  fs::path makeClip(const std::string& name, const std::string& size, double seconds,
                    std::vector<std::string> extra = {}, const std::string& rate = "25") {
    fs::path file = dir / name;
    std::vector<std::string> args{"-f", "lavfi", "-i",
                                  "testsrc2=size=" + size + ":rate=" + rate + ":duration=" +
                                      std::to_string(seconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file.string());
    ffmpeg(args);
    return file;
  }

  RenderJob job(const fs::path& source, const std::string& outputName) {
    RenderJob j;
    j.source = source;
    j.destination = dir / outputName;
    j.outputSettings.bitrate = 2'000'000;
    return j;
  }
};

// Sound made of a sine tone in the given codec, as extra arguments for makeClip.
std::vector<std::string> withSound(const std::string& codec, int rate, int channels) {
  return {"-f",       "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(rate) +
                                         ":duration=1",
          "-ac",      std::to_string(channels),
          "-c:a",     codec,
          "-shortest"};
}

TEST_F(RenderEngineTest, H264ClipWithPcmSoundBecomesHighProfileWithAacStereo48k) {
  fs::path source = makeClip("pcm.mov", "320x180", 1, withSound("pcm_s16le", 44100, 1));
  RenderJob j = job(source, "out.mp4");
  j.outputSettings.audioBitrate = 96'000;
  std::vector<double> reports;
  engine.render(j, [&](double p) { reports.push_back(p); });

  auto probed = probe(j.destination);
  auto video = streamOf(probed, "video");
  ASSERT_FALSE(video.is_null());
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["profile"], "High");
  EXPECT_EQ(video["pix_fmt"], "yuv420p");
  EXPECT_EQ(video["width"], 320);
  EXPECT_EQ(video["height"], 180);
  EXPECT_EQ(video["nb_frames"], "25");
  auto audio = streamOf(probed, "audio");
  ASSERT_FALSE(audio.is_null());
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_EQ(audio["channels"], 2);
  EXPECT_EQ(audio["sample_rate"], "48000");
  const double audioRate = std::stod(audio["bit_rate"].get<std::string>());
  EXPECT_NEAR(audioRate, 96'000, 20'000);
  EXPECT_TRUE(leftovers(dir.path()).empty());

  // One report per frame, then 1.0 once.
  ASSERT_EQ(reports.size(), 26u);
  EXPECT_EQ(reports.back(), 1.0);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), 1.0), 1);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_NEAR(reports[24], 24.0 / 25.0, 0.02);
}

TEST_F(RenderEngineTest, IndexPrecedesMediaDataExactlyWhenOptimisedForNetwork) {
  fs::path source = makeClip("src.mov", "160x90", 0.4);
  for (bool optimize : {true, false}) {
    SCOPED_TRACE(optimize);
    RenderJob j = job(source, optimize ? "web.mp4" : "plain.mp4");
    j.outputSettings.optimizeForNetwork = optimize;
    engine.render(j);
    auto boxes = topLevelBoxes(j.destination);
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_EQ(moov < mdat, optimize);
  }
  // The second pass of the optimisation leaves nothing behind either.
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace tonaldock
