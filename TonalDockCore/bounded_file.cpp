#include "TonalDockCore/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "TonalDockCore/localization.h"
#include "TonalDockCore/system_error_text.h"
#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock {
namespace fs = std::filesystem;

namespace {

fs::file_type typeOf(mode_t mode) {
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  return fs::file_type::unknown;
}

std::string megabytes(std::uintmax_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FileReadError::FileReadError(Kind kind, fs::path file, std::string reason)
    : kind_(kind),
      file_(std::move(file)),
      reason_(std::move(reason)),
      message_(fillIn(localized("Die Datei %1 kann nicht gelesen werden. %2"),
                      {file_.string(), reason_})) {}

FileReadError FileReadError::unreadable(fs::path file, int errnoValue) {
  return FileReadError(Kind::unreadable, std::move(file), describeSystemError(errnoValue));
}

FileReadError FileReadError::notRegular(fs::path file, fs::file_type type) {
  return FileReadError(Kind::notRegular, std::move(file),
                       localized("Es ist ") + describeNonFile(type) + ".");
}

FileReadError FileReadError::tooLarge(fs::path file, std::uintmax_t size, std::uintmax_t limit) {
  FileReadError e(Kind::tooLarge, std::move(file),
                  // Said of "Die Datei" outright: callers put the reason after sentences of
                  // their own, about a watermark or a plan.
                  fillIn(localized("Die Datei ist mit %1 zu groß; erlaubt sind höchstens %2."),
                         {megabytes(size), megabytes(limit)}));
  e.size_ = size;
  return e;
}

namespace {

// Opens a regular file of at most `limit` bytes for reading; `opened` is its status then.
Descriptor openRegular(const fs::path& file, std::uintmax_t limit, struct stat& opened) {
  // Looked at before opening: opening a device can have effects of its own.
  struct stat before {};
  if (::stat(file.c_str(), &before) != 0) throw FileReadError::unreadable(file, errno);
  if (!S_ISREG(before.st_mode)) throw FileReadError::notRegular(file, typeOf(before.st_mode));
  if (static_cast<std::uintmax_t>(before.st_size) > limit) {
    throw FileReadError::tooLarge(file, static_cast<std::uintmax_t>(before.st_size), limit);
  }
  // Non-blocking, so that a file swapped for a FIFO in between cannot stall the open.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) throw FileReadError::unreadable(file, errno);
  if (::fstat(fd.get(), &opened) != 0) throw FileReadError::unreadable(file, errno);
  if (!S_ISREG(opened.st_mode)) throw FileReadError::notRegular(file, typeOf(opened.st_mode));
  if (static_cast<std::uintmax_t>(opened.st_size) > limit) {
    throw FileReadError::tooLarge(file, static_cast<std::uintmax_t>(opened.st_size), limit);
  }
  return fd;
}

}  // namespace

FileStart readRegularFileStart(const fs::path& file, std::size_t count, std::uintmax_t limit) {
  struct stat opened {};
  const Descriptor fd = openRegular(file, limit, opened);
  FileStart start;
  // One byte more than asked for tells whether the file goes on.
  start.bytes.resize(count + 1);
  std::size_t filled = 0;
  while (filled < start.bytes.size()) {
    const ssize_t n = ::read(fd.get(), start.bytes.data() + filled, start.bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileReadError::unreadable(file, errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  start.whole = filled <= count;
  start.bytes.resize(std::min(filled, count));
  return start;
}

std::string readRegularFile(const fs::path& file, std::uintmax_t limit) {
  struct stat opened {};
  const Descriptor fd = openRegular(file, limit, opened);

  std::string bytes;
  bytes.resize(static_cast<std::size_t>(
      std::min<std::uintmax_t>(static_cast<std::uintmax_t>(opened.st_size), limit) + 1));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // Grown since fstat: keep reading, but never past one byte over the limit.
      if (bytes.size() > limit) {
        throw FileReadError::tooLarge(file, static_cast<std::uintmax_t>(bytes.size()), limit);
      }
      bytes.resize(static_cast<std::size_t>(
          std::min<std::uintmax_t>(bytes.size() + (std::uintmax_t{1} << 20), limit + 1)));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileReadError::unreadable(file, errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) throw FileReadError::tooLarge(file, filled, limit);
  bytes.resize(filled);
  return bytes;
}

}  // namespace tonaldock
