#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "TonalDockCore/batch/job_status.h"
#include "TonalDockCore/transcode/render_job.h"
#include "cli/terminal_progress.h"

namespace tonaldock::cli {

// The coordinator's updates as the user sees them: on a terminal a bar with the overall
// percent, the clips done and the remaining time, redrawn at most every 100 ms; otherwise
// one line per clip that ends.
class BatchDisplay {
 public:
  BatchDisplay(const std::vector<RenderJob>& jobs, bool terminal);

  // From any thread.
  void update(const JobStatus& status);
  void end() { bar_.end(); }

 private:
  void printLine(const JobStatus& status);

  ProgressBar bar_;
  const long long total_;
  std::mutex mutex_;
  std::map<std::filesystem::path, JobState> states_;
  std::map<std::filesystem::path, std::filesystem::path> destinations_;
  long long done_ = 0;
  std::optional<double> remaining_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace tonaldock::cli
