#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TonalDockCore/batch/batch_plan.h"
#include "TonalDockCore/batch/job_status.h"
#include "TonalDockCore/batch/uuid.h"

namespace tonaldock {

// The largest result file read: a job's entry takes some 150 bytes.
inline constexpr std::uintmax_t kShardResultSizeLimit = std::uintmax_t{64} << 20;

// Which piece of a plan a process renders: `index` counts from 0, as schedulers number their
// array tasks.
struct ShardSelection {
  int index = 0;
  int count = 1;

  // "shard-1-of-3.json".
  std::string resultFileName() const;
  // "1/3".
  std::string label() const;
  bool operator==(const ShardSelection&) const = default;
};

struct ShardJobResult {
  std::size_t index = 0;  // into the plan's jobs
  JobState state = JobState::waiting();
  std::int64_t inputBytes = 0;   // finished jobs only
  std::int64_t outputBytes = 0;  // finished jobs only

  bool operator==(const ShardJobResult&) const = default;
};

// What one shard has done so far. Written when the shard starts, after every job that ends,
// and once more at its end with `complete` set.
struct ShardResult {
  Uuid planId;
  ShardSelection shard;
  bool complete = false;
  bool wasCancelled = false;
  double started = 0;  // seconds since the Unix epoch
  double ended = 0;
  std::vector<ShardJobResult> jobs;

  bool operator==(const ShardResult&) const = default;
};

std::string encodeShardResult(const ShardResult& result);
// Nothing when the text is not a shard result this build can read.
std::optional<ShardResult> decodeShardResult(std::string_view text);

// The shards' results merged into one batch summary, as a single run of the whole plan would
// have given it: jobs skipped by the plan itself count as skipped; failures in job order.
struct MergedResults {
  BatchSummary summary;
  std::vector<int> unreported;  // shard indices without a result
  std::vector<int> unfinished;  // shard indices whose process did not reach its end
  std::vector<std::size_t> notRendered;  // jobs neither finished nor failed
};
MergedResults mergeShardResults(const BatchPlan& plan, int shardCount,
                                const std::vector<ShardResult>& results);

}  // namespace tonaldock
