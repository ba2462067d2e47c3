#include "TonalDockCore/image/running_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TonalDockCore/image/font_face.h"
#include "TonalDockCore/image/image_node.h"

namespace tonaldock::image {

// One glyph's coverage and its rim, both padded by the rim's width on every side, rows from
// the top.
struct RunningText::Glyph {
  int width = 0, rows = 0;  // of the padded tiles
  int left = 0, top = 0;    // of the unpadded bitmap, from the pen position and the baseline
  long advance = 0;         // 26.6
  std::vector<float> coverage;
  std::vector<float> rim;
};

namespace {

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

struct PlacedGlyph {
  std::shared_ptr<const RunningText::Glyph> glyph;
  long x;    // the padded tile's left column in the box
  long top;  // the padded tile's top row in the box
};

// The text's box, origin (0, 0): per pixel, the glyphs' coverage is summed (at most 1) and
// their rims are merged by their maximum, as when the whole text is drawn at once.
class GlyphRunNode final : public ImageNode {
 public:
  GlyphRunNode(std::vector<PlacedGlyph> glyphs, int width, int height)
      : ImageNode({0, 0, static_cast<double>(width), static_cast<double>(height)}),
        glyphs_(std::move(glyphs)),
        height_(height) {}

  void compute(EvalContext& context, int y, int x0, int n, const Planes& out) const override {
    const SegmentSpan span = inside(y, x0, n);
    fillZero(out, 0, span.from);
    fillZero(out, span.to, n);
    if (span.empty()) return;
    ScratchPlanes scratch(context);
    float* coverage = scratch->c[0];
    float* rim = scratch->c[1];
    std::fill(coverage + span.from, coverage + span.to, 0.0f);
    std::fill(rim + span.from, rim + span.to, 0.0f);
    const long row = height_ - 1 - y;  // from the top
    for (const PlacedGlyph& p : glyphs_) {
      const RunningText::Glyph& g = *p.glyph;
      const long r = row - p.top;
      if (r < 0 || r >= g.rows) continue;
      const long from = std::max<long>(x0 + span.from, p.x);
      const long to = std::min<long>(x0 + span.to, p.x + g.width);
      if (from >= to) continue;
      const size_t first = static_cast<size_t>(r) * g.width + static_cast<size_t>(from - p.x);
      const float* cover = g.coverage.data() + first;
      const float* ring = g.rim.data() + first;
      float* coverOut = coverage + (from - x0);
      float* ringOut = rim + (from - x0);
      for (long i = 0; i < to - from; ++i) {
        coverOut[i] = std::min(1.0f, coverOut[i] + cover[i]);
        ringOut[i] = std::max(ringOut[i], ring[i]);
      }
    }
    for (int i = span.from; i < span.to; ++i) {
      float pixel[4];
      writeCaptionPixel(coverage[i], rim[i], pixel);
      for (int c = 0; c < 4; ++c) out.c[c][i] = pixel[c];
    }
  }

 private:
  std::vector<PlacedGlyph> glyphs_;
  long height_;
};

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
    digitAdvance_ = std::max(digitAdvance_, glyph(c)->advance);
  }
}

RunningText::~RunningText() = default;

std::shared_ptr<const RunningText::Glyph> RunningText::glyph(char32_t codepoint) const {
  if (auto found = glyphs_.find(codepoint); found != glyphs_.end()) return found->second;
  auto made = std::make_shared<Glyph>();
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
  return glyphs_.emplace(codepoint, std::move(made)).first->second;
}

Image RunningText::render(const std::string& utf8) const {
  if (!font_) return {};
  const std::vector<char32_t> codepoints = decodeUTF8(utf8);
  if (codepoints.empty()) return {};

  std::vector<PlacedGlyph> placed;
  placed.reserve(codepoints.size());
  long pen = 0;  // 26.6
  long right = 0;
  {
    std::lock_guard lock(mutex_);
    for (char32_t c : codepoints) {
      std::shared_ptr<const Glyph> g = glyph(c);
      // A digit sits in the middle of the common digit cell.
      const long advance = isDigit(c) && digitAdvance_ > 0 ? digitAdvance_ : g->advance;
      const long shift = advance - g->advance;
      pen += advance;
      if (g->coverage.empty()) continue;
      const long x = ((pen - advance + shift / 2 + 32) >> 6) + g->left;  // padding cancels out
      right = std::max(right, x + g->width);
      const long top = above_ - g->top;
      placed.push_back({std::move(g), x, top});
    }
  }
  const long width = std::max(((pen + 63) >> 6) + 2 * kRim, right);
  const int height = above_ - below_ + 2 * kRim;
  if (width <= 0 || width > 1 << 15 || height <= 0 || height > 1 << 15) return {};
  auto node = std::make_shared<GlyphRunNode>(std::move(placed), static_cast<int>(width), height);
  const Rect extent = node->extent();
  return Image(std::move(node), extent);
}

}  // namespace tonaldock::image
