#pragma once

#include <array>
#include <cstddef>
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
    unsupportedCurveSize,        // payload: size (of the 1D table)
    missingSize,                 // no payload
    nonDefaultDomain,            // no payload (a domain whose minimum is not below its maximum)
    tooLarge,                    // payload: url, size (bytes)
  };

  static CubeLUTError unreadable(std::filesystem::path url);
  static CubeLUTError unsupportedSize(long long size);
  static CubeLUTError unexpectedEntryCount(long long expected, long long found);
  static CubeLUTError malformedLine(long long line, std::string content);
  static CubeLUTError unsupportedCurveSize(long long size);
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

// Grid sizes the reader accepts.
inline constexpr int kCubeLUTMinSize = 2;
inline constexpr int kCubeLUTMaxSize = 129;
inline constexpr int kCubeLUTMaxCurveSize = 65536;

// The largest ".cube" file read. A 129³ table written with 17 significant digits per number
// (about 66 bytes a row, CR LF included) is about 142 MB; anything far beyond that is not a LUT
// this reader could accept, and is refused before it is read.
inline constexpr std::uintmax_t kCubeLUTFileSizeLimit = std::uintmax_t{160} << 20;

// The most of a file's start that CubeLUTHeader::peek reads: room for a long header of
// comments; every keyword line must stand within it.
inline constexpr std::size_t kCubeLUTHeaderLimit = 8192;

// The input range of one table, per channel: `min` lands on the first grid point, `max` on the
// last, values outside take the edge. The reader only accepts min < max (both finite).
struct LUTDomain {
  std::array<float, 3> min{0, 0, 0};
  std::array<float, 3> max{1, 1, 1};
  bool isUnit() const;  // 0…1 on all three channels
  bool operator==(const LUTDomain&) const = default;
};

// A parsed look-up table: a 3D table, a 1D table (three curves), or both, the 1D table then
// shaping the input of the 3D one. Immutable once read.
struct CubeLUT {
  std::optional<std::string> title;
  int size = 0;  // edge length of the 3D table; 0 when the file holds only a 1D table
  std::optional<std::filesystem::path> sourceURL;
  // size³ entries of R, G, B, A as 32-bit floats, red running fastest:
  // entry index = r + size·g + size²·b. The file's own values (a NaN reads as 0, ±infinity as
  // the largest finite float), A always 1.
  std::vector<float> cubeData;
  LUTDomain domain;
  // The 1D table: curveSize entries of R, G, B (0 when there is none), the same value rules.
  int curveSize = 0;
  std::vector<float> curveData;
  LUTDomain curveDomain;

  // What the table is, for lists and messages: "33³", "1D 4096", "1D 4096 + 33³".
  std::string kind() const;

  // Reads the whole file as UTF-8; a file over kCubeLUTFileSizeLimit is `tooLarge`, anything
  // but a regular file and any read or decoding failure `unreadable`.
  static CubeLUT load(const std::filesystem::path& url);
  static CubeLUT parse(std::string_view text,
                       std::optional<std::filesystem::path> sourceURL = std::nullopt);
  static CubeLUT identity(int size);

  // title when present (even empty), else the file name without extension, else "LUT".
  std::string displayName() const;

  // Equal when all fields are, the tables compared by their bytes.
  bool operator==(const CubeLUT& other) const;
};

// What a ".cube" file says it holds, from its header alone: the keyword lines before the first
// data row. Enough to name the table in a list of thousands without reading the tables.
struct CubeLUTHeader {
  int size = 0;       // LUT_3D_SIZE; 0 when the header gives none
  int curveSize = 0;  // LUT_1D_SIZE; 0 when the header gives none

  // The same form as CubeLUT::kind(): "33³", "1D 4096", "1D 4096 + 33³".
  std::string kind() const;

  // The header of `text`, the start of a file (without a byte order mark); `whole` when it is
  // all of the file, else its last line may be cut off and is not read. The keyword lines are
  // read as CubeLUT::parse reads them, up to the first data row. nullopt when no size stands
  // before that row, when a keyword line up to there would be refused, or when the text is
  // not whole and ends before the first data row. A size line after the first data row is not
  // seen (the files of Resolve, Nuke and OCIO write theirs at the top).
  static std::optional<CubeLUTHeader> parse(std::string_view text, bool whole);

  // The header of the file, reading at most its first kCubeLUTHeaderLimit bytes. nullopt also
  // where CubeLUT::load would refuse the file for what it is (not a regular file, unreadable,
  // over kCubeLUTFileSizeLimit) or for the part read (not UTF-8). Never throws for the file.
  static std::optional<CubeLUTHeader> peek(const std::filesystem::path& url);

  bool operator==(const CubeLUTHeader&) const = default;
};

}  // namespace tonaldock
