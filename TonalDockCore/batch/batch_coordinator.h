#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "TonalDockCore/batch/job_status.h"
#include "TonalDockCore/batch/render_engine_interface.h"

namespace tonaldock {

// Renders a list of jobs, at most `concurrency` at once, strictly starting them in list order.
// Made for one batch: after cancel() every later run starts nothing.
class BatchCoordinator {
 public:
  // An absent limit means defaultConcurrency(); anything below 1 means 1.
  explicit BatchCoordinator(std::shared_ptr<const RenderEngineInterface> engine,
                            std::optional<int> concurrency = std::nullopt);
  BatchCoordinator(const BatchCoordinator&) = delete;
  BatchCoordinator& operator=(const BatchCoordinator&) = delete;

  // 1 below two usable processors, otherwise half of them, at most 4.
  static int defaultConcurrency();
  static int concurrencyFor(int activeProcessors);

  // Blocks until every job has ended. `onUpdate` receives `running` states from the engine's
  // threads and the one final state per job from the calling thread: it must be safe to call
  // from any thread and must not block. Jobs never started because of a cancellation are
  // reported `skipped` after the others, in list order. Never throws on a failing job.
  BatchSummary run(const std::vector<RenderJob>& jobs,
                   const std::function<void(const JobStatus&)>& onUpdate);

  // From any thread, also while run() blocks: running renders are asked to stop and no
  // further job starts.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

  // Stored statuses of every run, sorted by source path; a running job shows as `waiting`.
  std::vector<JobStatus> allStatuses() const;

  int concurrency() const { return concurrency_; }

 private:
  std::shared_ptr<const RenderEngineInterface> engine_;
  int concurrency_;
  mutable std::mutex statusesMutex_;
  std::map<Uuid, JobStatus> statuses_;
  std::stop_source cancelSource_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace tonaldock
