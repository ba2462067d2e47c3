#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tonaldock::cli {

// Turns Ctrl-C (and SIGTERM) into a stop request. The signal handler only writes one byte
// into a pipe; a watcher thread reads it and does the work (stop request, `onInterrupt`), so
// nothing unsafe happens inside the handler. A second signal while the watcher lives ends the
// process at once with status 130, after removing the temporary files still registered. One
// watcher at a time; the previous handlers are back once it is destroyed.
class InterruptWatcher {
 public:
  // `onInterrupt` runs on the watcher thread, once per signal.
  explicit InterruptWatcher(std::function<void()> onInterrupt = {});
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  std::stop_token token() const { return stop_.get_token(); }
  bool interrupted() const { return interrupted_; }

 private:
  std::function<void()> onInterrupt_;
  std::stop_source stop_;
  std::atomic<bool> interrupted_{false};
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
};

// What a Ctrl-C stops at this moment — the running batch, the frame being extracted — for as
// long as it runs. The watcher's thread calls `stop()`; the scope makes sure that call never
// reaches an object that is gone, and a stop that came before anything was running takes
// effect as soon as something starts.
class StopHook {
 public:
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (action_) action_();
  }

  class Scope {
   public:
    Scope(StopHook& hook, std::function<void()> action) : hook_(hook) {
      std::lock_guard lock(hook_.mutex_);
      hook_.action_ = std::move(action);
      if (hook_.stopped_) hook_.action_();
    }
    ~Scope() {
      std::lock_guard lock(hook_.mutex_);
      hook_.action_ = nullptr;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    StopHook& hook_;
  };

 private:
  std::mutex mutex_;
  std::function<void()> action_;
  bool stopped_ = false;
};

}  // namespace tonaldock::cli
