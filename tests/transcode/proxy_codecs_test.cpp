// Editing proxies in every codec editors take: what ffprobe, the relink check and real
// clients (melt, mediainfo) see of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "TonalDockCore/transcode/output_purpose.h"
#include "TonalDockCore/transcode/relink_check.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "TonalDockCore/transcode/render_error.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tonaldock {
namespace {

using testing::ffmpeg;
using testing::ffprobe;
using testing::TempDir;
namespace fs = std::filesystem;

struct CodecCase {
  OutputCodec codec;
  const char* codecName;  // ffprobe's
  const char* profile;    // ffprobe's
  const char* pixFmt;
  const char* tag;        // sample entry
  bool pcm;               // sound as PCM, every packet a key frame, seekable to any frame
};

const CodecCase kCodecs[] = {
    {OutputCodec::proresProxy, "prores", "Proxy", "yuv422p10le", "apco", true},
    {OutputCodec::proresLT, "prores", "LT", "yuv422p10le", "apcs", true},
    {OutputCodec::proresHQ, "prores", "HQ", "yuv422p10le", "apch", true},
    {OutputCodec::dnxhrLB, "dnxhd", "DNXHR LB", "yuv422p", "AVdh", true},
    {OutputCodec::dnxhrSQ, "dnxhd", "DNXHR SQ", "yuv422p", "AVdh", true},
    {OutputCodec::dnxhrHQX, "dnxhd", "DNXHR HQX", "yuv422p10le", "AVdh", true},
    {OutputCodec::h264, "h264", "High", "yuv420p", "avc1", false},
};

struct SourceCase {
  const char* name;
  std::vector<int> channels;  // per sound track
  const char* pcm;            // the sound's codec in the source and so in PCM proxies
};

// An 8-bit H.264 clip with two sound tracks and a 10-bit HEVC clip with four.
const SourceCase kSources[] = {
    {"A001.mov", {2, 1}, "pcm_s16le"},
    {"B001.mov", {2, 1, 2, 4}, "pcm_s24le"},
};

nlohmann::json streams(const fs::path& file) {
  return nlohmann::json::parse(ffprobe({"-of", "json", "-show_streams", file.string()}))["streams"];
}

std::vector<nlohmann::json> streamsOf(const fs::path& file, const std::string& type) {
  std::vector<nlohmann::json> found;
  for (const auto& s : streams(file)) {
    if (s.value("codec_type", "") == type) found.push_back(s);
  }
  return found;
}

bool hasCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

class ProxyCodecsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    av_log_set_level(AV_LOG_ERROR);
    dir_ = new TempDir;
    fs::create_directories(*dir_ / "src");
    for (const auto& source : kSources) {
      const bool tenBit = source.channels.size() == 4;
      std::vector<std::string> args{"-f", "lavfi", "-i",
                                    "testsrc2=size=320x180:rate=25:duration=1"};
      for (std::size_t t = 0; t < source.channels.size(); ++t) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(300 + 110 * t) +
                                     ":sample_rate=48000:duration=1"});
      }
      for (std::size_t t = 0; t <= source.channels.size(); ++t) {
        args.insert(args.end(), {"-map", std::to_string(t)});
      }
      for (std::size_t t = 0; t < source.channels.size(); ++t) {
        args.insert(args.end(),
                    {"-ac:a:" + std::to_string(t), std::to_string(source.channels[t])});
      }
      if (tenBit) {
        args.insert(args.end(), {"-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1",
                                 "-x265-params", "log-level=error"});
      } else {
        args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
      }
      args.insert(args.end(), {"-c:a", source.pcm, "-timecode",
                               tenBit ? "10:00:00:00" : "01:02:03:04",
                               (*dir_ / "src" / source.name).string()});
      ffmpeg(args);
    }
    RenderEngine engine(image::RenderContext::makeUnmanaged());
    for (const auto& source : kSources) {
      for (const auto& c : kCodecs) {
        RenderJob job;
        job.source = *dir_ / "src" / source.name;
        job.destination = *dir_ / std::string(storedValue(c.codec)) / source.name;
        fs::create_directories(job.destination.parent_path());
        apply(OutputPurpose::editingProxy, job.outputSettings);
        job.outputSettings.codec = c.codec;
        job.outputSettings.bitrate = 2'000'000;
        job.filterSettings.dither = true;
        engine.render(job);
      }
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static fs::path source(const SourceCase& s) { return *dir_ / "src" / s.name; }
  static fs::path proxy(const CodecCase& c, const SourceCase& s) {
    return *dir_ / std::string(storedValue(c.codec)) / s.name;
  }
  // Sound track `track` decoded to 32-bit samples by the ffmpeg command line.
  static std::string decodedSound(const fs::path& file, std::size_t track) {
    static int counter = 0;
    const fs::path raw = *dir_ / ("sound" + std::to_string(++counter) + ".raw");
    ffmpeg({"-i", file.string(), "-map", "0:a:" + std::to_string(track), "-f", "s32le",
            raw.string()});
    return testing::readFile(raw);
  }
  // Frame `index` as raw 16-bit YCbCr: decoded from the start, or after a seek that lands on
  // the key frame at or before it and decodes nothing more.
  static std::string frame(const fs::path& file, int index, bool seekStraight) {
    static int counter = 0;
    const fs::path raw = *dir_ / ("frame" + std::to_string(++counter) + ".raw");
    if (seekStraight) {
      // The middle of the frame's time, so rounding cannot pick its neighbour.
      const std::string at = std::to_string((index + 0.5) / 25.0);
      ffmpeg({"-noaccurate_seek", "-ss", at, "-i", file.string(), "-frames:v", "1", "-f",
              "rawvideo", "-pix_fmt", "yuv422p16le", raw.string()});
    } else {
      ffmpeg({"-i", file.string(), "-vf", "select=eq(n\\," + std::to_string(index) + ")",
              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv422p16le", raw.string()});
    }
    return testing::readFile(raw);
  }

  static TempDir* dir_;
};

TempDir* ProxyCodecsTest::dir_ = nullptr;

TEST_F(ProxyCodecsTest, EveryCodecWritesItsFlavourWithPcmSoundThatRelinks) {
  for (const auto& s : kSources) {
    for (const auto& c : kCodecs) {
      SCOPED_TRACE(std::string(storedValue(c.codec)) + " from " + s.name);
      const fs::path file = proxy(c, s);
      const auto video = streamsOf(file, "video");
      ASSERT_EQ(video.size(), 1u);
      EXPECT_EQ(video[0]["codec_name"], c.codecName);
      EXPECT_EQ(video[0]["profile"], c.profile);
      EXPECT_EQ(video[0]["pix_fmt"], c.pixFmt);
      EXPECT_EQ(video[0]["codec_tag_string"], c.tag);
      EXPECT_EQ(video[0]["width"], 320);
      EXPECT_EQ(video[0]["height"], 180);

      const auto sound = streamsOf(file, "audio");
      ASSERT_EQ(sound.size(), s.channels.size());
      for (std::size_t t = 0; t < sound.size(); ++t) {
        EXPECT_EQ(sound[t]["channels"], s.channels[t]) << "track " << t;
        if (!c.pcm) continue;
        EXPECT_EQ(sound[t]["codec_name"], s.pcm) << "track " << t;
        EXPECT_EQ(decodedSound(file, t), decodedSound(source(s), t)) << "track " << t;
      }

      const auto items = checkRelink(source(s), file);
      EXPECT_TRUE(relinks(items));
      for (const auto& item : items) {
        EXPECT_TRUE(item.matches) << item.what << ": " << item.source << " / " << item.proxy;
      }
    }
  }
}

TEST_F(ProxyCodecsTest, IntraFrameProxiesSeekStraightToAnyFrame) {
  for (const auto& s : kSources) {
    for (const auto& c : kCodecs) {
      if (!c.pcm) continue;
      SCOPED_TRACE(std::string(storedValue(c.codec)) + " from " + s.name);
      const fs::path file = proxy(c, s);
      const std::string flags = ffprobe({"-select_streams", "v", "-show_entries", "packet=flags",
                                         "-of", "csv=p=0", file.string()});
      int packets = 0;
      std::size_t at = 0;
      while (at < flags.size()) {
        const std::size_t end = flags.find('\n', at);
        const std::string line = flags.substr(at, end - at);
        if (!line.empty()) {
          ++packets;
          EXPECT_EQ(line[0], 'K') << "packet " << packets;
        }
        if (end == std::string::npos) break;
        at = end + 1;
      }
      EXPECT_EQ(packets, 25);
      for (int index : {7, 18}) {
        const std::string straight = frame(file, index, true);
        EXPECT_FALSE(straight.empty());
        EXPECT_TRUE(straight == frame(file, index, false)) << "frame " << index;
      }
    }
  }
}

// Editors open what these players open: MLT (Kdenlive, Shotcut) plays each proxy to its end,
// and mediainfo names the format and its profile as editors show them. melt ends with 0 even
// when it cannot load a file, so what it played is counted: one checksum per frame, each
// different (the test picture moves).
TEST_F(ProxyCodecsTest, RealClientsPlayAndNameEveryProxy) {
  if (!hasCommand("melt") || !hasCommand("mediainfo")) {
    GTEST_SKIP() << "melt or mediainfo is not installed (scripts/setup-debian.sh adds them)";
  }
  const std::map<OutputCodec, std::string> named{
      {OutputCodec::proresProxy, "ProRes|422 Proxy"}, {OutputCodec::proresLT, "ProRes|422 LT"},
      {OutputCodec::proresHQ, "ProRes|422 HQ"},       {OutputCodec::dnxhrLB, "VC-3|RI@LB"},
      {OutputCodec::dnxhrSQ, "VC-3|RI@SQ"},           {OutputCodec::dnxhrHQX, "VC-3|RI@HQX"},
      {OutputCodec::h264, "AVC|High"}};
  int counter = 0;
  for (const auto& s : kSources) {
    for (const auto& c : kCodecs) {
      SCOPED_TRACE(std::string(storedValue(c.codec)) + " from " + s.name);
      const fs::path file = proxy(c, s);
      const auto info = testing::run(
          {"mediainfo", "--Inform=Video;%Format%|%Format_Profile%", file.string()});
      EXPECT_EQ(info.exitStatus, 0);
      EXPECT_EQ(info.out.rfind(named.at(c.codec), 0), 0u) << info.out;

      const fs::path sums = *dir_ / ("melt" + std::to_string(++counter) + ".txt");
      const auto play = [&] {
        fs::remove(sums);
        return testing::run({"melt", "-quiet", file.string(), "-consumer",
                             "avformat:" + sums.string(), "f=framemd5", "vcodec=rawvideo",
                             "acodec=pcm_s16le", "real_time=0", "terminate_on_pause=1"});
      };
      auto played = play();
      // On a heavily loaded machine melt has been seen to end at once, with status 0 and
      // nothing written, on a proxy it plays in full the next time; one more try tells that
      // from a proxy it cannot play.
      if (played.exitStatus == 0 && (!fs::exists(sums) || fs::file_size(sums) == 0)) {
        played = play();
      }
      EXPECT_EQ(played.exitStatus, 0) << played.err;
      std::set<std::string> frames;
      int frameLines = 0, soundLines = 0;
      const std::string text = fs::exists(sums) ? testing::readFile(sums) : std::string();
      EXPECT_FALSE(text.empty()) << "melt wrote nothing: " << played.err;
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind("0,", 0) == 0) {
          ++frameLines;
          frames.insert(line.substr(line.rfind(',') + 1));
        } else if (line.rfind("1,", 0) == 0) {
          ++soundLines;
        }
        at = end + 1;
      }
      EXPECT_EQ(frameLines, 25);
      EXPECT_EQ(frames.size(), 25u);
      EXPECT_GT(soundLines, 0);
    }
  }
}

class ProxyPictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }
  RenderEngine engine{image::RenderContext::makeUnmanaged()};
  TempDir dir;

  RenderJob proxyJob(const fs::path& source, OutputCodec codec, const std::string& name) {
    RenderJob job;
    job.source = source;
    job.destination = dir / name;
    apply(OutputPurpose::editingProxy, job.outputSettings);
    job.outputSettings.codec = codec;
    return job;
  }
  // The distinct luma codes of the frame's middle row, 10-bit.
  std::set<int> lumaCodes(const fs::path& file, int width, int height) {
    const fs::path raw = dir / (file.stem().string() + ".y");
    ffmpeg({"-i", file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv422p10le",
            raw.string()});
    const std::string frame = testing::readFile(raw);
    std::set<int> codes;
    const std::size_t row = static_cast<std::size_t>(height / 2) * width * 2;
    for (int x = 0; x < width; ++x) {
      const auto lo = static_cast<unsigned char>(frame[row + 2 * x]);
      const auto hi = static_cast<unsigned char>(frame[row + 2 * x + 1]);
      codes.insert(lo | (hi << 8));
    }
    return codes;
  }
};

// A 10-bit ramp keeps its steps through ProRes and DNxHR HQX: no 8-bit picture and no 8-bit
// dither noise lie in between, even when the batch asked for dithering.
TEST_F(ProxyPictureTest, TenBitSourceKeepsItsLevelsWithoutDither) {
  const fs::path ramp = dir / "ramp.mkv";
  ffmpeg({"-f", "lavfi", "-i", "nullsrc=size=1024x128:rate=25:duration=0.12", "-vf",
          "format=yuv444p10le,geq=lum='64+X*876/1023':cb=512:cr=512,format=yuv422p10le",
          "-c:v", "ffv1", ramp.string()});
  const fs::path flat = dir / "flat.mkv";
  ffmpeg({"-f", "lavfi", "-i", "color=c=0x606060:size=1024x128:rate=25:duration=0.12", "-vf",
          "format=yuv422p10le", "-c:v", "ffv1", flat.string()});
  for (OutputCodec codec :
       {OutputCodec::proresProxy, OutputCodec::proresHQ, OutputCodec::dnxhrHQX}) {
    SCOPED_TRACE(std::string(storedValue(codec)));
    RenderJob graded = proxyJob(ramp, codec, std::string(storedValue(codec)) + "-ramp.mov");
    graded.filterSettings.dither = true;
    engine.render(graded);
    EXPECT_GT(lumaCodes(graded.destination, 1024, 128).size(), 256u);

    RenderJob plain = proxyJob(flat, codec, std::string(storedValue(codec)) + "-flat.mov");
    plain.filterSettings.dither = true;
    engine.render(plain);
    EXPECT_LE(lumaCodes(plain.destination, 1024, 128).size(), 2u);
  }
}

// 1281×721 becomes 1280×720 for every codec, and the proxy decodes to its end; a picture
// smaller than DNxHR takes is refused in German before anything is written.
TEST_F(ProxyPictureTest, OddSizesPlayAndTooSmallForDnxhrIsRefused) {
  const fs::path odd = dir / "odd.mov";
  // 4:4:4, so the stored picture really is odd: a 4:2:0 source would be cut to 1280×720 by
  // its own encoder before the engine ever saw it.
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1281x721:rate=25:duration=0.2,format=yuv444p",
          "-c:v", "ffv1", odd.string()});
  ASSERT_EQ(streamsOf(odd, "video").at(0)["width"], 1281);
  for (const auto& c : kCodecs) {
    SCOPED_TRACE(std::string(storedValue(c.codec)));
    RenderJob job = proxyJob(odd, c.codec, std::string(storedValue(c.codec)) + "-odd.mov");
    engine.render(job);
    const auto video = streamsOf(job.destination, "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["width"], 1280);
    EXPECT_EQ(video[0]["height"], 720);
    const auto decoded = testing::run({"ffmpeg", "-v", "error", "-xerror", "-i",
                                       job.destination.string(), "-f", "null", "-"});
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_EQ(decoded.err, "");
  }

  const fs::path tiny = dir / "tiny.mov";
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=240x136:rate=25:duration=0.2", "-c:v", "ffv1",
          tiny.string()});
  RenderJob refused = proxyJob(tiny, OutputCodec::dnxhrLB, "tiny-dnxhr.mov");
  try {
    engine.render(refused);
    ADD_FAILURE() << "a 240×136 picture rendered as DNxHR";
  } catch (const RenderError& e) {
    EXPECT_EQ(e.message(),
              "Ziel konnte nicht geschrieben werden: tiny.mov ergäbe ein Bild von 240×136 "
              "Pixeln; DNxHR braucht mindestens 256×120. Bitte ProRes oder H.264 wählen.");
  }
  EXPECT_FALSE(fs::exists(refused.destination));
  EXPECT_FALSE(testing::hasTemporaryOutputs(dir.path()));
  RenderJob prores = proxyJob(tiny, OutputCodec::proresProxy, "tiny-prores.mov");
  engine.render(prores);
  EXPECT_TRUE(fs::exists(prores.destination));
}

}  // namespace
}  // namespace tonaldock
