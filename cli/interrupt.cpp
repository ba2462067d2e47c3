#include "cli/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "TonalDockCore/temporary_files.h"
#include "TonalDockCore/thread_start.h"
#include "cli/command.h"

namespace tonaldock::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr char kQuit = 0;  // written by the destructor; a signal writes its number

volatile sig_atomic_t gWriteEnd = -1;
struct sigaction gPrevious[2];

extern "C" void onSignal(int signal) {
  const int savedErrno = errno;
  const char byte = static_cast<char>(signal);
  // The pipe does not block; should it ever be full, a stop is pending anyway.
  [[maybe_unused]] ssize_t written = write(gWriteEnd, &byte, 1);
  errno = savedErrno;
}

// The second signal while the first cancellation is still under way: the user has waited
// long enough. A read stuck on a hung network mount or a pipe would never return, so the
// process ends here, from the watcher thread, without unwinding the stuck ones.
[[noreturn]] void endAtOnce() {
  tonaldock::removeRegisteredTemporaryFiles();
  static constexpr char kMessage[] = "Abgebrochen.\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(kExitInterrupted);
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)) {
  if (pipe2(pipe_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  fcntl(pipe_[1], F_SETFL, fcntl(pipe_[1], F_GETFL) | O_NONBLOCK);
  try {
    watcher_ = startThread([this] {
      for (;;) {
        char byte = kQuit;
        const ssize_t n = read(pipe_[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == kQuit) return;
        if (interrupted_) endAtOnce();
        interrupted_ = true;
        stop_.request_stop();
        if (onInterrupt_) onInterrupt_();
      }
    });
  } catch (const ThreadStartError&) {
    // No destructor runs for an object that was never made.
    close(pipe_[0]);
    close(pipe_[1]);
    throw;
  }
  gWriteEnd = pipe_[1];
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

InterruptWatcher::~InterruptWatcher() {
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  const char quit = kQuit;
  // Blocking is not possible here: the watcher drains the pipe until it reads this byte.
  while (write(pipe_[1], &quit, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
  }
  watcher_.join();
  gWriteEnd = -1;
  close(pipe_[0]);
  close(pipe_[1]);
}

}  // namespace tonaldock::cli
