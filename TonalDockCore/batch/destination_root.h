#pragma once

#include <filesystem>
#include <optional>

namespace tonaldock {

// The folder a rendering machine lets a plan write into. It is chosen on that machine: the
// plan names its own destination folder, but a plan is a file anyone with access to the share
// can edit, so that field would only stop accidents.
class DestinationRoot {
 public:
  // `folder` (relative to the working folder) with the links of its existing part followed;
  // nothing when something other than a folder stands there. It need not exist yet.
  static std::optional<DestinationRoot> of(const std::filesystem::path& folder);

  // The folder with every link resolved.
  const std::filesystem::path& path() const { return root_; }

  // Whether `destination` is an absolute path without "." or ".." whose location, after
  // following every link of the folders leading to it, lies below the root, and which is not
  // itself a link. Folders still to be made count as what they will be: ordinary folders
  // there.
  bool contains(const std::filesystem::path& destination) const;

 private:
  explicit DestinationRoot(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path root_;
};

}  // namespace tonaldock
