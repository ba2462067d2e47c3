#include "TonalDockCore/batch/batch_coordinator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "TonalDockCore/batch/processor_count.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/system_error_text.h"
#include "TonalDockCore/thread_start.h"
#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock {
namespace {

std::int64_t fileSize(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return 0;
  return static_cast<std::int64_t>(size);
}

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RenderError& renderError) {
    return renderError.kind() == RenderError::Kind::cancelled;
  } catch (...) {
    return false;
  }
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RenderError& renderError) {
    return renderError.message();
  } catch (const std::system_error& systemError) {
    // Its what() is the C library's English text.
    if (systemError.code().category() == std::generic_category() ||
        systemError.code().category() == std::system_category()) {
      return describeSystemError(systemError.code().value());
    }
    return localized("Unbekannter Fehler.");
  } catch (const std::bad_alloc&) {
    return describeSystemError(ENOMEM);
  } catch (const std::exception& other) {
    return other.what();
  } catch (...) {
    return localized("Unbekannter Fehler.");
  }
}

// Children report here when their render has ended; the run's own thread handles the reports
// one at a time, so the summary and the next-job index need no lock. Room for every job's one
// report is taken up front: posting allocates nothing, so it cannot fail on a child's thread,
// where an exception would end the process.
class CompletionQueue {
 public:
  struct Completion {
    std::size_t index;
    std::exception_ptr error;
  };

  explicit CompletionQueue(std::size_t jobs) { completions_.reserve(jobs); }

  void post(Completion completion) {
    {
      const std::lock_guard lock(mutex_);
      completions_.push_back(std::move(completion));
    }
    ready_.notify_one();
  }

  Completion next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return taken_ < completions_.size(); });
    return std::move(completions_[taken_++]);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Completion> completions_;
  std::size_t taken_ = 0;
};

}  // namespace

BatchCoordinator::BatchCoordinator(std::shared_ptr<const RenderEngineInterface> engine,
                                   std::optional<int> concurrency)
    : engine_(std::move(engine)),
      concurrency_(std::max(1, concurrency.value_or(defaultConcurrency()))) {}

int BatchCoordinator::concurrencyFor(int activeProcessors) {
  if (activeProcessors < 2) return 1;
  return std::min(4, activeProcessors / 2);
}

int BatchCoordinator::defaultConcurrency() { return concurrencyFor(activeProcessorCount()); }

void BatchCoordinator::cancel() {
  cancelled_.store(true);
  cancelSource_.request_stop();
}

std::vector<JobStatus> BatchCoordinator::allStatuses() const {
  std::vector<JobStatus> result;
  {
    const std::lock_guard lock(statusesMutex_);
    result.reserve(statuses_.size());
    for (const auto& [id, status] : statuses_) result.push_back(status);
  }
  // Plain byte order of the path text.
  std::stable_sort(result.begin(), result.end(), [](const JobStatus& a, const JobStatus& b) {
    return a.source.native() < b.source.native();
  });
  return result;
}

BatchSummary BatchCoordinator::run(const std::vector<RenderJob>& jobs,
                                   const std::function<void(const JobStatus&)>& onUpdate) {
  const auto start = std::chrono::steady_clock::now();
  BatchSummary summary;
  std::size_t nextIndex = 0;

  std::vector<Uuid> ids;
  ids.reserve(jobs.size());
  {
    const std::lock_guard lock(statusesMutex_);
    for (const auto& job : jobs) {
      ids.push_back(Uuid::random());
      statuses_[ids.back()] = JobStatus{ids.back(), job.source, JobState::waiting()};
    }
  }
  const auto report = [&](std::size_t index, JobState state) {
    const JobStatus status{ids[index], jobs[index].source, std::move(state)};
    {
      const std::lock_guard lock(statusesMutex_);
      statuses_[status.id] = status;
    }
    if (onUpdate) onUpdate(status);
  };

  // Declared before the workers: they post here until the moment they are joined.
  CompletionQueue completions(jobs.size());
  std::size_t active = 0;
  std::vector<std::jthread> workers(jobs.size());

  // The work of one job's thread; each ends by posting its outcome.
  const auto work = [&](std::size_t index) {
    return [&, index] {
      std::exception_ptr error;
      try {
        engine_->render(
            jobs[index],
            [&, index](double fraction) {
              if (onUpdate) {
                onUpdate(JobStatus{ids[index], jobs[index].source, JobState::running(fraction)});
              }
            },
            cancelSource_.get_token());
      } catch (...) {
        error = std::current_exception();
      }
      completions.post({index, error});
    };
  };

  // A job the system gives no thread waits until one of those running has ended; with none
  // running there is nothing to wait for, so it fails and the next one is tried.
  const auto startNext = [&] {
    while (nextIndex < jobs.size() && !isCancelled()) {
      const std::size_t index = nextIndex;
      try {
        workers[index] = startThread<std::jthread>(work(index));
      } catch (const ThreadStartError& error) {
        if (active > 0) return;
        ++nextIndex;
        ++summary.failed;
        std::string reason = RenderError::cannotStartThread(error.errnoValue()).message();
        summary.failures.push_back({jobs[index].source, reason});
        report(index, JobState::failed(std::move(reason)));
        continue;
      }
      ++nextIndex;
      ++active;
      return;
    }
  };

  for (std::size_t attempt = 0; attempt < std::min<std::size_t>(jobs.size(), concurrency_);
       ++attempt) {
    startNext();
  }

  while (active > 0) {
    const auto completion = completions.next();
    workers[completion.index].join();
    --active;
    const RenderJob& job = jobs[completion.index];
    if (!completion.error) {
      ++summary.finished;
      summary.inputBytes += fileSize(job.source);
      summary.outputBytes += fileSize(job.destination);
      report(completion.index, JobState::finished());
    } else if (isCancelled() || isCancellation(completion.error)) {
      ++summary.skipped;
      ++summary.cancelled;
      report(completion.index, JobState::skipped(localized("Abgebrochen")));
    } else {
      ++summary.failed;
      std::string reason = describe(completion.error);
      summary.failures.push_back({job.source, reason});
      report(completion.index, JobState::failed(std::move(reason)));
    }
    startNext();
  }

  if (isCancelled()) {
    summary.wasCancelled = true;
    for (; nextIndex < jobs.size(); ++nextIndex) {
      ++summary.skipped;
      ++summary.cancelled;
      report(nextIndex, JobState::skipped(localized("Abgebrochen")));
    }
  }
  summary.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace tonaldock
