#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tonaldock {

// Why a ".cube" file was refused. One type for the whole reader: the case, its payload and
// the German message built in one place (message()).
class CubeLUTError : public std::exception {
 public:
  enum class Kind {
    unreadable,                  // payload: url
    unsupportedSize,             // payload: size
    unexpectedEntryCount,        // payload: expected, found
    malformedLine,               // payload: line, content
    oneDimensionalNotSupported,  // no payload
    missingSize,                 // no payload
    nonDefaultDomain,            // no payload
    tooLarge,                    // payload: url, size (bytes)
  };

  static CubeLUTError unreadable(std::filesystem::path url);
  static CubeLUTError unsupportedSize(long long size);
  static CubeLUTError unexpectedEntryCount(long long expected, long long found);
  static CubeLUTError malformedLine(long long line, std::string content);
  static CubeLUTError oneDimensionalNotSupported();
  static CubeLUTError missingSize();
  static CubeLUTError nonDefaultDomain();
  static CubeLUTError tooLarge(std::filesystem::path url, long long bytes);

  Kind kind() const { return kind_; }
  const std::filesystem::path& url() const { return url_; }
  long long size() const { return first_; }
  long long expected() const { return first_; }
  long long found() const { return second_; }
  long long line() const { return first_; }
  const std::string& content() const { return content_; }

  // The German message the user sees.
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const CubeLUTError& other) const;

 private:
  CubeLUTError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::filesystem::path url_;
  long long first_ = 0;
  long long second_ = 0;
  std::string content_;
  std::string message_;
};

// The largest ".cube" file read. A 64³ table written with 17 significant digits per number is
// about 16 MB; anything far beyond that is not a LUT this reader could accept, and is refused
// before it is read.
inline constexpr std::uintmax_t kCubeLUTFileSizeLimit = std::uintmax_t{32} << 20;

// A parsed 3D look-up table. Immutable once read.
struct CubeLUT {
  std::optional<std::string> title;
  int size = 0;
  std::optional<std::filesystem::path> sourceURL;
  // size³ entries of R, G, B, A as 32-bit floats, red running fastest:
  // entry index = r + size·g + size²·b. R, G, B clamped to 0…1, A always 1.
  std::vector<float> cubeData;

  // Reads the whole file as UTF-8; a file over kCubeLUTFileSizeLimit is `tooLarge`, anything
  // but a regular file and any read or decoding failure `unreadable`.
  static CubeLUT load(const std::filesystem::path& url);
  static CubeLUT parse(std::string_view text,
                       std::optional<std::filesystem::path> sourceURL = std::nullopt);
  static CubeLUT identity(int size);

  // title when present (even empty), else the file name without extension, else "LUT".
  std::string displayName() const;

  // Equal when title, size, sourceURL and the bytes of cubeData are equal.
  bool operator==(const CubeLUT& other) const;
};

}  // namespace tonaldock
