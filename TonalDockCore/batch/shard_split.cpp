#include "TonalDockCore/batch/shard_split.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <queue>
#include <tuple>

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

  // The least-loaded shard first; among equals the one with fewer jobs, then the lower index.
  // The key is a total order, so the heap's choice is the same on every machine.
  using Key = std::tuple<long long, std::size_t, std::size_t>;  // load, jobs, shard
  std::priority_queue<Key, std::vector<Key>, std::greater<>> shardsByLoad;
  for (std::size_t s = 0; s < count; ++s) shardsByLoad.emplace(0, 0, s);
  std::vector<std::vector<std::size_t>> result(count);
  for (const std::size_t job : order) {
    auto [load, jobs, shard] = shardsByLoad.top();
    shardsByLoad.pop();
    result[shard].push_back(job);
    shardsByLoad.emplace(load + lengths[job], jobs + 1, shard);
  }
  for (auto& list : result) std::sort(list.begin(), list.end());
  return result;
}

}  // namespace tonaldock
