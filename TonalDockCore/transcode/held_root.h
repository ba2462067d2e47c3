#pragma once

#include <filesystem>
#include <memory>

namespace tonaldock::media {

// A folder outputs are written below, held open from the start of a batch. Checking that a
// destination's path lies below it is not enough on a share others write to: a folder on the
// way can be swapped for a link between the check and the write. Folders below a held root are
// therefore opened from its descriptor one level after another, never through a link and never
// back out through "..", and files are made and renamed relative to the folder so opened.
class HeldRoot {
 public:
  // `root` (absolute, an existing folder) opened; null with errno set when it is none.
  // `alias`: the same folder as the destinations name it, where that differs (through a link
  // above the root, say).
  static std::shared_ptr<const HeldRoot> open(const std::filesystem::path& root,
                                              const std::filesystem::path& alias = {});
  ~HeldRoot();
  HeldRoot(const HeldRoot&) = delete;
  HeldRoot& operator=(const HeldRoot&) = delete;

  const std::filesystem::path& path() const { return root_; }

  // The folder `file` lies in, opened for reading (O_DIRECTORY, close-on-exec). -1 with errno
  // set when it is not below the root as written, or when a link or a missing folder stands
  // on the way (ELOOP, EXDEV, ENOENT, ENOTDIR…). The caller closes it.
  int openFolderOf(const std::filesystem::path& file) const;

  // Makes the missing folders of `folder` (below the root) the same way. 0 or an errno value.
  int makeFolders(const std::filesystem::path& folder) const;

 private:
  HeldRoot(std::filesystem::path root, std::filesystem::path alias, int fd)
      : root_(std::move(root)), alias_(std::move(alias)), fd_(fd) {}
  // `folder` relative to the root without "." or "..", or empty with errno set.
  std::filesystem::path below(const std::filesystem::path& folder) const;

  std::filesystem::path root_;
  std::filesystem::path alias_;
  int fd_;
};

}  // namespace tonaldock::media
