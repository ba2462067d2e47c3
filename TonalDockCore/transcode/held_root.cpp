#include "TonalDockCore/transcode/held_root.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tonaldock::media {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// "/a/b/" and "/a/./b" as "/a/b", so that paths compare by their parts.
std::filesystem::path normal(const std::filesystem::path& path) {
  std::filesystem::path result = path.lexically_normal();
  if (!result.has_filename() && result != result.root_path()) result = result.parent_path();
  return result;
}

// One step down: `name` in `folder`, itself a folder and no link (ELOOP for a link).
int openStep(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), kFolderFlags | O_NOFOLLOW);
  struct stat info {};
  if (fd < 0 && errno == ENOTDIR && ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode)) {
    errno = ELOOP;
  }
  return fd;
}

}  // namespace

std::shared_ptr<const HeldRoot> HeldRoot::open(const std::filesystem::path& root,
                                               const std::filesystem::path& alias) {
  if (!root.is_absolute() || (!alias.empty() && !alias.is_absolute())) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = ::open(root.c_str(), kFolderFlags);
  if (fd < 0) return nullptr;
  return std::shared_ptr<const HeldRoot>(
      new HeldRoot(normal(root), alias.empty() ? alias : normal(alias), fd));
}

HeldRoot::~HeldRoot() { ::close(fd_); }

std::filesystem::path HeldRoot::below(const std::filesystem::path& folder) const {
  bool inside = folder.is_absolute();
  for (const auto& part : folder) {
    if (part == "." || part == "..") inside = false;
  }
  std::filesystem::path relative = folder.lexically_relative(root_);
  if (!alias_.empty() && (relative.empty() || *relative.begin() == "..")) {
    relative = folder.lexically_relative(alias_);
  }
  if (relative.empty() || *relative.begin() == "..") inside = false;
  if (!inside) {
    errno = EXDEV;
    return {};
  }
  return relative;
}

int HeldRoot::openFolderOf(const std::filesystem::path& file) const {
  const std::filesystem::path relative = below(file.parent_path());
  if (relative.empty()) return -1;
  open_how how{};
  how.flags = kFolderFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = static_cast<int>(::syscall(SYS_openat2, fd_, relative.c_str(), &how, sizeof how));
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
  // Kernels before 5.6 (or a sandbox that forbids the call): the same walk by hand.
  int current = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  for (const auto& part : relative) {
    if (current < 0 || part == ".") continue;
    const int next = openStep(current, part.string());
    const int error = errno;
    ::close(current);
    errno = error;
    current = next;
  }
  return current;
}

int HeldRoot::makeFolders(const std::filesystem::path& folder) const {
  const std::filesystem::path relative = below(folder);
  if (relative.empty()) return errno;
  int current = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  for (const auto& part : relative) {
    if (current < 0) break;
    if (part == ".") continue;
    int next = openStep(current, part.string());
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(current, part.c_str(), 0777) == 0 || errno == EEXIST) {
        next = openStep(current, part.string());
      }
    }
    const int error = errno;
    ::close(current);
    errno = error;
    current = next;
  }
  if (current < 0) return errno;
  ::close(current);
  return 0;
}

}  // namespace tonaldock::media
