#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "tests/support/test_support.h"

extern char** environ;

namespace tonaldock {
namespace {

using testing::cliPath;
using testing::ffmpeg;
using testing::ffprobe;
using testing::hasTemporaryOutputs;
using testing::run;
using testing::TempDir;
namespace fs = std::filesystem;

class TranscodeCliTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path clip(double seconds) {
    fs::path file = dir / "clip.mov";
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=" + std::to_string(seconds),
            "-f", "lavfi", "-i", "sine=duration=" + std::to_string(seconds), "-c:a", "pcm_s16le",
            file.string()});
    return file;
  }
};

TEST_F(TranscodeCliTest, UsageErrorsExitWithTwo) {
  const std::string src = (dir / "a.mov").string();
  const std::vector<std::vector<std::string>> cases{
      {},
      {src},
      {src, (dir / "out.mkv").string()},
      {src, (dir / "out.mp4").string(), "--codec", "vp9"},
      {src, (dir / "out.mp4").string(), "--strength", "1.5"},
      {src, (dir / "out.mp4").string(), "--levels", "video"},
      {src, (dir / "out.mp4").string(), "--resolution", "4k"},
      {src, (dir / "out.mp4").string(), "--bitrate", "zehn"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{cliPath().string(), "transcode"};
    argv.insert(argv.end(), c.begin(), c.end());
    auto result = run(argv);
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_NE(result.err.find("Aufruf: tonal-dock-cli transcode"), std::string::npos);
  }
}

TEST_F(TranscodeCliTest, RendersWithTheChosenSettings) {
  fs::path source = clip(0.5);
  fs::path out = dir / "out.mov";
  // HEVC is covered by the engine's tests; libx265 leaks a few bytes that would fail this
  // process under the leak checker.
  auto result = run({cliPath().string(), "transcode", source.string(), out.string(), "--codec",
                     "h264", "--resolution", "hd720", "--levels", "limited", "--dither",
                     "--audio-bitrate", "96000", "--no-faststart", "--timecode"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, out.string() + "\n");
  const std::string streams = ffprobe({"-show_entries", "stream=codec_name,width,height", "-of",
                                       "csv=p=0", out.string()});
  EXPECT_EQ(streams, "h264,320,180\naac\n");

  // The output named is replaced once the new one is complete.
  testing::writeFile(out, "earlier output");
  result = run({cliPath().string(), "transcode", source.string(), out.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(ffprobe({"-show_entries", "stream=codec_name", "-of", "csv=p=0", out.string()}),
            "h264\naac\n");
}

TEST_F(TranscodeCliTest, FailureShowsTheGermanMessageAndExitsWithOne) {
  auto result = run({cliPath().string(), "transcode", (dir / "fehlt.mov").string(),
                     (dir / "out.mp4").string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "Quelle konnte nicht gelesen werden: Datei oder Ordner nicht gefunden.\n");
  EXPECT_FALSE(fs::exists(dir / "out.mp4"));
}

TEST_F(TranscodeCliTest, CtrlCCancelsCleanlyWithExitStatus130) {
  fs::path source = clip(20);
  fs::path out = dir / "out.mp4";
  const std::string cli = cliPath().string();
  std::vector<std::string> args{cli, "transcode", source.string(), out.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, cli.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  // Interrupt once the render is writing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!hasTemporaryOutputs(dir.path()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(hasTemporaryOutputs(dir.path()));
}

}  // namespace
}  // namespace tonaldock
