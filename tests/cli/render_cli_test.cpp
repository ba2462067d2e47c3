#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "TonalDockCore/batch/preset_coder.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::cliPath;
using testing::CommandResult;
using testing::ffmpeg;
using testing::ffprobe;
using testing::hasTemporaryOutputs;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

std::string testsrc(const std::string& size, double seconds) {
  return "testsrc2=size=" + size + ":rate=25:duration=" + std::to_string(seconds);
}

std::string sine(double seconds) { return "sine=duration=" + std::to_string(seconds); }

// One folder of mixed clips for the whole suite: H.264 with sound, 10-bit HEVC without, a
// clip in a sub-folder, an unreadable file and a file with sound only.
class RenderCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clipsDir_ = new TempDir;
    const fs::path clips = clipsDir_->path() / "clips";
    fs::create_directories(clips / "sub");
    ffmpeg({"-f", "lavfi", "-i", testsrc("160x90", 1), "-f", "lavfi", "-i", sine(1), "-c:v",
            "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
            (clips / "a_h264.mov").string()});
    ffmpeg({"-f", "lavfi", "-i", testsrc("160x90", 1), "-c:v", "libx265", "-x265-params",
            "log-level=error", "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1",
            (clips / "b_hevc.mp4").string()});
    ffmpeg({"-f", "lavfi", "-i", testsrc("160x90", 1), "-f", "lavfi", "-i", sine(1), "-c:v",
            "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
            (clips / "sub" / "c_h264.mp4").string()});
    writeFile(clips / "broken.mov", "kein Film");
    ffmpeg({"-f", "lavfi", "-i", sine(1), "-c:a", "aac", (clips / "voice.mov").string()});
    writeFile(clipsDir_->path() / "warm.cube",
              "TITLE \"Warm\"\nLUT_3D_SIZE 2\n"
              "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  }
  static void TearDownTestSuite() {
    delete clipsDir_;
    clipsDir_ = nullptr;
  }

  static fs::path clips() { return clipsDir_->path() / "clips"; }
  static fs::path lut() { return clipsDir_->path() / "warm.cube"; }

  CommandResult render(std::vector<std::string> args) const {
    args.insert(args.begin(), {cliPath().string(), "render"});
    return testing::run(args);
  }

  // "codec,width,height" per stream as ffprobe reports them.
  static std::string streams(const fs::path& file) {
    return ffprobe({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0",
                    file.string()});
  }

  static std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.is_regular_file()) names.push_back(e.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;

 private:
  static inline TempDir* clipsDir_ = nullptr;
};

TEST_F(RenderCliTest, RendersAFolderOfMixedClipsAndSumsUp) {
  const fs::path dest = dir / "out";
  const auto result = render({clips().string(), "--dest", dest.string(), "--lut", lut().string(),
                              "--pattern", "{name}_{lut}", "--mirror", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  EXPECT_EQ(filesIn(dest), (std::vector<std::string>{"a_h264_Warm.mp4", "b_hevc_Warm.mp4",
                                                     "sub/c_h264_Warm.mp4"}));
  EXPECT_EQ(streams(dest / "a_h264_Warm.mp4"), "h264,160,90\naac\n");
  EXPECT_EQ(streams(dest / "b_hevc_Warm.mp4"), "h264,160,90\n");
  EXPECT_EQ(streams(dest / "sub" / "c_h264_Warm.mp4"), "h264,160,90\naac\n");
  // Client previews have their index at the front.
  const std::string head = readFile(dest / "a_h264_Warm.mp4").substr(0, 64);
  EXPECT_NE(head.find("moov"), std::string::npos);

  // The unreadable and the sound-only file are named and left out.
  EXPECT_NE(result.err.find("broken.mov"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("voice.mov: Keine Videospur"), std::string::npos) << result.err;

  const auto summary = nlohmann::json::parse(result.out);
  EXPECT_EQ(summary["finished"], 3);
  EXPECT_EQ(summary["failed"], 0);
  EXPECT_EQ(summary["skipped"], 0);
  EXPECT_EQ(summary["wasCancelled"], false);
  EXPECT_EQ(summary["failures"], nlohmann::json::array());
  const auto inputBytes = fs::file_size(clips() / "a_h264.mov") +
                          fs::file_size(clips() / "b_hevc.mp4") +
                          fs::file_size(clips() / "sub" / "c_h264.mp4");
  const auto outputBytes = fs::file_size(dest / "a_h264_Warm.mp4") +
                           fs::file_size(dest / "b_hevc_Warm.mp4") +
                           fs::file_size(dest / "sub" / "c_h264_Warm.mp4");
  EXPECT_EQ(summary["inputBytes"], inputBytes);
  EXPECT_EQ(summary["outputBytes"], outputBytes);
  EXPECT_GT(summary["elapsed"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(summary["savedFraction"].get<double>(),
                   1 - static_cast<double>(outputBytes) / static_cast<double>(inputBytes));
}

TEST_F(RenderCliTest, TextSummaryAndOneLinePerClipWithoutATerminal) {
  const fs::path dest = dir / "out";
  const auto result = render({(clips() / "a_h264.mov").string(), "--dest", dest.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(filesIn(dest), std::vector<std::string>{"a_h264_preview.mp4"});
  EXPECT_NE(result.err.find("[1/1] fertig: " + (clips() / "a_h264.mov").string() + " → " +
                            (dest / "a_h264_preview.mp4").string() + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(result.out.starts_with("Fertig: 1 fertig, 0 übersprungen, 0 Fehler\nVerarbeitet "))
      << result.out;
  EXPECT_NE(result.out.find(" · Ergebnis "), std::string::npos) << result.out;
}

// Runs the command with a terminal as its standard streams; returns what the terminal showed.
std::string runOnATerminal(const std::vector<std::string>& argv, int& exitStatus) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    shown.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return shown;
}

TEST_F(RenderCliTest, ShowsALiveBarOnATerminal) {
  const fs::path dest = dir / "out";
  int exitStatus = -1;
  const std::string shown = runOnATerminal(
      {cliPath().string(), "render", (clips() / "a_h264.mov").string(), "--dest", dest.string()},
      exitStatus);
  EXPECT_EQ(exitStatus, 0) << shown;
  EXPECT_NE(shown.find("\r[##############################] 100 %  1 von 1 Clip"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find(" · noch "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("[1/1] fertig"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Fertig: 1 fertig, 0 übersprungen, 0 Fehler"), std::string::npos)
      << shown;
}

TEST_F(RenderCliTest, EditingProxyWithoutBurnInKeepsTheNameAndGetsNoLUT) {
  const fs::path dest = dir / "out";
  const auto result =
      render({clips().string(), "--no-recursive", "--dest", dest.string(), "--purpose",
              "editingProxy", "--no-burn-in-lut", "--lut", lut().string(), "--codec", "hevc"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(filesIn(dest), (std::vector<std::string>{"a_h264.mov", "b_hevc.mov"}));
  EXPECT_EQ(streams(dest / "b_hevc.mov"), "hevc,160,90\n");
  EXPECT_EQ(ffprobe({"-show_entries", "format_tags=major_brand", "-of", "csv=p=0",
                     (dest / "a_h264.mov").string()}),
            "qt  \n");
}

// The folder of clips stays the folder of clips: client previews, then editing proxies in
// another folder, then proxies beside the clips, and every later scan, plan and render still
// finds the two clips only, and says how many of its own files it left out.
TEST_F(RenderCliTest, EarlierOutputsAreNeverTakenForClips) {
  const fs::path source = dir / "S";
  fs::create_directories(source / "sub");
  fs::copy_file(clips() / "a_h264.mov", source / "a_h264.mov");
  fs::copy_file(clips() / "sub" / "c_h264.mp4", source / "sub" / "c_h264.mp4");
  const auto finished = [](const CommandResult& result) {
    return nlohmann::json::parse(result.out)["finished"].get<int>();
  };
  const auto leftOut = [](int count) {
    return "Ausgelassen: " + std::to_string(count) +
           " von tonal.dock geschriebene Dateien (Vorschauen oder Proxys früherer Läufe).\n";
  };

  auto result = render({source.string(), "--dest", (source / "out").string(), "--all", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(finished(result), 2);
  EXPECT_EQ(result.err.find("Ausgelassen"), std::string::npos) << result.err;

  result = render({source.string(), "--dest", (source / "proxy").string(), "--purpose",
                   "editingProxy", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(finished(result), 2);
  EXPECT_TRUE(result.err.starts_with(leftOut(2))) << result.err;
  EXPECT_EQ(filesIn(source / "proxy"), (std::vector<std::string>{"a_h264.mov", "c_h264.mov"}));

  result = render({source.string(), "--dest", source.string(), "--purpose", "editingProxy",
                   "--pattern", "{name}_proxy", "--mirror", "--all", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(finished(result), 2);
  EXPECT_TRUE(result.err.starts_with(leftOut(4))) << result.err;
  ASSERT_TRUE(fs::exists(source / "sub" / "c_h264_proxy.mov"));

  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "--all" : "proxies only");
    std::vector<std::string> scan{cliPath().string(), "scan", source.string(), "--json"};
    if (all) scan.push_back("--all");
    result = testing::run(scan);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> listed;
    for (const auto& clip : nlohmann::json::parse(result.out)) {
      listed.push_back(fs::path(clip["path"].get<std::string>()).lexically_relative(source));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"a_h264.mov", "sub/c_h264.mp4"}));
    EXPECT_EQ(result.err, leftOut(6));
  }

  const fs::path plan = dir / "plan.json";
  result = testing::run({cliPath().string(), "plan", source.string(), "--dest",
                         (dir / "planned").string(), "--all", "--out", plan.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  std::vector<std::string> planned;
  const auto jobs = nlohmann::json::parse(readFile(plan))["jobs"];
  for (const auto& job : jobs) {
    planned.push_back(fs::path(job["source"].get<std::string>()).lexically_relative(source));
  }
  EXPECT_EQ(planned, (std::vector<std::string>{"a_h264.mov", "sub/c_h264.mp4"}));

  // Named on its own, an output of ours is a clip like any other.
  result = render({(source / "out" / "a_h264_preview.mp4").string(), "--dest",
                   (dir / "again").string(), "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(finished(result), 1);
}

TEST_F(RenderCliTest, ExistingOutputsAreNeverOverwrittenUnlessAsked) {
  const fs::path dest = dir / "out";
  fs::create_directories(dest);
  writeFile(dest / "a_h264_preview.mp4", "alt");
  const std::vector<std::string> base{clips().string(), "--no-recursive", "--dest",
                                      dest.string(), "--json"};

  auto result = render(base);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("1 von 2 Dateien liegt im Zielordner bereits vor:\n  " +
                            (dest / "a_h264_preview.mp4").string() + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(filesIn(dest), std::vector<std::string>{"a_h264_preview.mp4"});
  EXPECT_EQ(readFile(dest / "a_h264_preview.mp4"), "alt");

  auto withPolicy = [&](const char* policy) {
    auto args = base;
    args.insert(args.end(), {"--existing", policy});
    return render(args);
  };

  result = withPolicy("skip");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  auto summary = nlohmann::json::parse(result.out);
  EXPECT_EQ(summary["finished"], 1);
  EXPECT_EQ(summary["skipped"], 1);
  EXPECT_EQ(readFile(dest / "a_h264_preview.mp4"), "alt");
  EXPECT_EQ(filesIn(dest), (std::vector<std::string>{"a_h264_preview.mp4", "b_hevc_preview.mp4"}));

  // Everything exists now: skipping renders nothing and counts both.
  result = withPolicy("skip");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  summary = nlohmann::json::parse(result.out);
  EXPECT_EQ(summary["finished"], 0);
  EXPECT_EQ(summary["skipped"], 2);
  EXPECT_EQ(summary["elapsed"], 0);
  EXPECT_TRUE(summary["savedFraction"].is_null());

  result = withPolicy("number");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(readFile(dest / "a_h264_preview.mp4"), "alt");
  EXPECT_EQ(filesIn(dest),
            (std::vector<std::string>{"a_h264_preview.mp4", "a_h264_preview_2.mp4",
                                      "b_hevc_preview.mp4", "b_hevc_preview_2.mp4"}));
  EXPECT_EQ(streams(dest / "a_h264_preview_2.mp4"), "h264,160,90\naac\n");

  result = withPolicy("replace");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(streams(dest / "a_h264_preview.mp4"), "h264,160,90\naac\n");
  EXPECT_EQ(filesIn(dest).size(), 4u);
}

TEST_F(RenderCliTest, NeverReplacesASourceClip) {
  // Editing proxies keep the source's name: rendered into the source folder they would be
  // the clips themselves.
  TempDir src;
  fs::copy_file(clips() / "a_h264.mov", src / "a.mov");
  const std::string before = readFile(src / "a.mov");
  const auto result = render({src.path().string(), "--dest", src.path().string(), "--purpose",
                              "editingProxy", "--existing", "replace"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("wäre ein Quell-Clip"), std::string::npos) << result.err;
  EXPECT_EQ(readFile(src / "a.mov"), before);
}

TEST_F(RenderCliTest, AnOutputFolderThatCannotBeMadeFailsEveryJob) {
  const fs::path dest = dir / "out";
  writeFile(dest, "eine Datei");
  const auto result =
      render({clips().string(), "--no-recursive", "--dest", dest.string(), "--json"});
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  const auto summary = nlohmann::json::parse(result.out);
  EXPECT_EQ(summary["finished"], 0);
  EXPECT_EQ(summary["failed"], 2);
  ASSERT_EQ(summary["failures"].size(), 1u);
  EXPECT_EQ(summary["failures"][0]["source"], dest.string());
  EXPECT_EQ(summary["failures"][0]["reason"],
            "Der Ordner „" + dest.string() +
                "“ konnte nicht angelegt werden. An seiner Stelle liegt eine Datei.");
  EXPECT_EQ(readFile(dest), "eine Datei");
}

TEST_F(RenderCliTest, PresetByNameWithExplicitOptionsWinning) {
  Preset kunde;
  kunde.name = "Kunde A";
  kunde.lutPath = lut().string();
  kunde.outputSettings.codec = OutputCodec::hevc;
  kunde.namingRule.pattern = "{name}_{lut}_kunde";
  Preset other;
  other.name = "Web";
  Preset gone;
  gone.name = "Alt";
  gone.lutPath = (dir / "weg.cube").string();
  const fs::path presets = dir / "presets.json";
  writeFile(presets, PresetCoder::encode({kunde, other, gone}));
  const fs::path clip = clips() / "a_h264.mov";

  auto result = render({clip.string(), "--dest", (dir / "p1").string(), "--preset-file",
                        presets.string(), "--preset", "kunde a"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(filesIn(dir / "p1"), std::vector<std::string>{"a_h264_Warm_kunde.mp4"});
  EXPECT_EQ(streams(dir / "p1" / "a_h264_Warm_kunde.mp4"), "hevc,160,90\naac\n");

  result = render({clip.string(), "--dest", (dir / "p2").string(), "--preset-file",
                   presets.string(), "--preset", "Kunde A", "--codec", "h264", "--pattern",
                   "{name}"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(filesIn(dir / "p2"), std::vector<std::string>{"a_h264.mp4"});
  EXPECT_EQ(streams(dir / "p2" / "a_h264.mp4"), "h264,160,90\naac\n");

  result = render({clip.string(), "--dest", (dir / "p3").string(), "--preset-file",
                   presets.string(), "--preset", "Kunde B"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("Kein Preset namens „Kunde B“"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Vorhanden: Kunde A, Web, Alt."), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir / "p3"));

  // Nothing is rendered ungraded because the preset's LUT has gone.
  result = render({clip.string(), "--dest", (dir / "p4").string(), "--preset-file",
                   presets.string(), "--preset", "alt"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "Die LUT dieses Presets ist nicht mehr da: weg.cube\n");
  EXPECT_FALSE(fs::exists(dir / "p4"));
}

TEST_F(RenderCliTest, OptionErrorsGiveTheUsageAndExitWithTwo) {
  const std::string src = clips().string();
  const std::string dest = (dir / "out").string();
  const std::vector<std::vector<std::string>> cases{
      {},
      {src},
      {src, "--dest"},
      {src, src, "--dest", dest},
      {src, "--dest", dest, "--purpose", "web"},
      {src, "--dest", dest, "--codec", "vp9"},
      {src, "--dest", dest, "--resolution", "4k"},
      {src, "--dest", dest, "--levels", "video"},
      {src, "--dest", dest, "--strength", "2"},
      {src, "--dest", dest, "--bitrate", "0"},
      {src, "--dest", dest, "--audio-bitrate", "viel"},
      {src, "--dest", dest, "--existing", "Number"},
      {src, "--dest", dest, "--jobs", "0"},
      {src, "--dest", dest, "--dither", "--no-dither"},
      {src, "--dest", dest, "--burn-in-lut", "--no-burn-in-lut"},
      {src, "--dest", dest, "--preset", "Web"},
      {src, "--dest", dest, "--preset-file", dest},
      {src, "--dest", dest, "--verbose"},
      {src, "--dest", dest, "--caption-size", "riesig"},
      {src, "--dest", dest, "--watermark", "a.png", "--watermark-text", "B"},
      {src, "--dest", dest, "--watermark-text", "B", "--watermark-opacity", "0"},
      {src, "--dest", dest, "--watermark-text", "B", "--watermark-size", "101"},
      {src, "--dest", dest, "--watermark-text", "B", "--watermark-position", "links"},
      {src, "--dest", dest, "--watermark-position", "center"},
  };
  for (const auto& c : cases) {
    const auto result = render(c);
    EXPECT_EQ(result.exitStatus, 2) << ::testing::PrintToString(c) << result.err;
    EXPECT_NE(result.err.find("Aufruf: tonal-dock-cli render"), std::string::npos)
        << ::testing::PrintToString(c);
  }
  EXPECT_FALSE(fs::exists(dest));
}

TEST_F(RenderCliTest, SourcesAndLUTsThatCannotBeReadExitWithOne) {
  const std::string dest = (dir / "out").string();
  writeFile(dir / "bad.cube", "LUT_3D_SIZE 2\n0 0 0\n");
  fs::create_directory(dir / "empty");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{(dir / "fehlt").string(), "--dest", dest}, "gibt es nicht"},
      {{(dir / "empty").string(), "--dest", dest}, "Im Ordner sind keine lesbaren Clips."},
      {{(clips() / "broken.mov").string(), "--dest", dest}, "Der Clip ist nicht lesbar."},
      {{clips().string(), "--dest", dest, "--lut", (dir / "bad.cube").string()},
       "LUT unvollständig: 8 Einträge erwartet, 1 gefunden."},
      {{clips().string(), "--dest", dest, "--watermark", (dir / "logo.png").string()},
       "Das Wasserzeichen „" + (dir / "logo.png").string() + "“ lässt sich nicht lesen"},
      {{clips().string(), "--dest", dest, "--watermark", (dir / "bad.cube").string()},
       "„" + (dir / "bad.cube").string() + "“ ist kein PNG- oder SVG-Bild"},
  };
  for (const auto& [args, message] : cases) {
    const auto result = render(args);
    EXPECT_EQ(result.exitStatus, 1) << ::testing::PrintToString(args) << result.err;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(dest));
}

TEST_F(RenderCliTest, CtrlCCancelsTheBatchAndLeavesNoPartialOutput) {
  const fs::path src = dir / "long";
  fs::create_directories(src);
  for (const char* name : {"l1.mov", "l2.mov", "l3.mov"}) {
    ffmpeg({"-f", "lavfi", "-i", testsrc("320x180", 12), "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", (src / name).string()});
  }
  const fs::path dest = dir / "out";
  testing::StartedProcess process({cliPath().string(), "render", src.string(), "--dest",
                                   dest.string(), "--jobs", "1", "--json"});
  // Interrupt once the first render is writing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(fs::exists(dest) && hasTemporaryOutputs(dest)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(dest) && hasTemporaryOutputs(dest)) << "the render never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  process.signal(SIGINT);
  const auto result = process.wait();

  EXPECT_EQ(result.exitStatus, 130) << result.err;
  EXPECT_FALSE(hasTemporaryOutputs(dest));
  const auto summary = nlohmann::json::parse(result.out);
  EXPECT_EQ(summary["wasCancelled"], true);
  EXPECT_EQ(summary["failed"], 0);
  EXPECT_EQ(summary["finished"].get<int>() + summary["skipped"].get<int>(), 3);
  EXPECT_GE(summary["skipped"].get<int>(), 1);
  // Whatever is there was finished before the interrupt and is complete.
  EXPECT_EQ(static_cast<long long>(filesIn(dest).size()), summary["finished"].get<long long>());
  for (const auto& name : filesIn(dest)) {
    const double duration = std::stod(ffprobe(
        {"-show_entries", "format=duration", "-of", "csv=p=0", (dest / name).string()}));
    EXPECT_NEAR(duration, 12, 0.1) << name;
  }
}

// ProRes and DNxHR are codecs of editing proxies that set their own rate, and DNxHR takes no
// picture this small: each wrong choice is refused in German before anything is written.
// Without a codec, an editing proxy is ProRes 422 Proxy with PCM sound.
TEST_F(RenderCliTest, ProxyCodecsAreCheckedBeforeAnythingRenders) {
  const std::string clip = (clips() / "a_h264.mov").string();
  struct Case {
    std::vector<std::string> options;
    int exitStatus;
    std::string message;
  };
  const Case cases[] = {
      {{"--codec", "prores-proxy"}, 2,
       "ProRes 422 Proxy gibt es nur für Schnitt-Proxys (MOV mit Timecode)."},
      {{"--purpose", "editingProxy", "--codec", "prores-hq", "--bitrate", "50000000"}, 2,
       "--bitrate gilt nicht für ProRes 422 HQ: ProRes und DNxHR legen ihre Bitrate mit dem "
       "Profil selbst fest."},
      {{"--purpose", "editingProxy", "--codec", "dnxhr-lb"}, 1,
       "a_h264.mov ergäbe ein Bild von 160×90 Pixeln; DNxHR braucht mindestens 256×120. Bitte "
       "ProRes oder H.264 wählen.\n"},
  };
  for (const auto& c : cases) {
    const fs::path dest = dir / "refused";
    std::vector<std::string> args{clip, "--dest", dest.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = render(args);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.message;
    EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    EXPECT_FALSE(fs::exists(dest));
  }

  const auto result = render({clip, "--dest", (dir / "proxy").string(), "--purpose",
                              "editingProxy"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(ffprobe({"-show_entries", "stream=codec_name,codec_tag_string", "-of", "csv=p=0",
                     (dir / "proxy" / "a_h264.mov").string()}),
            "prores,apco\npcm_s24le,in24\n");
}

}  // namespace
}  // namespace tonaldock
