#include "TonalDockCore/batch/destination_root.h"

#include <algorithm>
#include <system_error>

namespace tonaldock {

namespace fs = std::filesystem;

std::optional<DestinationRoot> DestinationRoot::of(const fs::path& folder) {
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error)) return std::nullopt;
  fs::path root = fs::canonical(folder, error);
  if (error) return std::nullopt;
  return DestinationRoot(std::move(root));
}

bool DestinationRoot::contains(const fs::path& destination) const {
  if (!destination.is_absolute() || !destination.has_filename()) return false;
  for (const auto& component : destination) {
    if (component == "." || component == "..") return false;
  }
  std::error_code error;
  // A link where an output goes, dangling or not, points somewhere this check cannot vouch for.
  if (fs::is_symlink(fs::symlink_status(destination, error))) return false;
  // The existing part with its links resolved, the rest (free of "." and "..") as written.
  const fs::path resolved = fs::weakly_canonical(destination, error);
  if (error) return false;
  auto r = resolved.begin();
  for (const auto& component : root_) {
    if (r == resolved.end() || *r != component) return false;
    ++r;
  }
  return r != resolved.end();
}

}  // namespace tonaldock
