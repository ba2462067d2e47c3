#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

namespace tonaldock {

// Why a file given to us (a plan, a LUT, a shard's result) was not read. German message built
// in one place.
class FileReadError : public std::exception {
 public:
  enum class Kind { unreadable, notRegular, tooLarge };

  static FileReadError unreadable(std::filesystem::path file, int errnoValue);
  static FileReadError notRegular(std::filesystem::path file, std::filesystem::file_type type);
  static FileReadError tooLarge(std::filesystem::path file, std::uintmax_t size,
                                std::uintmax_t limit);

  Kind kind() const { return kind_; }
  const std::filesystem::path& file() const { return file_; }
  std::uintmax_t size() const { return size_; }  // tooLarge: the bytes found
  // Why, as German sentences without the file's name, for callers with messages of their own.
  const std::string& reason() const { return reason_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  FileReadError(Kind kind, std::filesystem::path file, std::string reason);
  Kind kind_;
  std::filesystem::path file_;
  std::uintmax_t size_ = 0;
  std::string reason_;
  std::string message_;
};

// The whole content of a regular file of at most `limit` bytes. Anything else — a folder, a
// FIFO, a device such as /dev/zero, a file larger than the limit (also a sparse one, or one
// that grows while it is read) — is refused before more than `limit` bytes are held, and
// without ever waiting on a writer. Throws FileReadError.
std::string readRegularFile(const std::filesystem::path& file, std::uintmax_t limit);

// The first bytes of a regular file of at most `limit` bytes: at most `count` of them, and
// whether that is all the file holds. Refuses what readRegularFile refuses, by the file's size
// as it stands when opened (nothing past `count` is read), and throws FileReadError as it does.
struct FileStart {
  std::string bytes;
  bool whole = false;
};
FileStart readRegularFileStart(const std::filesystem::path& file, std::size_t count,
                               std::uintmax_t limit);

}  // namespace tonaldock
