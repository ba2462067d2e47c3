#include "TonalDockCore/image/watermark_overlay.h"

#include <algorithm>
#include <cmath>

#include "TonalDockCore/image/render_context.h"

namespace tonaldock::image {

namespace {

// The em size a text is first drawn at to measure it; it is then drawn at the size that
// gives the asked width.
constexpr double kMeasureSize = 100.0;
constexpr const char* kWatermarkFont = "Helvetica";
constexpr double kMarginShare = 0.03;  // of the frame's shorter side

}  // namespace

WatermarkOverlay::WatermarkOverlay(Watermark settings,
                                   std::shared_ptr<const FloatRGBAImage> picture)
    : settings_(std::move(settings)), picture_(std::move(picture)) {}

double WatermarkOverlay::margin(const Rect& frame) {
  return std::round(kMarginShare * std::min(frame.width, frame.height));
}

std::shared_ptr<const FloatRGBAImage> WatermarkOverlay::prepared(int frameWidth) const {
  if (frameWidth == preparedWidth_) return prepared_;
  preparedWidth_ = frameWidth;
  prepared_.reset();
  const double targetWidth = std::round(std::clamp(settings_.width, 0.0f, 1.0f) * frameWidth);
  if (targetWidth < 1) return nullptr;

  Image source;
  if (settings_.kind == WatermarkKind::text) {
    const Image measured = Image::text(settings_.content, kWatermarkFont, kMeasureSize);
    if (measured.isEmpty()) return nullptr;
    const double size = kMeasureSize * targetWidth / measured.extent().width;
    source = Image::text(settings_.content, kWatermarkFont, size);
  } else if (picture_ && picture_->width > 0 && picture_->height > 0) {
    source = Image::fromFloatRGBA(picture_);
    const double scale = targetWidth / picture_->width;
    if (std::fabs(scale - 1.0) > 1e-9) source = source.lanczosScaled(scale);
  }
  if (source.isEmpty()) return nullptr;
  const float o = std::clamp(settings_.opacity, 0.0f, 1.0f);
  source = source.colorMatrix({o, 0, 0, 0}, {0, o, 0, 0}, {0, 0, o, 0}, {0, 0, 0, o}, {0, 0, 0, 0});
  const Rect extent = source.extent();
  const Rect whole{std::round(extent.x), std::round(extent.y), std::max(1.0, std::round(extent.width)),
                   std::max(1.0, std::round(extent.height))};
  // Computed once here, on this thread: every frame then only places the finished pixels.
  auto pixels = RenderContext::make(1)->renderFloatRGBA(source, whole);
  if (!pixels) return nullptr;
  // Lanczos rings slightly beyond 0…1; a premultiplied colour above its alpha would brighten
  // the picture under it.
  for (size_t i = 0; i + 3 < pixels->pixels.size(); i += 4) {
    float* px = &pixels->pixels[i];
    px[3] = std::clamp(px[3], 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c) px[c] = std::clamp(px[c], 0.0f, px[3]);
  }
  prepared_ = std::make_shared<const FloatRGBAImage>(std::move(*pixels));
  return prepared_;
}

Image WatermarkOverlay::apply(const Image& frame, const Rect& keepClear) const {
  const Rect f = frame.extent();
  std::shared_ptr<const FloatRGBAImage> mark;
  {
    std::lock_guard lock(mutex_);
    mark = prepared(static_cast<int>(std::lround(f.width)));
  }
  if (!mark) return frame;
  const double w = mark->width, h = mark->height, m = margin(f);
  double x = f.minX() + std::round((f.width - w) / 2);
  double y = f.minY() + std::round((f.height - h) / 2);
  switch (settings_.position) {
    case WatermarkPosition::centre:
      break;
    case WatermarkPosition::topLeft:
      x = f.minX() + m;
      y = f.maxY() - m - h;
      break;
    case WatermarkPosition::topRight:
      x = f.maxX() - m - w;
      y = f.maxY() - m - h;
      break;
    case WatermarkPosition::bottomLeft:
      x = f.minX() + m;
      y = f.minY() + m;
      break;
    case WatermarkPosition::bottomRight:
      x = f.maxX() - m - w;
      y = f.minY() + m;
      break;
  }
  // In the lower corners the caption's line runs along the bottom edge: a mark over it would
  // make both unreadable, so the mark moves up to sit one margin above the line.
  const bool atBottom = settings_.position == WatermarkPosition::bottomLeft ||
                        settings_.position == WatermarkPosition::bottomRight;
  if (atBottom && !keepClear.isEmpty() &&
      !Rect{x, y, w, h}.intersection(keepClear).isEmpty()) {
    y = std::round(keepClear.maxY() + m);
  }
  Image composed = Image::fromFloatRGBA(std::move(mark)).translated(x, y).compositedOver(frame);
  return composed.isEmpty() ? frame : composed;
}

}  // namespace tonaldock::image
