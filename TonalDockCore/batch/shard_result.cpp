#include "TonalDockCore/batch/shard_result.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "TonalDockCore/json_nesting.h"
#include "TonalDockCore/batch/shard_split.h"

namespace tonaldock {

namespace {

constexpr const char* kFormatName = "tonal-dock-shard-result";
constexpr int kVersion = 1;

std::string_view stateName(JobState::Kind kind) {
  switch (kind) {
    case JobState::Kind::waiting: return "waiting";
    case JobState::Kind::running: return "running";
    case JobState::Kind::finished: return "finished";
    case JobState::Kind::failed: return "failed";
    case JobState::Kind::skipped: return "skipped";
  }
  return "waiting";
}

std::optional<JobState> stateFrom(std::string_view name, const std::string& reason) {
  if (name == "waiting" || name == "running") return JobState::waiting();
  if (name == "finished") return JobState::finished();
  if (name == "failed") return JobState::failed(reason);
  if (name == "skipped") return JobState::skipped(reason);
  return std::nullopt;
}

}  // namespace

std::string ShardSelection::resultFileName() const {
  return "shard-" + std::to_string(index) + "-of-" + std::to_string(count) + ".json";
}

std::string ShardSelection::label() const {
  return std::to_string(index) + "/" + std::to_string(count);
}

std::string encodeShardResult(const ShardResult& result) {
  nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
  for (const auto& job : result.jobs) {
    nlohmann::ordered_json entry = {{"index", job.index},
                                    {"state", stateName(job.state.kind())}};
    if (!job.state.reason().empty()) entry["reason"] = job.state.reason();
    entry["inputBytes"] = job.inputBytes;
    entry["outputBytes"] = job.outputBytes;
    jobs.push_back(std::move(entry));
  }
  const nlohmann::ordered_json out = {{"format", kFormatName},
                                      {"version", kVersion},
                                      {"plan", result.planId.toString()},
                                      {"shard", result.shard.index},
                                      {"shards", result.shard.count},
                                      {"complete", result.complete},
                                      {"wasCancelled", result.wasCancelled},
                                      {"started", result.started},
                                      {"ended", result.ended},
                                      {"jobs", jobs}};
  return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<ShardResult> decodeShardResult(std::string_view text) {
  if (!jsonNestingWithin(text)) return std::nullopt;
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object() || json.value("format", "") != kFormatName) return std::nullopt;
  try {
    if (json.at("version").get<int>() != kVersion) return std::nullopt;
    ShardResult result;
    const auto id = Uuid::fromString(json.at("plan").get<std::string>());
    if (!id) return std::nullopt;
    result.planId = *id;
    result.shard = {json.at("shard").get<int>(), json.at("shards").get<int>()};
    if (result.shard.count < 1 || result.shard.index < 0 ||
        result.shard.index >= result.shard.count) {
      return std::nullopt;
    }
    result.complete = json.at("complete").get<bool>();
    result.wasCancelled = json.at("wasCancelled").get<bool>();
    result.started = json.at("started").get<double>();
    result.ended = json.at("ended").get<double>();
    for (const auto& entry : json.at("jobs")) {
      const auto state = stateFrom(entry.at("state").get<std::string>(),
                                   entry.value("reason", std::string()));
      if (!state) return std::nullopt;
      result.jobs.push_back({entry.at("index").get<std::size_t>(), *state,
                             entry.at("inputBytes").get<std::int64_t>(),
                             entry.at("outputBytes").get<std::int64_t>()});
    }
    return result;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

MergedResults mergeShardResults(const BatchPlan& plan, int shardCount,
                                const std::vector<ShardResult>& results) {
  MergedResults merged;
  const auto split = splitIntoShards(plan.durations(), shardCount);
  std::map<int, const ShardResult*> byShard;
  for (const auto& result : results) {
    if (result.planId == plan.id && result.shard.count == shardCount) {
      byShard[result.shard.index] = &result;
    }
  }

  std::vector<std::optional<ShardJobResult>> jobs(plan.jobs.size());
  double started = 0;
  double ended = 0;
  double longest = 0;
  bool anyTimes = false;
  for (int shard = 0; shard < static_cast<int>(split.size()); ++shard) {
    const auto it = byShard.find(shard);
    if (it == byShard.end()) {
      merged.unreported.push_back(shard);
      continue;
    }
    const ShardResult& result = *it->second;
    if (!result.complete) merged.unfinished.push_back(shard);
    merged.summary.wasCancelled = merged.summary.wasCancelled || result.wasCancelled;
    // Only the jobs the split gives this shard count, so a stray entry cannot count twice.
    for (const auto& job : result.jobs) {
      if (job.index < jobs.size() &&
          std::binary_search(split[shard].begin(), split[shard].end(), job.index)) {
        jobs[job.index] = job;
      }
    }
    if (result.ended >= result.started && result.started > 0) {
      started = anyTimes ? std::min(started, result.started) : result.started;
      ended = anyTimes ? std::max(ended, result.ended) : result.ended;
      longest = std::max(longest, result.ended - result.started);
      anyTimes = true;
    }
  }

  BatchSummary& s = merged.summary;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto kind = jobs[i] ? jobs[i]->state.kind() : JobState::Kind::waiting;
    switch (kind) {
      case JobState::Kind::finished:
        ++s.finished;
        s.inputBytes += jobs[i]->inputBytes;
        s.outputBytes += jobs[i]->outputBytes;
        break;
      case JobState::Kind::failed:
        ++s.failed;
        s.failures.push_back({plan.jobs[i].source, jobs[i]->state.reason()});
        break;
      case JobState::Kind::skipped:  // existing outputs are the plan's, not a shard's
        ++s.skipped;
        ++s.cancelled;
        merged.notRendered.push_back(i);
        break;
      default:
        merged.notRendered.push_back(i);
        break;
    }
  }
  s.skipped += static_cast<long long>(plan.skipped.size());
  // Shards on different machines overlap in time; the batch took from the first start to the
  // last end (never less than its longest shard, should clocks disagree).
  if (anyTimes) s.elapsed = std::max(ended - started, longest);
  return merged;
}

}  // namespace tonaldock
