#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "TonalDockCore/image/image.h"

namespace tonaldock::image {

namespace {

// Readability on bright pictures: the white glyphs get a soft dark rim this wide, at this
// opacity. The rim lies inside the text image, whose origin stays its bottom-left corner.
constexpr int kRim = 2;
constexpr float kRimOpacity = 0.55f;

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

struct FreeTypeSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeSession() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Renders the caption; null when the font or text cannot be rendered.
std::shared_ptr<const FloatRGBAImage> renderText(const std::string& utf8,
                                                 const std::string& fontName, int pixels) {
  const std::vector<char32_t> codepoints = decodeUTF8(utf8);
  if (codepoints.empty() || pixels <= 0) return nullptr;
  FontFile file;
  FreeTypeSession ft;
  {
    std::lock_guard lock(fontMutex());
    if (!resolveFont(fontName, file)) return nullptr;
  }
  if (FT_Init_FreeType(&ft.library) != 0) return nullptr;
  if (FT_New_Face(ft.library, file.path.c_str(), file.index, &ft.face) != 0) return nullptr;
  if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(pixels)) != 0) return nullptr;

  const long ascender = (ft.face->size->metrics.ascender + 63) >> 6;
  const long descender = -((-ft.face->size->metrics.descender + 63) >> 6);  // ≤ 0
  const bool kerning = FT_HAS_KERNING(ft.face);

  struct Placed {
    std::vector<std::uint8_t> coverage;
    int width, rows, pitch, left, top;
    long penX;  // 26.6
  };
  std::vector<Placed> glyphs;
  long pen = 0;
  FT_UInt previous = 0;
  long right = 0;
  for (char32_t cp : codepoints) {
    FT_UInt index = FT_Get_Char_Index(ft.face, cp);
    if (kerning && previous && index) {
      FT_Vector delta;
      if (FT_Get_Kerning(ft.face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
    }
    if (FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
    FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Placed placed{{}, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows),
                  bitmap.pitch, slot->bitmap_left, slot->bitmap_top, pen};
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer) {
      placed.coverage.resize(static_cast<size_t>(std::abs(bitmap.pitch)) * bitmap.rows);
      std::copy(bitmap.buffer, bitmap.buffer + placed.coverage.size(), placed.coverage.begin());
      right = std::max(right, ((pen + 32) >> 6) + slot->bitmap_left + placed.width);
      glyphs.push_back(std::move(placed));
    }
    pen += slot->advance.x;
    previous = index;
  }
  const long textWidth = std::max((pen + 63) >> 6, right);
  if (textWidth <= 0) return nullptr;
  const int width = static_cast<int>(textWidth) + 2 * kRim;
  // Accents on capitals (Ä, É) may reach above the font's ascender, and some glyphs below its
  // descender; the box grows to hold them instead of cutting them off.
  long above = ascender;
  long below = descender;
  for (const Placed& g : glyphs) {
    above = std::max(above, static_cast<long>(g.top));
    below = std::min(below, static_cast<long>(g.top) - g.rows);
  }
  const int height = static_cast<int>(above - below) + 2 * kRim;
  if (width > 1 << 15 || height > 1 << 15) return nullptr;

  // Glyph coverage, rows from the top; the baseline lies `above` rows below the box's top.
  std::vector<float> coverage(static_cast<size_t>(width) * height, 0.0f);
  for (const Placed& g : glyphs) {
    const long originX = kRim + ((g.penX + 32) >> 6) + g.left;
    const long originY = kRim + above - g.top;
    for (int r = 0; r < g.rows; ++r) {
      const long y = originY + r;
      if (y < 0 || y >= height) continue;
      const std::uint8_t* src = g.coverage.data() + static_cast<size_t>(r) * std::abs(g.pitch);
      for (int c = 0; c < g.width; ++c) {
        const long x = originX + c;
        if (x < 0 || x >= width) continue;
        float& dst = coverage[static_cast<size_t>(y) * width + x];
        dst = std::min(1.0f, dst + src[c] / 255.0f);
      }
    }
  }

  auto image = std::make_shared<FloatRGBAImage>();
  image->width = width;
  image->height = height;
  image->pixels.assign(static_cast<size_t>(width) * height * 4, 0.0f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float rim = 0.0f;
      for (int dy = -kRim; dy <= kRim; ++dy) {
        for (int dx = -kRim; dx <= kRim; ++dx) {
          if (dx * dx + dy * dy > kRim * kRim + 1) continue;
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
          rim = std::max(rim, coverage[static_cast<size_t>(sy) * width + sx]);
        }
      }
      const float glyph = coverage[static_cast<size_t>(y) * width + x];
      // White glyph over a translucent black rim, premultiplied.
      const float alpha = glyph + (1.0f - glyph) * kRimOpacity * rim;
      float* px = &image->pixels[(static_cast<size_t>(y) * width + x) * 4];
      px[0] = px[1] = px[2] = glyph;
      px[3] = alpha;
    }
  }
  return image;
}

// A caption is the same on every frame of a clip: keep the last few renderings.
class TextCache {
 public:
  std::shared_ptr<const FloatRGBAImage> get(const std::string& text, const std::string& font,
                                            int pixels) {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry.text == text && entry.font == font && entry.pixels == pixels) return entry.image;
    }
    return nullptr;
  }
  void put(const std::string& text, const std::string& font, int pixels,
           std::shared_ptr<const FloatRGBAImage> image) {
    std::lock_guard lock(mutex_);
    entries_.push_front({text, font, pixels, std::move(image)});
    if (entries_.size() > 8) entries_.pop_back();
  }

 private:
  struct Entry {
    std::string text, font;
    int pixels;
    std::shared_ptr<const FloatRGBAImage> image;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

TextCache& textCache() {
  static TextCache cache;
  return cache;
}

}  // namespace

Image Image::text(const std::string& utf8, const std::string& fontName, double sizePixels,
                  double scaleFactor) {
  const double size = sizePixels * scaleFactor;
  if (utf8.empty() || !(size >= 1.0) || size > 2048.0) return {};
  const int pixels = static_cast<int>(std::lround(size));
  auto image = textCache().get(utf8, fontName, pixels);
  if (!image) {
    image = renderText(utf8, fontName, pixels);
    if (!image) return {};
    textCache().put(utf8, fontName, pixels, image);
  }
  return fromFloatRGBA(std::move(image));
}

}  // namespace tonaldock::image
