#pragma once

#include <optional>
#include <string_view>

namespace tonaldock {

// The processors this process may actually use: its CPU affinity mask, further limited by a
// cgroup CPU quota (v2 "cpu.max" or v1 "cpu.cfs_quota_us"), rounded up. At least 1.
int activeProcessorCount();

// The CPU limit a cgroup v2 "cpu.max" text sets ("150000 100000" → 1.5); absent for "max"
// or unreadable text.
std::optional<double> cpuLimitFromCpuMax(std::string_view text);

}  // namespace tonaldock
