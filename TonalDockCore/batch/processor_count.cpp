#include "TonalDockCore/batch/processor_count.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tonaldock {
namespace {

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<long long> parseInteger(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int affinityCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// The cgroup paths of this process: the v2 path ("0::/…") and the v1 path of the "cpu"
// controller.
struct CgroupPaths {
  std::optional<std::string> unified;
  std::optional<std::string> cpu;
};

CgroupPaths ownCgroups() {
  CgroupPaths paths;
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      paths.unified = path;
      continue;
    }
    std::stringstream list(controllers);
    std::string controller;
    while (std::getline(list, controller, ',')) {
      if (controller == "cpu") paths.cpu = path;
    }
  }
  return paths;
}

// The folders whose limits apply to a cgroup: its own and every ancestor up to the mount.
// Inside a container the listed path may not exist under the mount (the mount is already the
// container's own group); then the mount itself is what counts.
std::vector<std::filesystem::path> groupFolders(const std::filesystem::path& mount,
                                                const std::string& cgroupPath) {
  std::vector<std::filesystem::path> folders;
  std::filesystem::path relative = std::filesystem::path(cgroupPath).relative_path();
  while (true) {
    const auto folder = mount / relative;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) folders.push_back(folder);
    if (relative.empty()) break;
    relative = relative.parent_path();
  }
  return folders;
}

std::optional<double> cgroupLimit() {
  const CgroupPaths paths = ownCgroups();
  std::optional<double> limit;
  const auto tighten = [&](double value) {
    if (value > 0 && (!limit || value < *limit)) limit = value;
  };
  if (paths.unified) {
    for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
      for (const auto& folder : groupFolders(mount, *paths.unified)) {
        if (const auto text = readSmallFile(folder / "cpu.max")) {
          if (const auto value = cpuLimitFromCpuMax(*text)) tighten(*value);
        }
      }
    }
  }
  if (paths.cpu) {
    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      for (const auto& folder : groupFolders(mount, *paths.cpu)) {
        const auto quota = readSmallFile(folder / "cpu.cfs_quota_us");
        const auto period = readSmallFile(folder / "cpu.cfs_period_us");
        if (!quota || !period) continue;
        const auto quotaValue = parseInteger(*quota);
        const auto periodValue = parseInteger(*period);
        if (quotaValue && periodValue && *quotaValue > 0 && *periodValue > 0) {
          tighten(static_cast<double>(*quotaValue) / static_cast<double>(*periodValue));
        }
      }
    }
  }
  return limit;
}

}  // namespace

std::optional<double> cpuLimitFromCpuMax(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const auto space = text.find(' ');
  const std::string_view quota = text.substr(0, space);
  if (quota == "max") return std::nullopt;
  const auto quotaValue = parseInteger(quota);
  // The period may be left out; the kernel's default is 100000 µs.
  const auto periodValue =
      space == std::string_view::npos ? std::optional<long long>(100000)
                                      : parseInteger(text.substr(space + 1));
  if (!quotaValue || !periodValue || *quotaValue <= 0 || *periodValue <= 0) return std::nullopt;
  return static_cast<double>(*quotaValue) / static_cast<double>(*periodValue);
}

int activeProcessorCount() {
  int count = affinityCount();
  if (const auto limit = cgroupLimit()) {
    count = std::min(count, static_cast<int>(std::ceil(*limit)));
  }
  return std::max(count, 1);
}

}  // namespace tonaldock
