// Camera cards laid out as the cameras write them (made with ffmpeg): what the scan lists and
// under which name, how outputs are named, and that every editing proxy made from a card
// relinks to the original (timecode, frames, rate, sound tracks and their content).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TonalDockCore/batch/camera_proxies.h"
#include "TonalDockCore/batch/job_builder.h"
#include "TonalDockCore/batch/media_scanner.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/transcode/relink_check.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg;
using testing::ffprobe;

// Tones of the four mono tracks of the professional card, one per track.
const std::vector<int> kTrackTones = {300, 500, 700, 900};

struct Clip {
  std::string path;  // below the card root
  std::string size;
  std::string rate = "25";  // frames per second, "30000/1001" for 29.97
  int frames = 10;
  std::vector<std::string> sound;  // extra ffmpeg arguments for the sound, after the picture
  std::optional<std::string> timecode;
};

std::vector<std::string> sine(int frequency, double seconds) {
  return {"-f", "lavfi", "-i",
          "sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000:duration=" +
              std::to_string(seconds)};
}

void make(const fs::path& root, const Clip& clip) {
  const fs::path file = root / clip.path;
  fs::create_directories(file.parent_path());
  const auto slash = clip.rate.find('/');
  const double fps = slash == std::string::npos
                         ? std::stod(clip.rate)
                         : std::stod(clip.rate.substr(0, slash)) / std::stod(clip.rate.substr(slash + 1));
  const double seconds = clip.frames / fps;
  std::vector<std::string> args = {
      "-f", "lavfi", "-i",
      "testsrc2=size=" + clip.size + ":rate=" + clip.rate + ":duration=" +
          std::to_string(seconds)};
  args.insert(args.end(), clip.sound.begin(), clip.sound.end());
  const std::string extension = file.extension().string();
  const bool mxf = extension == ".MXF";
  args.push_back("-frames:v");
  args.push_back(std::to_string(clip.frames));
  if (mxf) {
    // XAVC-Intra-like: 10-bit 4:2:2 H.264.
    for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv422p10le", "-preset", "ultrafast"}) {
      args.push_back(a);
    }
  } else {
    for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast"}) {
      args.push_back(a);
    }
  }
  if (clip.timecode) {
    args.push_back("-timecode");
    args.push_back(*clip.timecode);
  }
  // Cameras' proxies are MP4 files under other names.
  if (extension == ".LRV" || extension == ".LRF" || extension == ".lrv") {
    args.push_back("-f");
    args.push_back("mp4");
  }
  args.push_back(file.string());
  ffmpeg(args);
}

std::vector<std::string> stereoAac(double seconds) {
  auto args = sine(440, seconds);
  for (const char* a : {"-c:a", "aac", "-ac", "2", "-shortest"}) args.push_back(a);
  return args;
}

// The four tones as inputs 1 to 4, then how they are mapped into the output.
std::vector<std::string> fourTones(double seconds, std::vector<std::string> mapping) {
  std::vector<std::string> args;
  for (int tone : kTrackTones) {
    auto s = sine(tone, seconds);
    args.insert(args.end(), s.begin(), s.end());
  }
  args.insert(args.end(), mapping.begin(), mapping.end());
  args.push_back("-c:a");
  args.push_back("pcm_s24le");
  return args;
}

// Four mono PCM tracks, each with its own tone, as professional bodies record them.
std::vector<std::string> fourMonoPcm(double seconds) {
  return fourTones(seconds, {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:a", "-map",
                             "4:a"});
}

// One 4.0 PCM track whose channels carry the four tones.
std::vector<std::string> quadPcm(double seconds) {
  return fourTones(seconds,
                   {"-filter_complex", "[1:a][2:a][3:a][4:a]join=inputs=4:channel_layout=4.0[a]",
                    "-map", "0:v", "-map", "[a]"});
}

// The frequency among `candidates` strongest in one channel of one sound track (Goertzel).
int dominantTone(const fs::path& file, int track, int channel) {
  const auto decoded = testing::run(
      {"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a:" + std::to_string(track),
       "-af", "pan=mono|c0=c" + std::to_string(channel), "-ar", "48000", "-f", "f32le", "-"});
  EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
  std::vector<float> samples(decoded.out.size() / sizeof(float));
  std::memcpy(samples.data(), decoded.out.data(), samples.size() * sizeof(float));
  int best = 0;
  double bestPower = -1;
  for (int tone : kTrackTones) {
    const double w = 2 * M_PI * tone / 48000.0;
    double s1 = 0, s2 = 0;
    for (float x : samples) {
      const double s0 = x + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = tone;
    }
  }
  return best;
}

// ---- The cards --------------------------------------------------------------------------------

class CameraCards : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    silenceMediaLog();
    cards_ = new testing::TempDir();
    const fs::path root = cards_->path();
    const double s = 0.4;
    const std::vector<Clip> clips = {
        // GoPro HERO: 2.7K original with its proxy at 29.97 with drop-frame timecode, and an
        // older body's pair.
        {"gopro/DCIM/100GOPRO/GX010042.MP4", "2704x1520", "30000/1001", 10, stereoAac(s),
         "00:00:10;00"},
        {"gopro/DCIM/100GOPRO/GL010042.LRV", "848x480", "30000/1001", 10, stereoAac(s),
         "00:00:10;00"},
        {"gopro/DCIM/100GOPRO/GOPR0043.MP4", "1920x1440", "25", 10, stereoAac(s), std::nullopt},
        {"gopro/DCIM/100GOPRO/GOPR0043.LRV", "640x480", "25", 10, stereoAac(s), std::nullopt},
        // A proxy whose original was not copied.
        {"gopro/DCIM/101GOPRO/GL010077.LRV", "848x480", "25", 10, stereoAac(s), std::nullopt},
        // DJI: 4K original at 25 fps, its proxy at 50 fps.
        {"dji/DCIM/100MEDIA/DJI_0001.MP4", "3840x2160", "25", 10, stereoAac(s), std::nullopt},
        {"dji/DCIM/100MEDIA/DJI_0001.LRF", "1280x720", "50", 20, stereoAac(s), std::nullopt},
        // Sony consumer: 1080p original (itself small enough to count as a proxy), its proxy
        // one frame short.
        {"sony/PRIVATE/M4ROOT/CLIP/C0001.MP4", "1920x1080", "25", 10, stereoAac(s), "01:00:00:00"},
        {"sony/PRIVATE/M4ROOT/SUB/C0001S03.MP4", "1280x720", "25", 9, stereoAac(s), "01:00:00:00"},
        // Sony professional: MXF, 10-bit 4:2:2, four mono PCM tracks, timecode 10:00:00:00;
        // the proxy records two channels.
        {"xdcam/XDROOT/Clip/C0002.MXF", "1920x1080", "25", 10, fourMonoPcm(s), "10:00:00:00"},
        {"xdcam/XDROOT/Sub/C0002S03.MP4", "1280x720", "25", 10, stereoAac(s), "10:00:00:00"},
        // Insta360 single-lens clip and its proxy.
        {"insta/DCIM/Camera01/VID_20220101_094420_00_013.mp4", "1920x1440", "25", 10,
         stereoAac(s), std::nullopt},
        {"insta/DCIM/Camera01/LRV_20220101_094420_01_013.lrv", "736x368", "25", 10, stereoAac(s),
         std::nullopt},
        // Not from a camera's card: a 4.0 PCM track, and names that only look like proxies.
        {"other/Interview.mov", "1280x720", "25", 10, quadPcm(s), "02:00:00:00"},
        {"other/C0003S03.MP4", "640x360", "25", 10, stereoAac(s), std::nullopt},
        {"other/GL010099.MP4", "3840x2160", "25", 2, stereoAac(0.08), std::nullopt},
    };
    for (const auto& clip : clips) make(root, clip);
    testing::writeFile(root / "other/A001_C001.braw", "not decodable by FFmpeg");
  }

  static void TearDownTestSuite() {
    delete cards_;
    cards_ = nullptr;
  }

  static fs::path root() { return cards_->path(); }

  // relative path → (listed name, rule) of a scan of the whole cards folder.
  static std::map<std::string, std::pair<std::string, std::optional<ProxyRule>>> scan(
      bool proxiesOnly) {
    ScannerSettings settings;
    settings.proxiesOnly = proxiesOnly;
    std::map<std::string, std::pair<std::string, std::optional<ProxyRule>>> out;
    for (const auto& f : MediaScanner::scan(root(), settings)) {
      out[f.url.lexically_relative(root()).string()] = {f.basename(), f.matchedRule};
    }
    return out;
  }

  static testing::TempDir* cards_;
};

testing::TempDir* CameraCards::cards_ = nullptr;

using Listing = std::map<std::string, std::pair<std::string, std::optional<ProxyRule>>>;
constexpr auto kCamera = ProxyRule::cameraProxy;
constexpr auto kSize = ProxyRule::resolution;

TEST_F(CameraCards, ProxiesOnlyListsEachShotOnceByItsOriginalsName) {
  const Listing expected = {
      {"gopro/DCIM/100GOPRO/GL010042.LRV", {"GX010042", kCamera}},
      {"gopro/DCIM/100GOPRO/GOPR0043.LRV", {"GOPR0043", kCamera}},
      {"gopro/DCIM/101GOPRO/GL010077.LRV", {"GL010077", kCamera}},
      {"dji/DCIM/100MEDIA/DJI_0001.LRF", {"DJI_0001", kCamera}},
      {"sony/PRIVATE/M4ROOT/SUB/C0001S03.MP4", {"C0001", kCamera}},
      {"xdcam/XDROOT/Sub/C0002S03.MP4", {"C0002", kCamera}},
      {"insta/DCIM/Camera01/LRV_20220101_094420_01_013.lrv",
       {"VID_20220101_094420_00_013", kCamera}},
      {"other/Interview.mov", {"Interview", kSize}},
      {"other/C0003S03.MP4", {"C0003S03", kSize}},
      {"other/A001_C001.braw", {"A001_C001", std::nullopt}},
  };
  EXPECT_EQ(scan(true), expected);
}

TEST_F(CameraCards, AllClipsListsTheOriginalsInsteadOfTheirCameraProxies) {
  const Listing expected = {
      {"gopro/DCIM/100GOPRO/GX010042.MP4", {"GX010042", std::nullopt}},
      {"gopro/DCIM/100GOPRO/GOPR0043.MP4", {"GOPR0043", std::nullopt}},
      {"gopro/DCIM/101GOPRO/GL010077.LRV", {"GL010077", kCamera}},
      {"dji/DCIM/100MEDIA/DJI_0001.MP4", {"DJI_0001", std::nullopt}},
      {"sony/PRIVATE/M4ROOT/CLIP/C0001.MP4", {"C0001", kSize}},
      {"xdcam/XDROOT/Clip/C0002.MXF", {"C0002", kSize}},
      {"insta/DCIM/Camera01/VID_20220101_094420_00_013.mp4",
       {"VID_20220101_094420_00_013", std::nullopt}},
      {"other/Interview.mov", {"Interview", kSize}},
      {"other/C0003S03.MP4", {"C0003S03", kSize}},
      {"other/GL010099.MP4", {"GL010099", std::nullopt}},
      {"other/A001_C001.braw", {"A001_C001", std::nullopt}},
  };
  EXPECT_EQ(scan(false), expected);
}

TEST_F(CameraCards, RawFilesAreUnusableWithWhatToDo) {
  const auto files = MediaScanner::scan(root() / "other");
  const auto raw = std::find_if(files.begin(), files.end(),
                                [](const MediaFile& f) { return f.basename() == "A001_C001"; });
  ASSERT_NE(raw, files.end());
  EXPECT_EQ(raw->unavailable,
            "RAW-Format (BRAW) – bitte die Proxys der Kamera oder eine ProRes-Kopie verwenden.");
}

TEST_F(CameraCards, OutputsAreNamedAfterTheOriginal) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"gopro/DCIM/100GOPRO/GL010042.LRV", "GX010042"},
      {"dji/DCIM/100MEDIA/DJI_0001.LRF", "DJI_0001"},
      {"sony/PRIVATE/M4ROOT/SUB/C0001S03.MP4", "C0001"},
      {"xdcam/XDROOT/Sub/C0002S03.MP4", "C0002"},
      {"insta/DCIM/Camera01/LRV_20220101_094420_01_013.lrv", "VID_20220101_094420_00_013"},
      {"gopro/DCIM/101GOPRO/GL010077.LRV", "GL010077"},
  };
  for (OutputPurpose purpose : {OutputPurpose::clientPreview, OutputPurpose::editingProxy}) {
    BatchChoices choices;
    choices.destinationFolder = "/out";
    choices.outputPurpose = purpose;
    apply(purpose, choices.namingRule);
    for (const auto& [clip, name] : cases) {
      const auto jobs = makeJobs({root() / clip}, choices, ExistingOutputPolicy::replace);
      const std::string expected = purpose == OutputPurpose::editingProxy
                                       ? name + ".mov"
                                       : name + "_preview.mp4";
      EXPECT_EQ(jobs.at(0).destination, fs::path("/out") / expected) << clip;
    }
  }
}

// ---- Editing proxies relink -----------------------------------------------------------------

class CameraCardRenders : public CameraCards {
 protected:
  // With the purpose's default codec unless `codec` names another.
  fs::path render(const std::string& clip, OutputPurpose purpose,
                  std::optional<OutputCodec> codec = std::nullopt) {
    BatchChoices choices;
    choices.destinationFolder = out_.path();
    choices.outputPurpose = purpose;
    apply(purpose, choices.outputSettings);
    apply(purpose, choices.namingRule);
    if (codec) choices.outputSettings.codec = *codec;
    choices.outputSettings.bitrate = 1'000'000;
    const auto jobs = makeJobs({root() / clip}, choices, ExistingOutputPolicy::replace);
    engine_.render(jobs.at(0));
    return jobs.at(0).destination;
  }

  testing::TempDir out_;
  RenderEngine engine_{image::RenderContext::make(2)};
};

TEST_F(CameraCardRenders, EveryEditingProxyRelinksToItsSource) {
  // source the proxy is made from → the clip it must relink to
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"gopro/DCIM/100GOPRO/GL010042.LRV", "gopro/DCIM/100GOPRO/GX010042.MP4"},
      {"gopro/DCIM/100GOPRO/GOPR0043.LRV", "gopro/DCIM/100GOPRO/GOPR0043.MP4"},
      {"dji/DCIM/100MEDIA/DJI_0001.LRF", "dji/DCIM/100MEDIA/DJI_0001.MP4"},
      {"sony/PRIVATE/M4ROOT/SUB/C0001S03.MP4", "sony/PRIVATE/M4ROOT/CLIP/C0001.MP4"},
      {"xdcam/XDROOT/Sub/C0002S03.MP4", "xdcam/XDROOT/Clip/C0002.MXF"},
      {"insta/DCIM/Camera01/LRV_20220101_094420_01_013.lrv",
       "insta/DCIM/Camera01/VID_20220101_094420_00_013.mp4"},
      {"gopro/DCIM/101GOPRO/GL010077.LRV", "gopro/DCIM/101GOPRO/GL010077.LRV"},
      {"xdcam/XDROOT/Clip/C0002.MXF", "xdcam/XDROOT/Clip/C0002.MXF"},
      {"other/Interview.mov", "other/Interview.mov"},
  };
  for (const auto& [clip, original] : cases) {
    SCOPED_TRACE(clip);
    const fs::path proxy = render(clip, OutputPurpose::editingProxy);
    const auto items = checkRelink(root() / original, proxy);
    for (const auto& item : items) {
      EXPECT_TRUE(item.matches) << item.what << ": " << item.source << " / " << item.proxy;
    }
    EXPECT_TRUE(relinks(items));
  }
}

TEST_F(CameraCardRenders, EachMonoTrackKeepsItsOwnTone) {
  // From the MXF itself, and from its camera proxy, whose own sound is one stereo track.
  for (const char* clip : {"xdcam/XDROOT/Clip/C0002.MXF", "xdcam/XDROOT/Sub/C0002S03.MP4"}) {
    SCOPED_TRACE(clip);
    const fs::path proxy = render(clip, OutputPurpose::editingProxy);
    EXPECT_EQ(ffprobe({"-select_streams", "a", "-show_entries", "stream=codec_name,channels",
                       "-of", "csv=p=0", proxy.string()}),
              "pcm_s24le,1\npcm_s24le,1\npcm_s24le,1\npcm_s24le,1\n");
    for (int track = 0; track < 4; ++track) {
      EXPECT_EQ(dominantTone(proxy, track, 0), kTrackTones[static_cast<std::size_t>(track)])
          << "track " << track;
    }
  }
}

TEST_F(CameraCardRenders, AQuadTrackKeepsItsLayoutAndChannels) {
  // PCM beside ProRes, AAC beside H.264.
  const std::pair<OutputCodec, std::string> cases[] = {
      {OutputCodec::proresProxy, "pcm_s24le,48000,4,4.0\n"},
      {OutputCodec::h264, "aac,48000,4,4.0\n"},
  };
  for (const auto& [codec, sound] : cases) {
    SCOPED_TRACE(std::string(storedValue(codec)));
    const fs::path proxy = render("other/Interview.mov", OutputPurpose::editingProxy, codec);
    EXPECT_EQ(ffprobe({"-select_streams", "a", "-show_entries",
                       "stream=codec_name,channels,channel_layout,sample_rate", "-of", "csv=p=0",
                       proxy.string()}),
              sound);
    const fs::path source = root() / "other/Interview.mov";
    std::set<int> tones;
    for (int channel = 0; channel < 4; ++channel) {
      tones.insert(dominantTone(source, 0, channel));
      EXPECT_EQ(dominantTone(proxy, 0, channel), dominantTone(source, 0, channel))
          << "channel " << channel;
    }
    EXPECT_EQ(tones.size(), 4u);  // four different channels, not one mixed into all
  }
}

TEST_F(CameraCardRenders, ClientPreviewsKeepOneStereoTrack) {
  const fs::path preview = render("xdcam/XDROOT/Clip/C0002.MXF", OutputPurpose::clientPreview);
  EXPECT_EQ(preview.filename(), "C0002_preview.mp4");
  EXPECT_EQ(ffprobe({"-select_streams", "a", "-show_entries", "stream=codec_name,channels",
                     "-of", "csv=p=0", preview.string()}),
            "aac,2\n");
}

TEST_F(CameraCardRenders, TheCheckNamesWhatDoesNotMatch) {
  // The camera's proxy as it comes off the card: another name, one frame short, one track.
  const auto items = checkRelink(root() / "xdcam/XDROOT/Clip/C0002.MXF",
                                 root() / "sony/PRIVATE/M4ROOT/SUB/C0001S03.MP4");
  std::map<std::string, bool> matches;
  for (const auto& item : items) matches[item.what] = item.matches;
  const std::map<std::string, bool> expected = {
      {"Basisname", false},        {"Start-Timecode", false},   {"Bildrate", true},
      {"Anzahl Bilder", false},    {"Anzahl Tonspuren", false}, {"Kanäle je Tonspur", false}};
  EXPECT_EQ(matches, expected);
  EXPECT_FALSE(relinks(items));
}

}  // namespace
}  // namespace tonaldock
