#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "TonalDockCore/batch/shard_split.h"

namespace tonaldock {
namespace {

using Split = std::vector<std::vector<std::size_t>>;

struct SplitCase {
  const char* label;
  std::vector<double> durations;
  int shards;
  Split expected;
};

TEST(ShardSplit, LongestFirstToTheLeastLoadedShard) {
  const SplitCase cases[] = {
      {"one shard takes everything", {3, 1, 2}, 1, {{0, 1, 2}}},
      {"below one counts as one", {3, 1}, 0, {{0, 1}}},
      {"longest clips spread first", {10, 9, 8, 1}, 3, {{0}, {1}, {2, 3}}},
      // 10 → shard 0, 6 → 1, 5 → 1 (6 < 10), 4 → 0 (10 < 11), 3 → 1 (11 < 14).
      {"greedy balance", {4, 10, 5, 6, 3}, 2, {{0, 1}, {2, 3, 4}}},
      // Equal durations: the earlier job goes first, to the lower shard.
      {"ties broken by job index", {2, 2, 2, 2}, 2, {{0, 2}, {1, 3}}},
      // Durations that are not known must still spread, by count.
      {"unknown durations spread by count", {0, 0, 0, 0, 0}, 2, {{0, 2, 4}, {1, 3}}},
      {"more shards than jobs leaves some empty", {1, 2}, 4, {{1}, {0}, {}, {}}},
      {"no jobs", {}, 3, {{}, {}, {}}},
      // Below a millisecond apart counts as equal, so machines agree whatever their rounding.
      {"sub-millisecond differences are ties", {1.0001, 1.0002}, 2, {{0}, {1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(splitIntoShards(c.durations, c.shards), c.expected);
  }
}

TEST(ShardSplit, EveryJobInExactlyOneShardAndLoadsClose) {
  // A shoot day: clip lengths from a few seconds to some minutes, in a scrambled order.
  std::vector<double> durations;
  for (int i = 0; i < 500; ++i) durations.push_back(3 + (i * 7919 % 1000) * 0.25);
  for (const int shards : {2, 3, 7, 16}) {
    SCOPED_TRACE(shards);
    const Split split = splitIntoShards(durations, shards);
    ASSERT_EQ(split.size(), static_cast<std::size_t>(shards));
    std::vector<std::size_t> all;
    std::vector<double> loads;
    for (const auto& shard : split) {
      EXPECT_TRUE(std::is_sorted(shard.begin(), shard.end()));
      all.insert(all.end(), shard.begin(), shard.end());
      double load = 0;
      for (const auto job : shard) load += durations[job];
      loads.push_back(load);
    }
    std::sort(all.begin(), all.end());
    std::vector<std::size_t> expected(durations.size());
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    EXPECT_EQ(all, expected);
    // Longest-first never leaves two shards further apart than the longest clip.
    const auto [least, most] = std::minmax_element(loads.begin(), loads.end());
    EXPECT_LE(*most - *least, *std::max_element(durations.begin(), durations.end()));
    // The same plan gives the same split on every call.
    EXPECT_EQ(splitIntoShards(durations, shards), split);
  }
}

}  // namespace
}  // namespace tonaldock
