#include "TonalDockCore/batch/destination_root.h"

#include <algorithm>
#include <system_error>

namespace tonaldock {

namespace fs = std::filesystem;

std::optional<DestinationRoot> DestinationRoot::of(const fs::path& folder) {
  std::error_code error;
  if (folder.empty()) return std::nullopt;
  // A folder still to be made is made by the batch, as --dest of render is.
  const auto status = fs::status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status)) return std::nullopt;
  const fs::path absolute = fs::absolute(folder, error);
  if (error) return std::nullopt;
  fs::path root = fs::weakly_canonical(absolute, error);
  if (error || !root.is_absolute()) return std::nullopt;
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
