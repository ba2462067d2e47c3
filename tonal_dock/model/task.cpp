#include "tonal_dock/model/task.h"

#include <algorithm>

namespace tonaldock::model {

void Workers::start(const std::shared_ptr<Task>& task,
                    std::function<void(std::stop_token)> work) {
  reapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), token = task->token(), done]() mutable {
    work(token);
    done->store(true, std::memory_order_release);
  });
  running_.push_back(Running{task, std::move(done), std::move(thread)});
}

void Workers::reapFinished() {
  auto finished = std::partition(running_.begin(), running_.end(), [](const Running& running) {
    return !running.done->load(std::memory_order_acquire);
  });
  for (auto it = finished; it != running_.end(); ++it) it->thread.join();
  running_.erase(finished, running_.end());
}

void Workers::stopAll() {
  for (auto& running : running_) running.task->cancel();
  for (auto& running : running_) running.thread.join();
  running_.clear();
}

}  // namespace tonaldock::model
