#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tonaldock {

// Rewrites path prefixes for a machine that mounts the shared storage somewhere else:
// "/mnt/share=/Volumes/share" turns /mnt/share/a.mov into /Volumes/share/a.mov. Prefixes match
// whole path components only (/mnt/share does not match /mnt/shared), and the longest
// matching prefix wins.
class PathMap {
 public:
  // One "FROM=TO" text; nothing when there is no "=" or either side is empty.
  static std::optional<std::pair<std::filesystem::path, std::filesystem::path>> parseRule(
      std::string_view text);

  void add(std::filesystem::path from, std::filesystem::path to);
  std::filesystem::path apply(const std::filesystem::path& path) const;

 private:
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> rules_;
};

}  // namespace tonaldock
