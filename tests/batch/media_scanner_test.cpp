#include "TonalDockCore/batch/media_scanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TonalDockCore/batch/video_bit_depth.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;

// ---- Rules -----------------------------------------------------------------------------------

struct RuleCase {
  const char* name;
  std::string path;
  int width, height;
  std::optional<ProxyRule> expected;
};

class ProxyRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ProxyRules, FirstMatchWins) {
  const auto& c = GetParam();
  EXPECT_EQ(MediaScanner::proxyRule(c.path, c.width, c.height, ScannerSettings{}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, ProxyRules,
    ::testing::Values(
        RuleCase{"ProxyFolderAnySize", "/Volumes/X/Proxy/A.mov", 3840, 2160,
                 ProxyRule::proxyFolder},
        RuleCase{"ProxyFolderHighUp", "/media/PROXIES/day1/cam/A.mov", 3840, 2160,
                 ProxyRule::proxyFolder},
        RuleCase{"OptimizedMediaBeforeResolution", "/p/Optimized Media/A.mov", 1280, 720,
                 ProxyRule::proxyFolder},
        RuleCase{"FolderNameOnlyAsAWholeComponent", "/p/proxy-old/A.mov", 3840, 2160,
                 std::nullopt},
        RuleCase{"FileNamedProxyIsNoFolder", "/p/proxy", 3840, 2160, std::nullopt},
        RuleCase{"Resolution720", "/p/A.mov", 1280, 720, ProxyRule::resolution},
        RuleCase{"Resolution1080Inclusive", "/p/A.mov", 1920, 1080, ProxyRule::resolution},
        RuleCase{"PortraitComparesWidth", "/p/A.mov", 1080, 1920, ProxyRule::resolution},
        RuleCase{"ResolutionBeforeFilename", "/p/A_proxy.mov", 1280, 720, ProxyRule::resolution},
        RuleCase{"UnknownSizeIsNoResolution", "/p/A.mov", 0, 0, std::nullopt},
        RuleCase{"FilenameMarker", "/p/A_PRX.mov", 3840, 2160, ProxyRule::filename},
        RuleCase{"FilenameMarkerProxy", "/p/Take_Proxy_2.mp4", 3840, 2160, ProxyRule::filename},
        RuleCase{"NothingMatches", "/p/A.mov", 3840, 2160, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyRulesSettings, FolderNamesLowerCasedWithUnicode) {
  ScannerSettings settings;
  settings.proxyFolderNames = {"übersicht"};
  settings.filenameMarkers = {"_klein"};
  EXPECT_EQ(MediaScanner::proxyRule("/p/ÜBERSICHT/A.mov", 3840, 2160, settings),
            ProxyRule::proxyFolder);
  EXPECT_EQ(MediaScanner::proxyRule("/p/A_KLEIN.mov", 3840, 2160, settings), ProxyRule::filename);
  settings.maxProxyHeight = 2160;
  EXPECT_EQ(MediaScanner::proxyRule("/p/A.mov", 3840, 2160, settings), ProxyRule::resolution);
}

struct DepthCase {
  const char* name;
  std::string subtype;
  std::vector<uint8_t> configuration;
  std::optional<int> expected;
};

class BitDepthRule : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BitDepthRule, FromDecoderConfiguration) {
  const auto& c = GetParam();
  EXPECT_EQ(MediaScanner::bitDepth(c.subtype, c.configuration), c.expected);
}

std::vector<uint8_t> hvcC(uint8_t byte17, size_t size = 23) {
  std::vector<uint8_t> bytes(size, 0);
  bytes[0] = 1;
  if (size > 17) bytes[17] = byte17;
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Records, BitDepthRule,
    ::testing::Values(DepthCase{"Hevc10", "hvc1", hvcC(0xFA), 10},  // reserved bits set, +2
                      DepthCase{"Hevc8", "hvc1", hvcC(0xF8), 8},
                      DepthCase{"Hevc12", "hvc1", hvcC(0x04), 12},
                      DepthCase{"HevcTooShort", "hvc1", hvcC(0xFA, 17), std::nullopt},
                      DepthCase{"Hev1TellsNothing", "hev1", hvcC(0xFA), std::nullopt},
                      DepthCase{"AvcHigh", "avc1", {1, 100, 0, 40}, 8},
                      DepthCase{"AvcMain", "avc1", {1, 77}, 8},
                      DepthCase{"AvcHigh10", "avc1", {1, 110, 0, 40}, 10},
                      DepthCase{"AvcHigh422", "avc1", {1, 122}, 10},
                      DepthCase{"AvcHigh444", "avc1", {1, 244}, 10},
                      DepthCase{"AvcTooShort", "avc1", {1}, std::nullopt},
                      DepthCase{"Avc3TellsNothing", "avc3", {1, 110}, std::nullopt},
                      DepthCase{"ProResTellsNothing", "apcn", {1, 2, 3}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct DnxHeaderCase {
  const char* name;
  std::vector<uint8_t> prefix;  // the header's first five bytes
  uint8_t depthByte;            // byte 0x21; its top three bits carry the depth
  size_t size;
  std::optional<int> expected;
};

class DnxFrameHeader : public ::testing::TestWithParam<DnxHeaderCase> {};

TEST_P(DnxFrameHeader, TellsTheDepth) {
  const auto& c = GetParam();
  std::vector<uint8_t> header(c.size, 0);
  std::copy_n(c.prefix.begin(), std::min(c.prefix.size(), header.size()), header.begin());
  if (header.size() > 0x21) header[0x21] = c.depthByte;
  EXPECT_EQ(dnxBitDepth(header), c.expected);
}

// Twelve bits cannot be made with the ffmpeg command line, hence headers by hand.
INSTANTIATE_TEST_SUITE_P(
    Headers, DnxFrameHeader,
    ::testing::Values(
        DnxHeaderCase{"Dnxhd8", {0, 0, 2, 0x80, 1}, 0x38, 0x280, 8},
        DnxHeaderCase{"Dnxhd10", {0, 0, 2, 0x80, 1}, 0x58, 0x280, 10},
        DnxHeaderCase{"Dnxhd444At10", {0, 0, 2, 0x80, 2}, 0x58, 0x280, 10},
        DnxHeaderCase{"DnxhrVariableHeader12", {0, 0, 0x03, 0x00, 3}, 0x78, 0x300, 12},
        DnxHeaderCase{"JustLongEnough", {0, 0, 2, 0x80, 1}, 0x58, 0x22, 10},
        DnxHeaderCase{"TooShort", {0, 0, 2, 0x80, 1}, 0x58, 0x21, std::nullopt},
        DnxHeaderCase{"NoIndicator", {0, 0, 2, 0x80, 1}, 0x18, 0x280, std::nullopt},
        DnxHeaderCase{"UnknownIndicator", {0, 0, 2, 0x80, 1}, 0x98, 0x280, std::nullopt},
        DnxHeaderCase{"OtherStartCode", {0, 0, 1, 0xB3, 1}, 0x58, 0x280, std::nullopt},
        DnxHeaderCase{"AviChunkHeader", {'0', '0', 'd', 'c', 0}, 0x58, 0x280, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Records ---------------------------------------------------------------------------------

TEST(MediaFileRecord, DerivedValues) {
  MediaFile portrait("/c/Day 1.take.MOV", 1080, 1920, 10, 12.5, true, ProxyRule::resolution,
                     std::nullopt);
  EXPECT_EQ(portrait.basename(), "Day 1.take");
  EXPECT_TRUE(portrait.isUsable());
  EXPECT_TRUE(portrait.isPortrait());
  EXPECT_EQ(portrait.orientationLabel(), "hochkant");
  EXPECT_EQ(portrait.shortEdge(), 1080);
  EXPECT_EQ(portrait.resolutionLabel(), "1080×1920");
  EXPECT_FALSE(portrait.suggestsDither());

  MediaFile square("/c/a.mp4", 720, 720, 8, 1, false, std::nullopt, std::nullopt);
  EXPECT_EQ(square.orientationLabel(), "quer");
  EXPECT_TRUE(square.suggestsDither());
  MediaFile unknown("/c/a.mp4", 0, 0, std::nullopt, 0, false, std::nullopt, "Keine Videospur");
  EXPECT_TRUE(unknown.suggestsDither());
  EXPECT_FALSE(unknown.isUsable());

  MediaFile again("/c/a.mp4", 720, 720, 8, 1, false, std::nullopt, std::nullopt);
  EXPECT_NE(square, again) << "every record has its own identity";
  MediaFile copy = square;
  EXPECT_EQ(square, copy);
  EXPECT_EQ(std::hash<MediaFile>()(square), std::hash<MediaFile>()(copy));
}

TEST(MediaFileRecord, RuleNamesAndLabels) {
  const std::vector<std::tuple<ProxyRule, std::string, std::string>> table = {
      {ProxyRule::proxyFolder, "proxyFolder", "Proxy-Ordner"},
      {ProxyRule::resolution, "resolution", "Auflösung"},
      {ProxyRule::filename, "filename", "Dateiname"}};
  for (const auto& [rule, raw, text] : table) {
    EXPECT_EQ(rawValue(rule), raw);
    EXPECT_EQ(proxyRuleFromRawValue(raw), rule);
    EXPECT_EQ(label(rule), text);
  }
  EXPECT_EQ(proxyRuleFromRawValue("Resolution"), std::nullopt);
}

// ---- Scanning generated clips ----------------------------------------------------------------

// Tiny clips made once for the whole suite; tests copy them under the names they need.
class MediaScannerScan : public ::testing::Test {
 protected:
  // Each test runs in a process of its own, so only the clips it asks for are made.
  static fs::path clip(const std::string& name) {
    if (!clips_) clips_ = std::make_unique<testing::TempDir>();
    const fs::path path = *clips_ / name;
    if (fs::exists(path)) return path;
    auto encode = [&](const char* size, std::vector<std::string> codec) {
      std::vector<std::string> args = {"-f", "lavfi", "-i",
                                       std::string("testsrc2=size=") + size + ":rate=25", "-t",
                                       "1"};
      args.insert(args.end(), codec.begin(), codec.end());
      args.push_back(path.string());
      testing::ffmpeg(args);
    };
    if (masterRecipes().count(name)) {
      makeMasters();
      return path;
    }
    if (name == "h264_8.mp4") {
      encode("320x180", {"-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p"});
    } else if (name == "small.mp4") {
      encode("160x90", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    } else if (name == "h264_10.mp4") {
      encode("320x180", {"-c:v", "libx264", "-pix_fmt", "yuv420p10le"});
    } else if (name == "hevc_10.mov") {
      encode("320x180", {"-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1",
                         "-x265-params", "log-level=error"});
    } else if (name == "transport.mts") {
      encode("320x180", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    } else if (name == "rotated.mov") {
      testing::ffmpeg({"-i", clip("h264_8.mp4").string(), "-c", "copy", "-metadata:s:v:0",
                       "rotate=90", path.string()});
    } else if (name == "audio_only.mp4") {
      testing::ffmpeg({"-f", "lavfi", "-i", "sine", "-t", "1", "-c:a", "aac", path.string()});
    } else if (name == "ours.mp4" || name == "ours.mov") {
      // As the engine marks what it writes; only the mark counts, not how it was made.
      encode("160x90",
             {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-metadata", "comment=tonal.dock"});
    } else if (name == "commented.mp4") {
      encode("160x90", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-metadata", "comment=Szene 3"});
    } else if (name == "junk.mov") {
      testing::writeFile(path, std::string(4000, 'x'));
    } else {
      ADD_FAILURE() << "no recipe for " << name;
    }
    return path;
  }
  static void TearDownTestSuite() { clips_.reset(); }

  // Clips whose container leaves the bit depth open. Two frames each, all from one ffmpeg
  // run: its start-up costs more than encoding them. DNxHR takes nothing under 256×120.
  static const std::map<std::string, std::vector<std::string>>& masterRecipes() {
    static const std::map<std::string, std::vector<std::string>> recipes = {
        {"prores_hq.mov", {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}},
        {"prores_proxy.mov", {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"}},
        {"prores_4444.mov", {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuv444p10le"}},
        {"prores_4444_alpha.mov",
         {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"}},
        {"dnxhr_hqx.mov", {"-c:v", "dnxhd", "-profile:v", "dnxhr_hqx", "-pix_fmt", "yuv422p10le"}},
        {"dnxhr_hqx.avi", {"-c:v", "dnxhd", "-profile:v", "dnxhr_hqx", "-pix_fmt", "yuv422p10le"}},
        {"dnxhr_hq.mov", {"-c:v", "dnxhd", "-profile:v", "dnxhr_hq", "-pix_fmt", "yuv422p"}},
        {"hevc_10_hev1.mp4",
         {"-c:v", "libx265", "-pix_fmt", "yuv420p10le", "-tag:v", "hev1", "-x265-params",
          "log-level=error"}},
        {"mpeg4.avi", {"-c:v", "mpeg4"}},
        // Every byte of every picture replaced: the header still describes a video stream,
        // but no frame decodes.
        {"mpeg4_scrambled.avi", {"-c:v", "mpeg4", "-bsf:v", "noise=amount=1"}},
    };
    return recipes;
  }
  static void makeMasters() {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=256x144:rate=25"};
    for (const auto& [name, codec] : masterRecipes()) {
      args.insert(args.end(), codec.begin(), codec.end());
      args.insert(args.end(), {"-frames:v", "2", (*clips_ / name).string()});
    }
    testing::ffmpeg(args);
  }

  void put(const std::string& name, const std::string& as) {
    fs::create_directories((dir_ / as).parent_path());
    fs::copy_file(clip(name), dir_ / as);
  }
  std::vector<std::string> names(const std::vector<MediaFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.url.lexically_relative(dir_.path()).string());
    return out;
  }

  static std::unique_ptr<testing::TempDir> clips_;
  testing::TempDir dir_;
};

std::unique_ptr<testing::TempDir> MediaScannerScan::clips_;

TEST_F(MediaScannerScan, PicksVideoFilesByNameAndSkipsHidden) {
  put("small.mp4", "A.MOV");
  put("small.mp4", ".hidden.mov");
  put("small.mp4", ".cache/C.mov");
  put("small.mp4", "sub/B.m4v");
  testing::writeFile(dir_ / "notes.txt", "x");
  ScannerSettings all;
  all.proxiesOnly = false;
  EXPECT_EQ(names(MediaScanner::scan(dir_.path(), all)),
            (std::vector<std::string>{"A.MOV", "sub/B.m4v"}));
  all.recursive = false;
  EXPECT_EQ(names(MediaScanner::scan(dir_.path(), all)), std::vector<std::string>{"A.MOV"});
  EXPECT_TRUE(MediaScanner::scan(dir_ / "absent", all).empty());
}

TEST_F(MediaScannerScan, ProbesSizeDepthDurationAndOrientation) {
  struct Expect {
    const char* clip;
    int width, height;
    std::optional<int> bitDepth;
  };
  const std::vector<Expect> table = {
      {"h264_8.mp4", 320, 180, 8},      // High profile
      {"h264_10.mp4", 320, 180, 10},    // High 10
      {"hevc_10.mov", 320, 180, 10},    // from the hvcC record
      {"rotated.mov", 180, 320, 8},     // recorded on its side
      {"transport.mts", 320, 180, 8},   // no header: stream details read from packets
  };
  for (const auto& e : table) {
    SCOPED_TRACE(e.clip);
    MediaFile f = MediaScanner::probe(clip(e.clip));
    ASSERT_TRUE(f.isUsable()) << *f.unavailable;
    EXPECT_EQ(f.width, e.width);
    EXPECT_EQ(f.height, e.height);
    EXPECT_EQ(f.bitDepth, e.bitDepth);
    EXPECT_NEAR(f.duration, 1.0, 0.1);
    EXPECT_EQ(f.matchedRule, ProxyRule::resolution);
    EXPECT_TRUE(f.isProxyCandidate);
  }
  MediaFile rotated = MediaScanner::probe(clip("rotated.mov"));
  EXPECT_TRUE(rotated.isPortrait());
  EXPECT_EQ(rotated.orientationLabel(), "hochkant");
}

// The container leaves the depth open for these; it comes from the codec's own marks or,
// failing those, the first decoded frame. More than 8 bits must switch no dither on.
TEST_F(MediaScannerScan, DepthWhereTheContainerLeavesItOpen) {
  struct Expect {
    const char* clip;
    std::optional<int> bitDepth;
  };
  const std::vector<Expect> table = {
      {"prores_hq.mov", 10},          // "apch"
      {"prores_proxy.mov", 10},       // "apco"
      {"prores_4444.mov", 12},        // "ap4h": decoded at 12 bits whatever was encoded
      {"prores_4444_alpha.mov", 12},
      {"dnxhr_hqx.mov", 10},          // frame header, read where the index points
      {"dnxhr_hqx.avi", 10},          // frame header, read through the demuxer
      {"dnxhr_hq.mov", 8},
      {"h264_8.mp4", 8},              // stored configuration, nothing decoded
      {"hevc_10_hev1.mp4", 10},       // no rule for "hev1": the opened decoder tells
      {"mpeg4.avi", 8},               // first frame decoded
      {"mpeg4_scrambled.avi", std::nullopt},  // nothing decodes: stays unknown
  };
  for (const auto& e : table) {
    SCOPED_TRACE(e.clip);
    MediaFile f = MediaScanner::probe(clip(e.clip));
    ASSERT_TRUE(f.isUsable()) << *f.unavailable;
    EXPECT_EQ(f.bitDepth, e.bitDepth);
    EXPECT_EQ(f.suggestsDither(), !e.bitDepth || *e.bitDepth <= 8);
    EXPECT_GT(f.width, 0);
    EXPECT_GT(f.duration, 0);
  }
}

TEST_F(MediaScannerScan, UnusableFilesCarryAReason) {
  put("audio_only.mp4", "a_audio.mp4");
  put("junk.mov", "b_junk.mov");
  fs::create_directories(dir_ / "c_folder.mov");
  ASSERT_EQ(::mkfifo((dir_ / "d_pipe.mov").c_str(), 0600), 0);
  put("small.mp4", "e_ok.mp4");

  auto files = MediaScanner::scan(dir_.path());  // defaults: proxies only
  EXPECT_EQ(names(files), (std::vector<std::string>{"a_audio.mp4", "b_junk.mov", "c_folder.mov",
                                                    "d_pipe.mov", "e_ok.mp4"}));
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0].unavailable, "Keine Videospur");
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names(files)[i]);
    ASSERT_TRUE(files[i].unavailable);
    EXPECT_FALSE(files[i].unavailable->empty());
    EXPECT_EQ(files[i].width, 0);
    EXPECT_EQ(files[i].height, 0);
    EXPECT_EQ(files[i].bitDepth, std::nullopt);
    EXPECT_EQ(files[i].duration, 0);
    EXPECT_FALSE(files[i].isProxyCandidate);
    EXPECT_EQ(files[i].matchedRule, std::nullopt);
  }
  EXPECT_TRUE(files[4].isUsable());
}

TEST_F(MediaScannerScan, NamesAreNeverReadAsProtocols) {
  put("small.mp4", "http:clip.mp4");
  put("small.mp4", "concat:clip.mp4");
  for (const auto& f : MediaScanner::scan(dir_.path())) {
    EXPECT_TRUE(f.isUsable()) << f.url << ": " << f.unavailable.value_or("");
  }
}

TEST_F(MediaScannerScan, BestProxyPerBaseName) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // clip, as
    std::vector<std::string> expected;
  };
  const std::vector<Case> table = {
      {"SmallerShortEdgeWins", {{"h264_8.mp4", "A.mov"}, {"small.mp4", "A.mp4"}}, {"A.mp4"}},
      {"HigherRuleOnEqualEdge", {{"small.mp4", "A.mov"}, {"small.mp4", "Proxy/A.mov"}},
       {"Proxy/A.mov"}},
      {"EarlierStaysOnEqualEdgeAndRule", {{"small.mp4", "a/X.mov"}, {"small.mp4", "b/X.mov"}},
       {"a/X.mov"}},
      {"BaseNamesCompareWithCase", {{"small.mp4", "A.mov"}, {"small.mp4", "a.mov"}},
       {"A.mov", "a.mov"}},
      {"NonProxiesDropped", {{"h264_8.mp4", "Big.mov"}, {"small.mp4", "S.mov"}}, {"S.mov"}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    testing::TempDir case_dir;
    for (const auto& [name, as] : c.files) {
      fs::create_directories((case_dir / as).parent_path());
      fs::copy_file(clip(name), case_dir / as);
    }
    ScannerSettings settings;
    settings.maxProxyHeight = 100;  // only the 160×90 clip counts by resolution
    std::vector<std::string> got;
    for (const auto& f : MediaScanner::scan(case_dir.path(), settings)) {
      got.push_back(f.url.lexically_relative(case_dir.path()).string());
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(MediaScannerScan, ProxyFolderCountsAboveTheScannedFolder) {
  put("h264_8.mp4", "Proxy/A.mov");
  ScannerSettings settings;
  settings.maxProxyHeight = 100;
  auto files = MediaScanner::scan(dir_ / "Proxy", settings);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].matchedRule, ProxyRule::proxyFolder);
}

// Previews and proxies of earlier runs, wherever below the source they were written, are no
// clips: not with "proxies only" (where our proxy of A would stand in for A), nor with all
// clips. They are counted apart; a file named on its own is still a clip.
TEST_F(MediaScannerScan, FilesTonalDockWroteAreNoClips) {
  put("small.mp4", "A.mov");
  put("commented.mp4", "C.mp4");
  put("ours.mp4", "A_preview.mp4");
  put("ours.mp4", "out/A_preview.mp4");
  put("ours.mov", "proxy/A.mov");
  put("ours.mov", "C001/PROXY/A_Proxy.mov");
  for (const bool proxiesOnly : {true, false}) {
    SCOPED_TRACE(proxiesOnly ? "proxies only" : "all clips");
    ScannerSettings settings;
    settings.proxiesOnly = proxiesOnly;
    const ScanResult scan = MediaScanner::scanCounted(dir_.path(), settings);
    EXPECT_EQ(names(scan.files), (std::vector<std::string>{"A.mov", "C.mp4"}));
    EXPECT_EQ(scan.ownOutputs, 4u);
    EXPECT_EQ(scan.hiddenByProxyRule, 0u);
  }
  const MediaFile named = MediaScanner::probe(dir_ / "A_preview.mp4");
  EXPECT_TRUE(named.isUsable());
  EXPECT_TRUE(named.isOwnOutput);
  EXPECT_FALSE(MediaScanner::probe(dir_ / "C.mp4").isOwnOutput);
}

TEST_F(MediaScannerScan, ManyClipsGiveTheSameListAsOneByOne) {
  // Probing runs on several threads; the records must still match a probe one at a time.
  const std::vector<const char*> clips = {"h264_8.mp4", "small.mp4", "junk.mov",
                                          "audio_only.mp4", "rotated.mov", "hevc_10.mov"};
  for (int i = 0; i < 24; ++i) {
    put(clips[static_cast<size_t>(i) % clips.size()], "c" + std::to_string(100 + i) + ".mov");
  }
  ScannerSettings all;
  all.proxiesOnly = false;
  auto files = MediaScanner::scan(dir_.path(), all);
  ASSERT_EQ(files.size(), 24u);
  for (const auto& f : files) {
    MediaFile single = MediaScanner::probe(f.url, all);
    single.id = f.id;
    EXPECT_EQ(f, single) << f.url;
  }
}

}  // namespace
}  // namespace tonaldock
