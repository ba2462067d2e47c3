#include "TonalDockCore/transcode/render_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stop_token>

#include "TonalDockCore/batch/media_scanner.h"
#include "TonalDockCore/transcode/output_purpose.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}

// libx265 keeps one small allocation past the encoder's close (the ffmpeg command line shows
// the same 1168 bytes), and fontconfig keeps its configuration for the life of the process once
// a caption has asked it for a font; neither is ours to free. One list for this whole test
// program, whose other files render captions too.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\nleak:libfontconfig.so\n";
}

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

// The first frame of a clip as 8-bit grey samples, as the ffmpeg command line shows it
// (rotated upright unless `filter` says otherwise).
std::string firstFrameGrey(const fs::path& file, const TempDir& dir,
                           std::vector<std::string> before = {}, const std::string& filter = "") {
  static int counter = 0;
  fs::path out = dir / ("frame" + std::to_string(++counter) + ".grey");
  std::vector<std::string> args = before;
  args.insert(args.end(), {"-i", file.string(), "-frames:v", "1"});
  if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "gray", out.string()});
  ffmpeg(args);
  return testing::readFile(out);
}

double meanAbsoluteDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sum += std::abs(int{static_cast<unsigned char>(a[i])} - int{static_cast<unsigned char>(b[i])});
  }
  return sum / static_cast<double>(a.size());
}

class RenderEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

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

  // Half for the frames read, half for the packets the encoder gave back: at least one
  // report per frame, rising through the encoder's drain to the last frame, then 1.0 once.
  ASSERT_GE(reports.size(), 26u);
  EXPECT_EQ(reports.back(), 1.0);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), 1.0), 1);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_NEAR(reports[reports.size() - 2], 24.0 / 25.0, 0.02);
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

TEST_F(RenderEngineTest, HevcOutputIsTaggedForPlayersThatWantHvc1) {
  fs::path source = makeClip("src.mov", "160x90", 0.4);
  RenderJob j = job(source, "out.mov");
  j.outputSettings.codec = OutputCodec::hevc;
  j.outputSettings.container = OutputContainer::mov;
  engine.render(j);
  auto video = streamOf(probe(j.destination), "video");
  EXPECT_EQ(video["codec_name"], "hevc");
  EXPECT_EQ(video["codec_tag_string"], "hvc1");
  EXPECT_EQ(video["pix_fmt"], "yuv420p");
}

// Sizes follow the upright picture; the output carries no rotation.
TEST_F(RenderEngineTest, OutputSizeFollowsResolutionOfTheUprightPicture) {
  struct Case {
    const char* name;
    int rotation;  // degrees written as the "rotate" tag, 0 for none
    TargetResolution resolution;
    int width, height;
  };
  const Case cases[] = {
      {"hd720", 0, TargetResolution::hd720, 1280, 720},
      {"hd1080 keeps 1080", 0, TargetResolution::hd1080, 1920, 1080},
      {"portrait", 90, TargetResolution::original, 1080, 1920},
      {"portrait hd720", 270, TargetResolution::hd720, 720, 1280},
  };
  fs::path plain = makeClip("plain.mp4", "1920x1080", 0.12, {"-c:v", "libx264", "-preset", "ultrafast"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path source = plain;
    if (c.rotation) {
      source = dir / ("rotated" + std::to_string(c.rotation) + ".mp4");
      ffmpeg({"-i", plain.string(), "-c", "copy", "-metadata:s:v:0",
              "rotate=" + std::to_string(c.rotation), source.string()});
    }
    RenderJob j = job(source, std::string(c.name) + ".mp4");
    j.outputSettings.resolution = c.resolution;
    engine.render(j);
    auto video = streamOf(probe(j.destination), "video");
    EXPECT_EQ(video["width"], c.width);
    EXPECT_EQ(video["height"], c.height);
    EXPECT_FALSE(video.contains("side_data_list")) << video.dump();
  }
}

// The picture is turned the way the ffmpeg command line (and players) show it.
TEST_F(RenderEngineTest, RotatedClipsComeOutTurnedAsPlayersShowThem) {
  fs::path plain = makeClip("plain.mp4", "96x48", 0.12, {"-c:v", "libx264", "-qp", "0"});
  for (int rotation : {90, 180, 270}) {
    SCOPED_TRACE(rotation);
    fs::path source = dir / ("r" + std::to_string(rotation) + ".mp4");
    ffmpeg({"-i", plain.string(), "-c", "copy", "-metadata:s:v:0",
            "rotate=" + std::to_string(rotation), source.string()});
    RenderJob j = job(source, "out" + std::to_string(rotation) + ".mp4");
    j.outputSettings.bitrate = 20'000'000;
    engine.render(j);
    const std::string ours = firstFrameGrey(j.destination, dir);
    const std::string shown = firstFrameGrey(source, dir);
    const std::string opposite = firstFrameGrey(
        source, dir, {"-noautorotate"},
        rotation == 90 ? "transpose=clock" : rotation == 270 ? "transpose=cclock" : "null");
    EXPECT_LT(meanAbsoluteDifference(ours, shown), 4.0);
    EXPECT_GT(meanAbsoluteDifference(ours, opposite), 15.0);
  }
}

TEST_F(RenderEngineTest, AacSoundIsCopiedBitExactWhateverTheAudioBitrate) {
  fs::path source = makeClip("aac.mp4", "160x90", 1,
                             {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=1",
                              "-c:a", "aac", "-b:a", "64k", "-shortest"});
  RenderJob j = job(source, "out.mov");
  j.outputSettings.container = OutputContainer::mov;
  j.outputSettings.audioBitrate = 256'000;
  engine.render(j);
  auto audio = streamOf(probe(j.destination), "audio");
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_EQ(audio["sample_rate"], "44100");
  EXPECT_EQ(audio["channels"], 1);
  auto packetHash = [](const fs::path& file) {
    return ffprobe({"-select_streams", "a:0", "-show_entries", "packet=size", "-show_data_hash",
                    "md5", "-of", "csv=p=0", file.string()});
  };
  const std::string ours = packetHash(j.destination);
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(ours, packetHash(source));
}

TEST_F(RenderEngineTest, TimecodeTrackOnlyInMovProxiesAndNeverInMp4) {
  fs::path source = makeClip("tc.mov", "160x90", 0.4, {"-timecode", "01:02:03:04"});
  ASSERT_NE(probe(source).dump().find("01:02:03:04"), std::string::npos);

  RenderJob proxy = job(source, "proxy.mov");
  proxy.outputSettings.container = OutputContainer::mov;
  proxy.outputSettings.preserveTimecode = true;
  engine.render(proxy);
  auto probed = probe(proxy.destination);
  auto data = streamOf(probed, "data");
  ASSERT_FALSE(data.is_null()) << probed.dump();
  EXPECT_EQ(data["codec_tag_string"], "tmcd");
  EXPECT_EQ(data["tags"]["timecode"], "01:02:03:04");
  // The demuxer hands a track's timecode to the video only through the track association.
  EXPECT_EQ(streamOf(probed, "video")["tags"]["timecode"], "01:02:03:04");

  struct Case {
    const char* name;
    OutputContainer container;
    bool preserve;
  };
  for (const Case& c : {Case{"mp4.mp4", OutputContainer::mp4, true},
                        Case{"notc.mov", OutputContainer::mov, false}}) {
    SCOPED_TRACE(c.name);
    RenderJob j = job(source, c.name);
    j.outputSettings.container = c.container;
    j.outputSettings.preserveTimecode = c.preserve;
    engine.render(j);
    auto other = probe(j.destination);
    EXPECT_TRUE(streamOf(other, "data").is_null());
    EXPECT_EQ(other.dump().find("timecode"), std::string::npos) << other.dump();
  }
}

// Every output says that tonal.dock wrote it, whatever the source's own comment said, so that
// a later scan of a folder holding it does not take it for a clip.
TEST_F(RenderEngineTest, EveryOutputIsMarkedAsWrittenByTonalDock) {
  fs::path source = makeClip("commented.mov", "160x90", 0.4,
                             {"-metadata", "comment=Kamera A", "-timecode", "01:00:00:00"});
  struct Case {
    const char* name;
    OutputContainer container;
    OutputCodec codec;
  };
  for (const Case& c : {Case{"preview.mp4", OutputContainer::mp4, OutputCodec::h264},
                        Case{"proxy.mov", OutputContainer::mov, OutputCodec::h264},
                        Case{"prores.mov", OutputContainer::mov, OutputCodec::proresProxy}}) {
    SCOPED_TRACE(c.name);
    RenderJob j = job(source, c.name);
    j.outputSettings.container = c.container;
    if (c.codec != OutputCodec::h264) apply(OutputPurpose::editingProxy, j.outputSettings);
    j.outputSettings.codec = c.codec;
    engine.render(j);
    EXPECT_EQ(ffprobe({"-show_entries", "format_tags=comment", "-of", "csv=p=0",
                       j.destination.string()}),
              "tonal.dock\n");
    EXPECT_TRUE(MediaScanner::probe(j.destination).isOwnOutput);
  }
  EXPECT_FALSE(MediaScanner::probe(source).isOwnOutput);
}

TEST_F(RenderEngineTest, ColourDescriptionIsCarriedOverAndUntouchedPixelsKeepTheirValues) {
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    const char* primaries;
    const char* transfer;
    const char* matrix;
    const char* range;
  };
  const Case cases[] = {
      {"bt709", {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv"},
       "bt709", "bt709", "bt709", "tv"},
      {"bt601 full", {"-color_primaries", "smpte170m", "-color_trc", "smpte170m", "-colorspace", "smpte170m", "-color_range", "pc"},
       "smpte170m", "smpte170m", "smpte170m", "pc"},
      {"bt2020 pq", {"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-color_range", "tv"},
       "bt2020", "smpte2084", "bt2020nc", "tv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"};
    args.insert(args.end(), c.tags.begin(), c.tags.end());
    fs::path source = makeClip(std::string(c.name) + ".mp4", "160x90", 0.12, args);
    RenderJob j = job(source, std::string(c.name) + ".out.mp4");
    j.outputSettings.bitrate = 20'000'000;
    engine.render(j);
    auto video = streamOf(probe(j.destination), "video");
    EXPECT_EQ(video["color_primaries"], c.primaries);
    EXPECT_EQ(video["color_transfer"], c.transfer);
    EXPECT_EQ(video["color_space"], c.matrix);
    EXPECT_EQ(video["color_range"], c.range);
    EXPECT_LT(meanAbsoluteDifference(firstFrameGrey(j.destination, dir), firstFrameGrey(source, dir)), 1.0);
  }
}

TEST_F(RenderEngineTest, TenBitSourceIsGradedFromItsTenBitValues) {
  // A grey ramp over the whole ten-bit video range, stored losslessly.
  fs::path source = dir / "ramp.mkv";
  ffmpeg({"-f", "lavfi", "-i", "nullsrc=size=1024x32:rate=25:duration=0.12", "-vf",
          "format=yuv444p10le,geq=lum='64+X*876/1023':cb=512:cr=512,format=yuv420p10le",
          "-c:v", "ffv1", source.string()});
  ASSERT_EQ(streamOf(probe(source), "video")["pix_fmt"], "yuv420p10le");
  // Doubles contrast around the middle grey: the middle half of the ramp fills the output.
  fs::path cube = dir / "contrast.cube";
  {
    std::ostringstream text;
    const int n = 17;
    text << "LUT_3D_SIZE " << n << "\n";
    for (int b = 0; b < n; ++b)
      for (int g = 0; g < n; ++g)
        for (int r = 0; r < n; ++r) {
          auto f = [&](int i) { return std::clamp(2.0 * i / (n - 1) - 0.5, 0.0, 1.0); };
          text << f(r) << ' ' << f(g) << ' ' << f(b) << "\n";
        }
    testing::writeFile(cube, text.str());
  }
  RenderJob j = job(source, "ours.mp4");
  j.lut = CubeLUT::load(cube);
  j.outputSettings.bitrate = 50'000'000;
  engine.render(j);
  fs::path reference = dir / "ffmpeg.mp4";
  ffmpeg({"-i", source.string(), "-vf",
          "format=gbrpf32le,lut3d=file=" + cube.string() + ":interp=tetrahedral,format=yuv420p",
          "-c:v", "libx264", "-b:v", "50M", reference.string()});

  // Distinct luma codes of the video range (16…235) along the middle row, read straight from
  // the 4:2:0 frame. Codes beyond it are overshoot of the white the LUT clamps to, not levels.
  auto lumaLevels = [&](const fs::path& file) {
    fs::path raw = dir / (file.stem().string() + ".yuv");
    ffmpeg({"-i", file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p",
            raw.string()});
    const std::string frame = testing::readFile(raw);
    const std::string row = frame.substr(16 * 1024, 1024);
    std::set<unsigned char> levels;
    for (unsigned char code : row) {
      if (code >= 16 && code <= 235) levels.insert(code);
    }
    return levels.size();
  };
  const size_t ours = lumaLevels(j.destination);
  const size_t ffmpegs = lumaLevels(reference);
  EXPECT_GE(ours, ffmpegs);
  // The middle half of the ramp holds about 110 eight-bit codes; graded through an 8-bit
  // intermediate they could not fill the 220 codes of the output.
  EXPECT_GT(ours, 200u);
}

TEST_F(RenderEngineTest, FileWithoutVideoFailsWithNoVideoTrack) {
  fs::path source = dir / "talk.m4a";
  ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.5", "-c:a", "aac", source.string()});
  RenderJob j = job(source, "out.mp4");
  try {
    engine.render(j);
    FAIL() << "rendered a file without video";
  } catch (const RenderError& e) {
    EXPECT_EQ(e, RenderError::noVideoTrack(source));
    EXPECT_EQ(e.message(), "talk.m4a enthält keine Videospur.");
  }
  EXPECT_FALSE(fs::exists(j.destination));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// Whatever goes wrong, the file that was at the destination stays as it was.
TEST_F(RenderEngineTest, FailedRendersLeaveTheDestinationAndNoTemporaryFiles) {
  fs::path whole = makeClip("whole.mov", "320x180", 1, withSound("pcm_s16le", 48000, 2));
  fs::path webWhole = dir / "web.mp4";
  ffmpeg({"-i", whole.string(), "-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart",
          webWhole.string()});
  auto truncate = [&](const fs::path& from, const std::string& name) {
    std::string bytes = testing::readFile(from);
    fs::path to = dir / name;
    testing::writeFile(to, bytes.substr(0, bytes.size() / 2));
    return to;
  };
  struct Case {
    const char* name;
    fs::path source;
    RenderError::Kind kind;
  };
  const Case cases[] = {
      {"index lost", truncate(whole, "cut.mov"), RenderError::Kind::cannotCreateReader},
      {"media data cut", truncate(webWhole, "cut.mp4"), RenderError::Kind::cannotCreateReader},
      {"missing source", dir / "nothing.mov", RenderError::Kind::cannotCreateReader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderJob j = job(c.source, "kept.mp4");
    testing::writeFile(j.destination, "earlier output");
    try {
      engine.render(j);
      FAIL() << "a broken source rendered";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.message();
      EXPECT_TRUE(e.hasCause());
    }
    EXPECT_EQ(testing::readFile(j.destination), "earlier output");
    EXPECT_TRUE(leftovers(dir.path()).empty());
  }
}

TEST_F(RenderEngineTest, NeverReplacesItsOwnSourceClip) {
  fs::path source = makeClip("A001.mov", "160x90", 0.12);
  const std::string before = testing::readFile(source);
  fs::create_hard_link(source, dir / "link.mov");
  for (const char* name : {"A001.mov", "link.mov"}) {
    SCOPED_TRACE(name);
    RenderJob j = job(source, name);
    j.outputSettings.container = OutputContainer::mov;
    try {
      engine.render(j);
      FAIL() << "the source was overwritten";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.kind(), RenderError::Kind::cannotCreateWriter);
      EXPECT_EQ(e.message(), "Ziel konnte nicht geschrieben werden: Die Ausgabe würde die "
                             "Quelldatei A001.mov ersetzen.");
    }
    EXPECT_EQ(testing::readFile(source), before);
    EXPECT_TRUE(leftovers(dir.path()).empty());
  }
}

TEST_F(RenderEngineTest, MissingSourceAndMissingFolderAreReportedInGerman) {
  fs::path source = makeClip("src.mov", "160x90", 0.12);
  try {
    engine.render(job(dir / "fehlt.mov", "out.mp4"));
    FAIL();
  } catch (const RenderError& e) {
    EXPECT_EQ(e.message(), "Quelle konnte nicht gelesen werden: Datei oder Ordner nicht gefunden.");
  }
  try {
    engine.render(job(source, "no/such/folder/out.mp4"));
    FAIL();
  } catch (const RenderError& e) {
    EXPECT_EQ(e.message(), "Ziel konnte nicht geschrieben werden: Datei oder Ordner nicht gefunden.");
  }
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(RenderEngineTest, CancellingMidRenderLeavesNothingBehind) {
  fs::path source = makeClip("long.mov", "320x180", 2, withSound("pcm_s16le", 48000, 2));
  RenderJob j = job(source, "out.mp4");
  testing::writeFile(j.destination, "earlier output");
  std::stop_source stop;
  double last = 0;
  try {
    engine.render(j, [&](double p) {
      last = p;
      if (p > 0.25) stop.request_stop();
    }, stop.get_token());
    FAIL() << "the render was not cancelled";
  } catch (const RenderError& e) {
    EXPECT_EQ(e, RenderError::cancelled());
    EXPECT_EQ(e.message(), "Abgebrochen.");
  }
  EXPECT_LT(last, 0.6);  // stopped at the next frame, not at the end
  EXPECT_EQ(testing::readFile(j.destination), "earlier output");
  EXPECT_TRUE(leftovers(dir.path()).empty());

  // Already cancelled before it starts: nothing is written at all.
  RenderJob other = job(source, "never.mp4");
  std::stop_source early;
  early.request_stop();
  EXPECT_THROW(engine.render(other, {}, early.get_token()), RenderError);
  EXPECT_FALSE(fs::exists(other.destination));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// A file at the destination is replaced only by a job that may replace it; otherwise it
// stays, whenever it appeared, and the render fails.
TEST_F(RenderEngineTest, ExistingDestinationIsReplacedOnlyWhenTheJobMay) {
  fs::path source = makeClip("src.mov", "160x90", 0.12);
  RenderJob j = job(source, "out.mp4");
  testing::writeFile(j.destination, "earlier output");
  try {
    engine.render(j);
    FAIL() << "replaced a file it was not asked to";
  } catch (const RenderError& e) {
    EXPECT_EQ(e, RenderError::cannotCreateWriterOverExisting(j.destination));
  }
  EXPECT_EQ(testing::readFile(j.destination), "earlier output");
  EXPECT_TRUE(leftovers(dir.path()).empty());

  j.replaceExisting = true;
  engine.render(j);
  EXPECT_EQ(streamOf(probe(j.destination), "video")["codec_name"], "h264");
}

// A source that has shrunk since it was listed would render "finished" with part of its
// pictures.
TEST_F(RenderEngineTest, ASourceShorterThanListedFails) {
  fs::path source = makeClip("src.mov", "160x90", 1);
  RenderJob j = job(source, "out.mp4");
  for (const double listed : {1.0, 1.9}) {
    j.listedDuration = listed;
    engine.render(j);
    fs::remove(j.destination);
  }
  j.listedDuration = 3;
  try {
    engine.render(j);
    FAIL() << "rendered a third of what was listed";
  } catch (const RenderError& e) {
    EXPECT_EQ(e.kind(), RenderError::Kind::cannotCreateReader);
    EXPECT_EQ(e.message(), "Quelle konnte nicht gelesen werden: src.mov endet nach 1,0 s statt "
                           "nach 3,0 s – die Datei ist unvollständig oder wurde beim Lesen "
                           "gekürzt.");
  }
  EXPECT_FALSE(fs::exists(j.destination));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace tonaldock
