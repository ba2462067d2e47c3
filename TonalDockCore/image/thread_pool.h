#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tonaldock::image {

// Workers that run the bands of renders. Several renders may share the pool at once: each
// call queues one job whose items are taken by whichever thread is free, the caller included.
class ThreadPool {
 public:
  explicit ThreadPool(unsigned workers);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Runs task(i) for every i in [0, count) and returns when all have finished. The first
  // exception thrown by a task is rethrown here.
  void parallelFor(std::size_t count, const std::function<void(std::size_t)>& task);

  unsigned workerCount() const { return static_cast<unsigned>(workers_.size()); }

 private:
  struct Job;
  void workerLoop();
  static bool runOne(Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The processors this process may run on.
unsigned availableProcessors();

}  // namespace tonaldock::image
