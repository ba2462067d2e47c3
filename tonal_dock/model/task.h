#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace tonaldock::model {

// The handle of one piece of background work: it can be asked to stop, and whoever holds it
// can ask whether it was. Results are never taken from the handle; they come back to the main
// thread as queued calls that look at isCancelled() before they touch anything.
class Task {
 public:
  void cancel() { stop_.request_stop(); }
  bool isCancelled() const { return stop_.stop_requested(); }
  std::stop_token token() const { return stop_.get_token(); }

 private:
  std::stop_source stop_;
};

// The threads a model started. Each piece of work gets a thread of its own (the work blocks in
// the core library for its whole length, so a pool would only queue it). Finished threads are
// joined the next time work starts; the destructor asks every task to stop and joins them all,
// so no work outlives the object it reports to.
//
// Used from one thread only (the model's).
class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { stopAll(); }

  // Runs `work` on a new thread with `task`'s stop token.
  void start(const std::shared_ptr<Task>& task, std::function<void(std::stop_token)> work);
  std::shared_ptr<Task> start(std::function<void(std::stop_token)> work) {
    auto task = std::make_shared<Task>();
    start(task, std::move(work));
    return task;
  }

  // Asks every running task to stop and waits for all threads.
  void stopAll();

  // Threads started and not yet joined (finished ones are joined lazily).
  std::size_t threadCount() const { return running_.size(); }

 private:
  struct Running {
    std::shared_ptr<Task> task;
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };
  void reapFinished();

  std::vector<Running> running_;
};

}  // namespace tonaldock::model
