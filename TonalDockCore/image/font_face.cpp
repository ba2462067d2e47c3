#include "TonalDockCore/image/font_face.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>

namespace tonaldock::image {

namespace {

std::mutex& fontMutex() {
  static std::mutex mutex;
  return mutex;
}

struct FontFile {
  std::string path;
  int index = 0;
};

// Must be called with fontMutex() held.
bool resolveFont(const std::string& name, FontFile& file) {
  if (!FcInit()) return false;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (!pattern) return false;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    file.path = reinterpret_cast<const char*>(path);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) file.index = index;
  }
  FcPatternDestroy(match);
  return ok;
}

}  // namespace

std::vector<char32_t> decodeUTF8(const std::string& text) {
  std::vector<char32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = length > 0 && i + length <= n;
    for (int k = 1; ok && k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Line breaks and other control characters are shown as spaces: a caption is one line.
    out.push_back(cp < 0x20 || cp == 0x7F ? U' ' : cp);
    i += static_cast<size_t>(length);
  }
  return out;
}

float rimAt(const float* coverage, int width, int height, int x, int y) {
  float rim = 0.0f;
  for (int dy = -kRim; dy <= kRim; ++dy) {
    for (int dx = -kRim; dx <= kRim; ++dx) {
      if (dx * dx + dy * dy > kRim * kRim + 1) continue;
      const int sx = x + dx, sy = y + dy;
      if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
      rim = std::max(rim, coverage[static_cast<size_t>(sy) * width + sx]);
    }
  }
  return rim;
}

FreeTypeSession::~FreeTypeSession() {
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

bool FreeTypeSession::open(const std::string& fontName, int pixels) {
  FontFile file;
  {
    std::lock_guard lock(fontMutex());
    if (!resolveFont(fontName, file)) return false;
  }
  if (FT_Init_FreeType(&library) != 0) return false;
  if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return false;
  return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0;
}

}  // namespace tonaldock::image
