#include "TonalDockCore/batch/shard_split.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tonaldock {

namespace {

// Whole milliseconds: integer sums come out the same on every machine, whatever the
// floating-point unit does with the order of additions.
long long milliseconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  constexpr double kLargest = 1e15;
  return std::llround(std::min(seconds * 1000, kLargest));
}

}  // namespace

std::vector<std::vector<std::size_t>> splitIntoShards(const std::vector<double>& durations,
                                                      int shards) {
  const auto count = static_cast<std::size_t>(std::max(1, shards));
  std::vector<long long> lengths(durations.size());
  std::transform(durations.begin(), durations.end(), lengths.begin(), milliseconds);

  std::vector<std::size_t> order(durations.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });

  std::vector<std::vector<std::size_t>> result(count);
  std::vector<long long> load(count, 0);
  for (const std::size_t job : order) {
    std::size_t target = 0;
    for (std::size_t s = 1; s < count; ++s) {
      if (load[s] < load[target] ||
          (load[s] == load[target] && result[s].size() < result[target].size())) {
        target = s;
      }
    }
    load[target] += lengths[job];
    result[target].push_back(job);
  }
  for (auto& list : result) std::sort(list.begin(), list.end());
  return result;
}

}  // namespace tonaldock
