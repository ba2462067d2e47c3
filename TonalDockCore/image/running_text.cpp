#include "TonalDockCore/image/running_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TonalDockCore/image/font_face.h"

namespace tonaldock::image {

// One glyph's coverage and its rim, both padded by the rim's width on every side.
struct RunningText::Glyph {
  int width = 0, rows = 0;  // of the padded tiles
  int left = 0, top = 0;    // of the unpadded bitmap, from the pen position and the baseline
  long advance = 0;         // 26.6
  std::vector<float> coverage;
  std::vector<float> rim;
};

namespace {

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

RunningText::RunningText(const std::string& fontName, int pixels)
    : font_(std::make_unique<FreeTypeSession>()) {
  if (pixels <= 0 || !font_->open(fontName, pixels)) {
    font_.reset();
    return;
  }
  const FT_Face face = font_->face;
  const FT_Size_Metrics& metrics = face->size->metrics;
  // The whole font's box, so that no accent or descender is cut off and every text of this
  // font gets the same height.
  const long yMax = FT_MulFix(face->bbox.yMax, metrics.y_scale);
  const long yMin = FT_MulFix(face->bbox.yMin, metrics.y_scale);
  above_ = static_cast<int>((std::max(metrics.ascender, yMax) + 63) >> 6);
  below_ = static_cast<int>(-((-std::min(metrics.descender, yMin) + 63) >> 6));
  std::lock_guard lock(mutex_);
  for (char32_t c = U'0'; c <= U'9'; ++c) {
    if (const Glyph* g = glyph(c)) digitAdvance_ = std::max(digitAdvance_, g->advance);
  }
}

RunningText::~RunningText() = default;

const RunningText::Glyph* RunningText::glyph(char32_t codepoint) const {
  if (auto found = glyphs_.find(codepoint); found != glyphs_.end()) return found->second.get();
  auto made = std::make_unique<Glyph>();
  const FT_Face face = font_->face;
  const FT_UInt index = FT_Get_Char_Index(face, codepoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    made->advance = slot->advance.x;
    made->left = slot->bitmap_left;
    made->top = slot->bitmap_top;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer) {
      const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
      made->width = w + 2 * kRim;
      made->rows = h + 2 * kRim;
      made->coverage.assign(static_cast<size_t>(made->width) * made->rows, 0.0f);
      for (int r = 0; r < h; ++r) {
        const std::uint8_t* src = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        float* dst = made->coverage.data() + static_cast<size_t>(r + kRim) * made->width + kRim;
        for (int c = 0; c < w; ++c) dst[c] = src[c] / 255.0f;
      }
      made->rim.resize(made->coverage.size());
      for (int y = 0; y < made->rows; ++y) {
        for (int x = 0; x < made->width; ++x) {
          made->rim[static_cast<size_t>(y) * made->width + x] =
              rimAt(made->coverage.data(), made->width, made->rows, x, y);
        }
      }
    }
  }
  return glyphs_.emplace(codepoint, std::move(made)).first->second.get();
}

Image RunningText::render(const std::string& utf8) const {
  if (!font_) return {};
  {
    std::lock_guard lock(mutex_);
    if (!lastImage_.isEmpty() && utf8 == lastText_) return lastImage_;
  }
  const std::vector<char32_t> codepoints = decodeUTF8(utf8);
  if (codepoints.empty()) return {};

  struct Placed {
    const Glyph* glyph;
    long x;  // the padded tile's left column in the box
  };
  std::vector<Placed> placed;
  placed.reserve(codepoints.size());
  long pen = 0;  // 26.6
  long right = 0;
  {
    std::lock_guard lock(mutex_);
    for (char32_t c : codepoints) {
      const Glyph* g = glyph(c);
      // A digit sits in the middle of the common digit cell.
      const long advance = isDigit(c) && digitAdvance_ > 0 ? digitAdvance_ : g->advance;
      const long shift = advance - g->advance;
      if (!g->coverage.empty()) {
        const long x = ((pen + shift / 2 + 32) >> 6) + g->left;  // kRim padding cancels out
        placed.push_back({g, x});
        right = std::max(right, x + g->width);
      }
      pen += advance;
    }
  }
  const long width = std::max(((pen + 63) >> 6) + 2 * kRim, right);
  const int height = above_ - below_ + 2 * kRim;
  if (width <= 0 || width > 1 << 15 || height <= 0 || height > 1 << 15) return {};

  const auto w = static_cast<size_t>(width);
  std::vector<float> coverage(w * height, 0.0f);
  std::vector<float> rim(w * height, 0.0f);
  for (const Placed& p : placed) {
    const Glyph& g = *p.glyph;
    const long top = above_ - g.top;  // the padded tile's top row in the box
    for (int r = 0; r < g.rows; ++r) {
      const long y = top + r;
      if (y < 0 || y >= height) continue;
      const float* cover = g.coverage.data() + static_cast<size_t>(r) * g.width;
      const float* ring = g.rim.data() + static_cast<size_t>(r) * g.width;
      float* dstCover = coverage.data() + static_cast<size_t>(y) * w;
      float* dstRing = rim.data() + static_cast<size_t>(y) * w;
      const long from = std::max(0L, -p.x), to = std::min<long>(g.width, width - p.x);
      for (long c = from; c < to; ++c) {
        dstCover[p.x + c] = std::min(1.0f, dstCover[p.x + c] + cover[c]);
        dstRing[p.x + c] = std::max(dstRing[p.x + c], ring[c]);
      }
    }
  }

  auto image = std::make_shared<FloatRGBAImage>();
  image->width = static_cast<int>(width);
  image->height = height;
  image->pixels.resize(w * height * 4);
  for (size_t i = 0; i < w * height; ++i) {
    writeCaptionPixel(coverage[i], rim[i], &image->pixels[i * 4]);
  }
  Image result = Image::fromFloatRGBA(std::move(image));
  std::lock_guard lock(mutex_);
  lastText_ = utf8;
  lastImage_ = result;
  return result;
}

}  // namespace tonaldock::image
