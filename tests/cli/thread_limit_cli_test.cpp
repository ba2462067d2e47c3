// The command line on a machine that runs out of threads (a busy build host, a container with
// a small limit): whichever thread the system refuses, the run ends with a German reason and
// status 1, never by a signal, and leaves no half-written file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::CommandResult;
using testing::ffmpeg;
using testing::ffprobe;
using testing::hasTemporaryOutputs;
using testing::TempDir;
namespace fs = std::filesystem;

// The limit of threads binds no root process, so the tool runs as "nobody". Its count holds
// the `timeout` that kills a hung run too.
constexpr const char* kNobody = "65534";

CommandResult asNobodyWithThreads(int threads, std::vector<std::string> args) {
  // In sanitizer builds the leak checker starts a thread of its own at exit, which the same
  // limit refuses; it has nothing to say about this program's threads anyway.
  std::vector<std::string> argv{"setpriv", std::string("--reuid=") + kNobody,
                                std::string("--regid=") + kNobody, "--clear-groups",
                                "env", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
                                "timeout", "-s", "KILL", "60",
                                "prlimit", "--nproc=" + std::to_string(threads),
                                testing::cliPath().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::run(argv);
}

int frameCount(const fs::path& file) {
  return std::stoi(ffprobe({"-select_streams", "v:0", "-count_packets", "-show_entries",
                            "stream=nb_read_packets", "-of", "csv=p=0", file.string()}));
}

TEST(ThreadLimitCliTest, ARefusedThreadFailsInGermanWithoutASignalOrAPartialFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the tool as another user";
  TempDir dir;
  const fs::path clips = dir / "clips";
  fs::create_directories(clips);
  for (const char* name : {"a.mov", "b.mov"}) {
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=0.4", "-f", "lavfi", "-i",
            "sine=duration=0.4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-shortest", (clips / name).string()});
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  if (asNobodyWithThreads(4096, {"--help"}).exitStatus != 0) {
    GTEST_SKIP() << "the tool cannot be run as nobody from where it was built";
  }

  const std::string refused =
      "Das System startet keinen weiteren Thread. Es laufen schon zu viele, oder der "
      "Arbeitsspeicher reicht nicht.";
  const fs::path dest = clips / "out";
  // From no thread beside the main one (the Ctrl-C watcher is refused) to plenty.
  for (const int threads : {2, 3, 4, 6, 8, 12, 16, 24, 32, 4096}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    fs::remove_all(dest);
    const CommandResult result =
        asNobodyWithThreads(threads, {"render", clips.string(), "--dest", dest.string(), "--all"});
    // How many are enough depends on the processors, which FFmpeg's codecs start one per.
    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.exitStatus << result.err;
    if (threads == 2) {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.err, refused + "\n");
    }
    if (threads == 4096) {
      EXPECT_EQ(result.exitStatus, 0) << result.err;
    }
    if (result.exitStatus == 0) {
      EXPECT_TRUE(fs::exists(dest / "a_preview.mp4"));
      EXPECT_TRUE(fs::exists(dest / "b_preview.mp4"));
    }
    for (const char* english : {"Resource", "terminate", "std::", "what()"}) {
      EXPECT_EQ(result.err.find(english), std::string::npos) << result.err;
      EXPECT_EQ(result.out.find(english), std::string::npos) << result.out;
    }
    EXPECT_FALSE(hasTemporaryOutputs(dest));
    // What is there was finished and is whole.
    if (fs::exists(dest)) {
      for (const auto& entry : fs::directory_iterator(dest)) {
        EXPECT_EQ(frameCount(entry.path()), 10) << entry.path();
      }
    }
  }
}

}  // namespace
}  // namespace tonaldock
