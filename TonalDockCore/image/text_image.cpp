#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "TonalDockCore/image/font_face.h"
#include "TonalDockCore/image/image.h"

namespace tonaldock::image {

namespace {

// Renders the caption; null when the font or text cannot be rendered.
std::shared_ptr<const FloatRGBAImage> renderText(const std::string& utf8,
                                                 const std::string& fontName, int pixels) {
  const std::vector<char32_t> codepoints = decodeUTF8(utf8);
  if (codepoints.empty() || pixels <= 0) return nullptr;
  FreeTypeSession ft;
  if (!ft.open(fontName, pixels)) return nullptr;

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
      const float rim = rimAt(coverage.data(), width, height, x, y);
      const float glyph = coverage[static_cast<size_t>(y) * width + x];
      writeCaptionPixel(glyph, rim, &image->pixels[(static_cast<size_t>(y) * width + x) * 4]);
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
