#include "cli/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "TonalDockCore/temporary_files.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether the child has ended, without reaping it.
bool ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// A child that writes a temporary file, then blocks in a read that never returns (a pipe
// nobody writes to, as a hung network mount would) while its Ctrl-C handling is active.
pid_t startStuckChild(const fs::path& temporary, int readyPipe) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::ofstream(temporary) << "half a render";
  TemporaryFileRegistration registration(temporary);
  cli::InterruptWatcher watcher;
  int never[2];
  if (pipe(never) != 0) _exit(3);
  [[maybe_unused]] ssize_t ready = write(readyPipe, "r", 1);
  char byte = 0;
  while (read(never[0], &byte, 1) != 0) {
  }
  _exit(4);  // not reached: the read only ends when the write end closes
}

TEST(InterruptWatcherTest, SecondSignalEndsAStuckProcessAtOnceAndRemovesItsTemporaryFiles) {
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    testing::TempDir dir;
    const fs::path temporary = dir / "clip.mp4.sb-abc";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = startStuckChild(temporary, ready[1]);
    ASSERT_GT(pid, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);

    // The first signal asks for a cancellation that the stuck read never notices.
    kill(pid, signalNumber);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(ended(pid));
    EXPECT_TRUE(fs::exists(temporary));

    const auto second = Clock::now();
    kill(pid, signalNumber);
    while (!ended(pid) && Clock::now() - second < std::chrono::seconds(5)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto waited = Clock::now() - second;
    if (!ended(pid)) kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_LT(waited, std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(temporary));
  }
}

TEST(InterruptWatcherTest, FinishedFilesAreNotRemoved) {
  testing::TempDir dir;
  const fs::path kept = dir / "kept.mp4";
  const fs::path pending = dir / "pending.mp4.sb-x";
  std::ofstream(kept) << "done";
  std::ofstream(pending) << "half";
  {
    TemporaryFileRegistration done(kept);
    done.release();
    TemporaryFileRegistration stillWriting(pending);
    removeRegisteredTemporaryFiles();
  }
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(pending));
}

}  // namespace
}  // namespace tonaldock
