/*
 * Gives a writer a locked file beside its destination, moves it into place on commit and clears
 * away abandoned ones. The constructor creates the file under a random name and locks it; commit()
 * renames it, and the destructor unlinks what was not committed. The sweep in removeLeftovers()
 * builds its prefixes with the same namePrefix() and tries the same lock, so a held lock marks a
 * file as in use. Creation and sweep can overlap, so both check after locking that the name still
 * leads to the locked file.
 */
#include "TonalDockCore/transcode/temp_output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <random>
#include <system_error>

extern "C" {
#include <libavutil/error.h>
}

#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock::media {

namespace {

// The sweep recognises files by this marker, alphabet and length; after a change to them,
// leftovers named the old way may no longer match.
constexpr std::string_view kMarker = ".sb-";
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 10;
constexpr std::size_t kNameMax = 255;  // bytes, on every file system we write to

std::string randomSuffix() {
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) suffix.push_back(kAlphabet[pick(device)]);
  return suffix;
}

bool isSuffix(std::string_view text) {
  return text.size() == kSuffixLength &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

// Inode numbers are unique only within one device, so both fields must agree.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `fd` is still what `name` in `folder` names: a cleaner may have removed the file
// between its creation and our lock.
bool stillNamed(int fd, int folder, const std::filesystem::path& name) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 &&
         ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named);
}

bool stillNamed(int fd, const std::filesystem::path& path) { return stillNamed(fd, AT_FDCWD, path); }

// Moves `from` to `to` in `folder` unless something is there. EEXIST when it is.
int moveWithoutReplacing(int folder, const std::filesystem::path& from,
                         const std::filesystem::path& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only errors meaning that the flag is unsupported go on to the fallback; others, EEXIST
  // included, are the answer.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // File systems without the flag (NFS among them): a hard link fails on an existing name.
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  // Nor hard links (FAT, exFAT): the closest there is.
  struct stat info {};
  if (::fstatat(folder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// The room is 255 - 4 - 10 = 241 bytes. If a two-byte character fills bytes 240 and 241 of a
// longer name, the cut moves back to 240 and drops it whole. Long names that differ only after the
// cut share a prefix, so a match alone does not prove which destination a file belongs to.
std::string TemporaryOutput::namePrefix(const std::string& destinationName) {
  std::string base = destinationName;
  const std::size_t room = kNameMax - kMarker.size() - kSuffixLength;
  if (base.size() > room) {
    // Cut at a character boundary, never inside a UTF-8 sequence.
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) --end;
    base.resize(end);
  }
  return base + std::string(kMarker);
}

TemporaryOutput::TemporaryOutput(std::filesystem::path destination, bool replaceExisting,
                                 std::shared_ptr<const HeldRoot> root)
    : destination_(std::move(destination)), replaceExisting_(replaceExisting) {
  // The header writes the default of folder_ as a bare -100; this ties it to the macro.
  static_assert(AT_FDCWD == -100);
  const std::string prefix = namePrefix(destination_.filename().string());
  // Left empty under a root, so that the names are bare and resolve against folder_. For
  // /out/clip.mp4 the temporary name then starts with "clip.mp4.sb-", otherwise with
  // "/out/clip.mp4.sb-".
  const std::filesystem::path folderPath = root ? std::filesystem::path() : destination_.parent_path();
  destinationName_ = folderPath / destination_.filename();
  if (root) {
    folder_ = root->openFolderOf(destination_);
    if (folder_ < 0) {
      folder_ = AT_FDCWD;
      throw RenderError::cannotCreateWriterOutsideRoot(destination_);
    }
  }
  for (int attempt = 0;; ++attempt) {
    tempName_ = folderPath / (prefix + randomSuffix());
    path_ = destination_.parent_path() / tempName_.filename();
    // Exclusive creation: never write into somebody else's file.
    const int fd = ::openat(folder_, tempName_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, folder_, tempName_)) {
      lock_ = fd;
      writePath_ = root ? std::filesystem::path("/proc/self/fd") / std::to_string(fd) : path_;
      registration_.emplace(path_);
      return;
    }
    // A file created but lost to a sweep counts as a name collision and gets a new name.
    // Collisions allow nine attempts (0 to 8); any other error ends the loop at once.
    const int error = fd >= 0 ? EEXIST : errno;
    if (fd >= 0) ::close(fd);
    if (error != EEXIST || attempt >= 8) {
      path_.clear();
      // The destructor does not run when the constructor throws, so the folder is closed here.
      // AT_FDCWD is negative and is skipped.
      if (folder_ >= 0) ::close(folder_);
      throw RenderError::cannotCreateWriter(AVERROR(error));
    }
  }
}

TemporaryOutput::~TemporaryOutput() {
  // Unlinked while the lock is still held, so no sweep can claim the file in between.
  if (!committed_ && !path_.empty()) ::unlinkat(folder_, tempName_.c_str(), 0);
  if (lock_ >= 0) ::close(lock_);
  registration_.reset();
  if (folder_ >= 0) {
    ::close(folder_);
  } else {
    // Runs after the lock is released, so it can also pick up this object's own file if the unlink
    // failed. It works by path, which a held root is meant to avoid.
    removeLeftovers(destination_);
  }
}

// Only the name moves: nothing is flushed or checked, so writing must be finished first. If this
// throws, committed_ stays false and the destructor removes the file.
void TemporaryOutput::commit() {
  const int error =
      replaceExisting_
          ? (::renameat(folder_, tempName_.c_str(), folder_, destinationName_.c_str()) == 0 ? 0
                                                                                           : errno)
          : moveWithoutReplacing(folder_, tempName_, destinationName_);
  if (error == EEXIST) throw RenderError::cannotCreateWriterOverExisting(destination_);
  if (error != 0) throw RenderError::writerFailed(AVERROR(error));
  committed_ = true;
  registration_.reset();
}

void TemporaryOutput::removeLeftovers(const std::filesystem::path& destination) {
  removeLeftovers(std::span(&destination, 1));
}

void TemporaryOutput::removeLeftovers(std::span<const std::filesystem::path> destinations) {
  // One listing per folder, however many destinations it holds.
  std::map<std::filesystem::path, std::set<std::string>> prefixesByFolder;
  for (const auto& destination : destinations) {
    std::filesystem::path folder = destination.parent_path();
    // A bare file name has an empty parent path, which cannot be listed.
    if (folder.empty()) folder = ".";
    prefixesByFolder[folder].insert(namePrefix(destination.filename().string()));
  }
  for (const auto& [folder, prefixes] : prefixesByFolder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
      const std::filesystem::path& path = it->path();
      const std::string name = path.filename().string();
      // The length test comes first because the subtractions below would wrap around on shorter
      // names. "clip.mp4.sb-a1b2c3d4e5" splits into the prefix "clip.mp4.sb-" and a valid suffix.
      if (name.size() <= kSuffixLength ||
          !isSuffix(std::string_view(name).substr(name.size() - kSuffixLength)) ||
          !prefixes.contains(name.substr(0, name.size() - kSuffixLength))) {
        continue;
      }
      // Read-write: on NFS the lock is a byte-range lock, which needs it.
      const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      // Symbolic links fail to open because of O_NOFOLLOW and stay, as do files that cannot be
      // opened for writing.
      if (fd < 0) continue;
      struct stat info {};
      // Taking the lock means its writer has gone.
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
          ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path)) {
        ::unlink(path.c_str());
      }
      ::close(fd);
    }
  }
}

}  // namespace tonaldock::media
