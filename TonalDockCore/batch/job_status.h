#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TonalDockCore/batch/uuid.h"

namespace tonaldock {

// A job's state. Equality compares the case and its payload.
class JobState {
 public:
  enum class Kind { waiting, running, finished, failed, skipped };

  static JobState waiting() { return JobState(Kind::waiting, 0.0, {}); }
  static JobState running(double fraction) { return JobState(Kind::running, fraction, {}); }
  static JobState finished() { return JobState(Kind::finished, 0.0, {}); }
  static JobState failed(std::string reason) {
    return JobState(Kind::failed, 0.0, std::move(reason));
  }
  static JobState skipped(std::string reason) {
    return JobState(Kind::skipped, 0.0, std::move(reason));
  }

  Kind kind() const { return kind_; }
  double fraction() const { return fraction_; }           // `running` only
  const std::string& reason() const { return reason_; }  // `failed` and `skipped` only
  bool isFinal() const {
    return kind_ == Kind::finished || kind_ == Kind::failed || kind_ == Kind::skipped;
  }
  // How much of the job is behind it, 0…1: a job that ended counts whole, however it ended.
  double completedFraction() const {
    if (isFinal()) return 1;
    return kind_ == Kind::running ? fraction_ : 0;
  }

  bool operator==(const JobState&) const = default;

 private:
  JobState(Kind kind, double fraction, std::string reason)
      : kind_(kind), fraction_(fraction), reason_(std::move(reason)) {}
  Kind kind_;
  double fraction_;
  std::string reason_;
};

struct JobStatus {
  Uuid id;
  std::filesystem::path source;
  JobState state = JobState::waiting();

  bool operator==(const JobStatus&) const = default;
};

struct BatchFailure {
  std::filesystem::path source;
  std::string reason;

  bool operator==(const BatchFailure&) const = default;
};

struct BatchSummary {
  long long finished = 0;
  long long failed = 0;   // only while the batch was not cancelled
  long long skipped = 0;  // not rendered: outputs that existed, and what the cancellation stopped
  long long cancelled = 0;  // of `skipped`, the jobs the cancellation stopped or never started
  bool wasCancelled = false;
  std::vector<BatchFailure> failures;  // in the order the failures were handled
  std::int64_t inputBytes = 0;         // sources of the finished jobs
  std::int64_t outputBytes = 0;        // outputs of the finished jobs
  double elapsed = 0;                  // seconds

  // 1 − output/input when both are above 0; negative when the outputs are larger.
  std::optional<double> savedFraction() const;

  bool operator==(const BatchSummary&) const = default;
};

}  // namespace tonaldock
