// Reader for ".cube" look-up tables: a 3D table, a 1D table, or a 1D shaper followed by a 3D
// table.
//
// The format as this reader accepts it:
// - UTF-8 text. Lines end at any one of LF, CR, VT, FF, U+0085, U+2028, U+2029; CR LF is two
//   separators with an empty line between them, and that empty line is counted in the line
//   numbers of messages.
// - A line is trimmed of horizontal white space (tab and the Unicode space separators). Empty
//   lines and lines starting with "#" are skipped.
// - Tokens are separated by runs of spaces and tabs only. The first token, upper-cased, picks
//   the kind of line: TITLE, LUT_1D_SIZE, LUT_3D_SIZE, DOMAIN_MIN, DOMAIN_MAX,
//   LUT_1D_INPUT_RANGE, LUT_3D_INPUT_RANGE. Any other line whose first token is a number is a
//   data line of at least three numbers (the rest of the line is ignored); lines starting with
//   anything else are passed over silently.
// - Data lines fill the 1D table first, then the 3D table, wherever the size lines stand.
// - The input ranges go to their own table; DOMAIN_MIN/DOMAIN_MAX go to the one table the file
//   holds, to the 3D table when it holds both, and win over an input range given for it. A
//   range given for a table the file does not hold is passed over.
// - Numbers follow strtof in the C locale and must be converted as a whole token.
// - After the last line: no size, then a domain whose minimum is not below its maximum, then a
//   wrong entry count.
//
// CubeLUTHeader reads the same lines with the same code (Lines, readKeywordLine), but only up
// to the first data line and from the first kCubeLUTHeaderLimit bytes of a file.

#include "TonalDockCore/image/cube_lut.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "TonalDockCore/bounded_file.h"
#include "TonalDockCore/localization.h"

namespace tonaldock {

namespace {

// ---- Lines and white space -------------------------------------------------------------------

// Length of the newline sequence at p (0 when there is none). U+0085 is C2 85, U+2028/U+2029
// are E2 80 A8 / E2 80 A9.
inline size_t newlineLength(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  if (c >= 0x0A && c <= 0x0D) return 1;
  if (c == 0xC2) return (end - p >= 2 && p[1] == 0x85) ? 2 : 0;
  if (c == 0xE2) return (end - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) ? 3 : 0;
  return 0;
}

// Bytes that can start a newline sequence; everything else is skipped with one table lookup.
constexpr std::array<bool, 256> kNewlineLead = [] {
  std::array<bool, 256> t{};
  for (int c = 0x0A; c <= 0x0D; ++c) t[static_cast<size_t>(c)] = true;
  t[0xC2] = true;
  t[0xE2] = true;
  return t;
}();

// Length of the horizontal space (tab or Unicode category Zs) starting at p, 0 if none.
inline size_t leadingSpaceLength(const unsigned char* p, const unsigned char* end) {
  const ptrdiff_t left = end - p;
  switch (p[0]) {
    case 0x20:
    case 0x09:
      return 1;
    case 0xC2:  // U+00A0
      return (left >= 2 && p[1] == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
      return (left >= 3 && p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;
    case 0xE2:  // U+2000…U+200A, U+202F, U+205F
      if (left < 3) return 0;
      if (p[1] == 0x80 && (p[2] <= 0x8A || p[2] == 0xAF) && p[2] >= 0x80) return 3;
      if (p[1] == 0x81 && p[2] == 0x9F) return 3;
      return 0;
    case 0xE3:  // U+3000
      return (left >= 3 && p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;
    default:
      return 0;
  }
}

// Length of the horizontal space that ends just before `end`, 0 if none.
inline size_t trailingSpaceLength(const unsigned char* begin, const unsigned char* end) {
  const ptrdiff_t left = end - begin;
  if (left >= 1 && (end[-1] == 0x20 || end[-1] == 0x09)) return 1;
  if (left >= 2 && leadingSpaceLength(end - 2, end) == 2) return 2;
  if (left >= 3 && leadingSpaceLength(end - 3, end) == 3) return 3;
  return 0;
}

std::string_view trimHorizontal(std::string_view s) {
  auto* b = reinterpret_cast<const unsigned char*>(s.data());
  auto* e = b + s.size();
  while (b < e) {
    size_t n = leadingSpaceLength(b, e);
    if (n == 0) break;
    b += n;
  }
  while (e > b) {
    size_t n = trailingSpaceLength(b, e);
    if (n == 0) break;
    e -= n;
  }
  return {reinterpret_cast<const char*>(b), static_cast<size_t>(e - b)};
}

// ---- Tokens ----------------------------------------------------------------------------------

// The first few tokens of a line; only spaces and tabs separate them.
struct Tokens {
  static constexpr size_t kKept = 4;
  std::array<std::string_view, kKept> token{};
  size_t count = 0;  // counts every token, also those beyond kKept
};

Tokens tokenize(std::string_view line) {
  Tokens t;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == n) break;
    size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    if (t.count < Tokens::kKept) t.token[t.count] = line.substr(start, i - start);
    ++t.count;
    // Callers never look past the fourth token; counting one more is enough to know "more".
    if (t.count > Tokens::kKept) break;
  }
  return t;
}

// True when `token`, upper-cased, is the ASCII keyword. Besides a–z, the only characters
// whose upper case falls into the keywords' letters are "ı" (I) and "ſ" (S).
bool isKeyword(std::string_view token, std::string_view keyword) {
  size_t i = 0;
  for (char k : keyword) {
    if (i >= token.size()) return false;
    auto c = static_cast<unsigned char>(token[i]);
    if (c < 0x80) {
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      if (c != static_cast<unsigned char>(k)) return false;
      ++i;
      continue;
    }
    if (i + 1 < token.size()) {
      auto d = static_cast<unsigned char>(token[i + 1]);
      if ((k == 'I' && c == 0xC4 && d == 0xB1) || (k == 'S' && c == 0xC5 && d == 0xBF)) {
        i += 2;
        continue;
      }
    }
    return false;
  }
  return i == token.size();
}

// ---- Numbers ---------------------------------------------------------------------------------

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool strtofWhole(std::string_view token, float& out) {
  std::array<char, 128> small;
  std::string large;
  const char* text;
  if (token.size() < small.size()) {
    std::memcpy(small.data(), token.data(), token.size());
    small[token.size()] = '\0';
    text = small.data();
  } else {
    large.assign(token);
    text = large.c_str();
  }
  char* end = nullptr;
  errno = 0;
  float value = strtof_l(text, &end, cLocale());
  if (end != text + token.size()) return false;
  out = value;  // out-of-range values still convert (to ±inf or a tiny value), as strtof does
  return true;
}

// A token that strtof in the C locale converts completely. Plain decimal numbers take the
// faster std::from_chars, which rounds identically (both are correctly rounded); everything
// else (a leading "+", hex, inf, nan, values out of range) goes through strtof_l itself.
bool parseNumber(std::string_view token, float& out) {
  if (token.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(token[0]);
  // strtof would skip leading white space; a token that starts with it is not a number.
  if (first == ' ' || (first >= '\t' && first <= '\r')) return false;
  const bool plain = (first >= '0' && first <= '9') || first == '.' ||
                     (first == '-' && token.size() > 1 &&
                      ((token[1] >= '0' && token[1] <= '9') || token[1] == '.'));
  if (plain) {
    float value = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec == std::errc{} && ptr == token.data() + token.size()) {
      out = value;
      return true;
    }
  }
  return strtofWhole(token, out);
}

// Optional sign, ASCII digits only, within 64 bits.
bool parseInteger(std::string_view token, long long& out) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return false;
  unsigned long long magnitude = 0;
  const unsigned long long limit =
      negative ? static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1
               : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    auto digit = static_cast<unsigned long long>(c - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  out = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  return true;
}

// Table values are kept as written; only values no interpolation can use are replaced: NaN by
// 0, ±infinity (also numbers beyond the float range) by the largest finite float.
inline float tableValue(float v) {
  if (v != v) return 0.0f;
  constexpr float kLargest = std::numeric_limits<float>::max();
  return v > kLargest ? kLargest : (v < -kLargest ? -kLargest : v);
}

// A domain the interpolation can use: finite, minimum below maximum, and a finite width.
bool usableDomain(const LUTDomain& d) {
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(d.min[c]) || !std::isfinite(d.max[c]) || !(d.min[c] < d.max[c]) ||
        !std::isfinite(d.max[c] - d.min[c])) {
      return false;
    }
  }
  return true;
}

// ---- UTF-8 -----------------------------------------------------------------------------------

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view text) {
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  auto* end = p + text.size();
  while (p < end) {
    // Eight ASCII bytes at a time: most of a ".cube" file.
    while (end - p >= 8) {
      uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if (chunk & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (end - p < static_cast<ptrdiff_t>(length)) return false;
    if (p[1] < low || p[1] > high) return false;
    for (size_t i = 2; i < length; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += length;
  }
  return true;
}

// ---- Lines and keywords, shared by the reader and the header peek ----------------------------

// The lines of a text, one at a time: trimmed, with empty lines and comments passed over, and
// counted as the messages count them.
class Lines {
 public:
  explicit Lines(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  // Moves to the next line that has a token; false after the last line.
  bool next() {
    // An empty text still consists of one (empty) line, so the first call reads one.
    while (more_) {
      ++number_;
      auto* lineStart = p_;
      size_t separator = 0;
      while (p_ < end_) {
        if (kNewlineLead[*p_] && (separator = newlineLength(p_, end_)) != 0) break;
        ++p_;
      }
      std::string_view raw(reinterpret_cast<const char*>(lineStart),
                           static_cast<size_t>(p_ - lineStart));
      if (p_ < end_) {
        p_ += separator;
      } else {
        more_ = false;
      }
      line_ = trimHorizontal(raw);
      if (line_.empty() || line_[0] == '#') continue;
      tokens_ = tokenize(line_);
      if (tokens_.count > 0) return true;
    }
    return false;
  }

  std::string_view line() const { return line_; }
  const Tokens& tokens() const { return tokens_; }
  long long number() const { return number_; }
  CubeLUTError malformed() const {
    return CubeLUTError::malformedLine(number_, std::string(line_));
  }

 private:
  const unsigned char* p_;
  const unsigned char* const end_;
  bool more_ = true;
  long long number_ = 0;
  std::string_view line_;
  Tokens tokens_;
};

// What the keyword lines say, in the order they are read.
struct Keywords {
  std::optional<std::string> title;
  long long size = 0, curveSize = 0;
  LUTDomain domain, curveDomain;                             // from the input ranges
  std::optional<std::array<float, 3>> domainMin, domainMax;  // DOMAIN_MIN/DOMAIN_MAX lines
};

// Takes the current line into `k` when it is a keyword line (true); false for any other line.
// Throws CubeLUTError for a keyword line the reader refuses.
bool readKeywordLine(const Lines& lines, Keywords& k) {
  const Tokens& t = lines.tokens();
  const std::string_view keyword = t.token[0];
  auto readSize = [&] {
    long long value = 0;
    if (t.count < 2 || !parseInteger(t.token[1], value)) throw lines.malformed();
    return value;
  };
  auto readRange = [&](LUTDomain& into) {
    float low = 0, high = 0;
    if (t.count < 3 || !parseNumber(t.token[1], low) || !parseNumber(t.token[2], high)) {
      throw lines.malformed();
    }
    into.min = {low, low, low};
    into.max = {high, high, high};
  };

  if (isKeyword(keyword, "TITLE")) {
    std::string_view rest = trimHorizontal(lines.line().substr(keyword.size()));
    while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
    k.title = std::string(rest);
  } else if (isKeyword(keyword, "LUT_1D_SIZE")) {
    const long long value = readSize();
    if (value < kCubeLUTMinSize || value > kCubeLUTMaxCurveSize) {
      throw CubeLUTError::unsupportedCurveSize(value);
    }
    k.curveSize = value;
  } else if (isKeyword(keyword, "LUT_3D_SIZE")) {
    const long long value = readSize();
    if (value < kCubeLUTMinSize || value > kCubeLUTMaxSize) {
      throw CubeLUTError::unsupportedSize(value);
    }
    k.size = value;
  } else if (isKeyword(keyword, "DOMAIN_MIN") || isKeyword(keyword, "DOMAIN_MAX")) {
    std::array<float, 3> values{};
    if (t.count < 4 || !parseNumber(t.token[1], values[0]) ||
        !parseNumber(t.token[2], values[1]) || !parseNumber(t.token[3], values[2])) {
      throw lines.malformed();
    }
    (isKeyword(keyword, "DOMAIN_MIN") ? k.domainMin : k.domainMax) = values;
  } else if (isKeyword(keyword, "LUT_1D_INPUT_RANGE")) {
    readRange(k.curveDomain);
  } else if (isKeyword(keyword, "LUT_3D_INPUT_RANGE")) {
    readRange(k.domain);
  } else {
    return false;
  }
  return true;
}

// The start of a text that was cut off somewhere, up to its last ASCII line separator (LF, VT,
// FF, CR); nullopt when it has none. No such byte stands inside a UTF-8 sequence, so the part
// kept is whole characters too.
std::optional<std::string_view> wholeLines(std::string_view text) {
  const size_t last = text.find_last_of("\n\v\f\r");
  if (last == std::string_view::npos) return std::nullopt;
  return text.substr(0, last + 1);
}

// The kind as lists show it: "33³", "1D 4096", "1D 4096 + 33³"; empty without either table.
std::string kindText(long long size, long long curveSize) {
  const std::string cube = size > 0 ? std::to_string(size) + "³" : std::string();
  if (curveSize == 0) return cube;
  const std::string curve = "1D " + std::to_string(curveSize);
  return cube.empty() ? curve : curve + " + " + cube;
}

}  // namespace

// ---- CubeLUTError ----------------------------------------------------------------------------

CubeLUTError CubeLUTError::unreadable(std::filesystem::path url) {
  CubeLUTError e(Kind::unreadable, fillIn(localized("Die Datei %1 konnte nicht gelesen werden."),
                                        {url.filename().string()}));
  e.url_ = std::move(url);
  return e;
}

namespace {
// A size message: %1 the size read, %2–%3 the sizes allowed.
std::string sizeMessage(const std::string& text, long long size, int largest) {
  return fillIn(text, {std::to_string(size), std::to_string(kCubeLUTMinSize),
                       std::to_string(largest)});
}
}  // namespace

CubeLUTError CubeLUTError::unsupportedSize(long long size) {
  CubeLUTError e(Kind::unsupportedSize,
                 sizeMessage(localized("LUT-Größe %1 wird nicht unterstützt (erlaubt: %2–%3)."),
                             size, kCubeLUTMaxSize));
  e.first_ = size;
  return e;
}

CubeLUTError CubeLUTError::unexpectedEntryCount(long long expected, long long found) {
  CubeLUTError e(Kind::unexpectedEntryCount,
                 fillIn(localized("LUT unvollständig: %1 Einträge erwartet, %2 gefunden."),
                      {std::to_string(expected), std::to_string(found)}));
  e.first_ = expected;
  e.second_ = found;
  return e;
}

CubeLUTError CubeLUTError::malformedLine(long long line, std::string content) {
  CubeLUTError e(Kind::malformedLine, fillIn(localized("Zeile %1 ist fehlerhaft: %2"),
                                           {std::to_string(line), content}));
  e.first_ = line;
  e.content_ = std::move(content);
  return e;
}

CubeLUTError CubeLUTError::unsupportedCurveSize(long long size) {
  CubeLUTError e(Kind::unsupportedCurveSize,
                 sizeMessage(
                     localized("1D-LUT-Größe %1 wird nicht unterstützt (erlaubt: %2–%3)."), size,
                     kCubeLUTMaxCurveSize));
  e.first_ = size;
  return e;
}

CubeLUTError CubeLUTError::missingSize() {
  return CubeLUTError(Kind::missingSize, localized("In der Datei fehlt die Angabe LUT_3D_SIZE."));
}

CubeLUTError CubeLUTError::nonDefaultDomain() {
  return CubeLUTError(Kind::nonDefaultDomain,
                      localized("LUTs mit abweichendem DOMAIN werden derzeit nicht unterstützt."));
}

CubeLUTError CubeLUTError::tooLarge(std::filesystem::path url, long long bytes) {
  CubeLUTError e(Kind::tooLarge,
                 fillIn(localized("Die Datei %1 ist mit %2 MB zu groß für eine LUT (höchstens %3 MB)."),
                        {url.filename().string(), std::to_string((bytes + (1 << 20) - 1) >> 20),
                         std::to_string(kCubeLUTFileSizeLimit >> 20)}));
  e.url_ = std::move(url);
  e.first_ = bytes;
  return e;
}

bool CubeLUTError::operator==(const CubeLUTError& other) const {
  return kind_ == other.kind_ && url_ == other.url_ && first_ == other.first_ &&
         second_ == other.second_ && content_ == other.content_;
}

// ---- CubeLUT ---------------------------------------------------------------------------------

CubeLUT CubeLUT::load(const std::filesystem::path& url) {
  std::string text;
  try {
    text = readRegularFile(url, kCubeLUTFileSizeLimit);
  } catch (const FileReadError& e) {
    if (e.kind() == FileReadError::Kind::tooLarge) {
      throw CubeLUTError::tooLarge(url, static_cast<long long>(e.size()));
    }
    throw CubeLUTError::unreadable(url);
  }
  if (!isValidUTF8(text)) throw CubeLUTError::unreadable(url);
  std::string_view view = text;
  // The byte order mark is an encoding mark, not text; the UTF-8 decoder drops it.
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return parse(view, url);
}

CubeLUT CubeLUT::parse(std::string_view text, std::optional<std::filesystem::path> sourceURL) {
  Keywords k;
  // RGBA quadruples of every data line in file order; the 1D rows are split off at the end.
  std::vector<float> entries;
  size_t entryCount = 0;

  for (Lines lines(text); lines.next();) {
    const Tokens& t = lines.tokens();
    const long long sizeBefore = k.size, curveSizeBefore = k.curveSize;
    if (readKeywordLine(lines, k)) {
      if (k.size != sizeBefore || k.curveSize != curveSizeBefore) {
        entries.reserve(static_cast<size_t>(k.curveSize + k.size * k.size * k.size) * 4);
      }
      continue;
    }
    float r = 0, g = 0, b = 0;
    if (!parseNumber(t.token[0], r)) continue;  // unknown keyword or not a number: passed over
    if (t.count < 3 || !parseNumber(t.token[1], g) || !parseNumber(t.token[2], b)) {
      throw lines.malformed();
    }
    entries.insert(entries.end(), {tableValue(r), tableValue(g), tableValue(b), 1.0f});
    ++entryCount;
  }

  const long long size = k.size, curveSize = k.curveSize;
  LUTDomain& domain = k.domain;
  LUTDomain& curveDomain = k.curveDomain;
  if (size == 0 && curveSize == 0) throw CubeLUTError::missingSize();
  LUTDomain& explicitTarget = size > 0 ? domain : curveDomain;
  if (k.domainMin) explicitTarget.min = *k.domainMin;
  if (k.domainMax) explicitTarget.max = *k.domainMax;
  if ((size > 0 && !usableDomain(domain)) || (curveSize > 0 && !usableDomain(curveDomain))) {
    throw CubeLUTError::nonDefaultDomain();
  }
  const long long expected = curveSize + size * size * size;
  if (static_cast<long long>(entryCount) != expected) {
    throw CubeLUTError::unexpectedEntryCount(expected, static_cast<long long>(entryCount));
  }

  CubeLUT lut;
  lut.title = std::move(k.title);
  lut.size = static_cast<int>(size);
  lut.sourceURL = std::move(sourceURL);
  if (curveSize > 0) {
    lut.curveSize = static_cast<int>(curveSize);
    lut.curveDomain = curveDomain;
    lut.curveData.reserve(static_cast<size_t>(curveSize) * 3);
    for (size_t i = 0; i < static_cast<size_t>(curveSize); ++i) {
      lut.curveData.insert(lut.curveData.end(), &entries[4 * i], &entries[4 * i + 3]);
    }
    entries.erase(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(4 * curveSize));
  }
  if (size > 0) lut.domain = domain;
  lut.cubeData = std::move(entries);
  return lut;
}

CubeLUT CubeLUT::identity(int size) {
  CubeLUT lut;
  lut.title = "Identity";
  lut.size = size;
  if (size <= 0) return lut;  // nothing to generate; a negative count must not reach the vector
  const auto n = static_cast<size_t>(size);
  lut.cubeData.reserve(n * n * n * 4);
  const float last = static_cast<float>(size - 1);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      for (size_t k = 0; k < n; ++k) {
        lut.cubeData.insert(lut.cubeData.end(), {static_cast<float>(k) / last,
                                                 static_cast<float>(j) / last,
                                                 static_cast<float>(i) / last, 1.0f});
      }
    }
  }
  return lut;
}

std::string CubeLUT::displayName() const {
  if (title) return *title;
  if (sourceURL) {
    std::filesystem::path p = *sourceURL;
    if (!p.has_filename()) p = p.parent_path();  // ".../Looks/" names the folder
    if (!p.empty()) return p.stem().string();
  }
  return "LUT";
}

std::string CubeLUT::kind() const { return kindText(size, curveSize); }

// ---- CubeLUTHeader ---------------------------------------------------------------------------

std::string CubeLUTHeader::kind() const { return kindText(size, curveSize); }

std::optional<CubeLUTHeader> CubeLUTHeader::parse(std::string_view text, bool whole) {
  if (!whole) {
    // The last line may be cut off: only whole lines count.
    auto lines = wholeLines(text);
    if (!lines) return std::nullopt;
    text = *lines;
  }
  Keywords k;
  bool reachedData = false;
  try {
    for (Lines lines(text); lines.next();) {
      if (readKeywordLine(lines, k)) continue;
      float value = 0;
      if (parseNumber(lines.tokens().token[0], value)) {
        reachedData = true;
        break;
      }
    }
  } catch (const CubeLUTError&) {
    return std::nullopt;
  }
  // A header that goes on past what was read may still hold a size line.
  if (!reachedData && !whole) return std::nullopt;
  if (k.size == 0 && k.curveSize == 0) return std::nullopt;
  CubeLUTHeader header;
  header.size = static_cast<int>(k.size);
  header.curveSize = static_cast<int>(k.curveSize);
  return header;
}

std::optional<CubeLUTHeader> CubeLUTHeader::peek(const std::filesystem::path& url) {
  FileStart start;
  try {
    start = readRegularFileStart(url, kCubeLUTHeaderLimit, kCubeLUTFileSizeLimit);
  } catch (const FileReadError&) {
    return std::nullopt;
  }
  std::string_view view = start.bytes;
  if (!start.whole) {
    // Cut first, so that a character cut off at the end is not taken for broken UTF-8.
    auto lines = wholeLines(view);
    if (!lines) return std::nullopt;
    view = *lines;
  }
  if (!isValidUTF8(view)) return std::nullopt;
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return parse(view, start.whole);
}

bool LUTDomain::isUnit() const { return *this == LUTDomain{}; }

namespace {
bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}
}  // namespace

bool CubeLUT::operator==(const CubeLUT& other) const {
  return title == other.title && size == other.size && sourceURL == other.sourceURL &&
         sameBytes(cubeData, other.cubeData) && domain == other.domain &&
         curveSize == other.curveSize && sameBytes(curveData, other.curveData) &&
         curveDomain == other.curveDomain;
}

}  // namespace tonaldock
