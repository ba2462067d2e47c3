#pragma once

#include <cstddef>
#include <vector>

namespace tonaldock {

// Splits jobs with the given durations (seconds) into `shards` lists of job indices, so that
// every shard gets about the same total duration: the longest job goes first, each to the
// shard with the least load so far. Ties are broken by job index, then by the number of jobs
// a shard holds, then by shard index; durations are compared in whole milliseconds. The result
// depends on nothing but its arguments, so every machine computes the same split. Each list is
// in ascending job order. `shards` below 1 counts as 1.
std::vector<std::vector<std::size_t>> splitIntoShards(const std::vector<double>& durations,
                                                      int shards);

}  // namespace tonaldock
