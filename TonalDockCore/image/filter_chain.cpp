#include "TonalDockCore/image/filter_chain.h"

#include <cmath>
#include <span>

#include "TonalDockCore/image/running_text.h"
#include "TonalDockCore/image/watermark_overlay.h"

namespace tonaldock {

using image::Image;
using image::Vec4;

namespace {

// Video range to full range: c·255/219 − 16/219, both factors rounded to 32-bit floats.
constexpr float kLevelsScale = 1.1643835f;
constexpr float kLevelsBias = -0.073059358f;

// Blends at or above this strength would not be visible; the LUT is then applied alone.
constexpr float kFullStrength = 0.999f;

constexpr float kNoiseScale = 2.0f / 255.0f;
constexpr float kNoiseBias = -1.0f / 255.0f;

constexpr const char* kCaptionFont = "Helvetica";

}  // namespace

FilterChain::FilterChain(const std::optional<CubeLUT>& lut, FilterSettings settings,
                         std::shared_ptr<const image::FloatRGBAImage> watermarkPicture)
    : settings_(std::move(settings)) {
  if (lut) {
    colorCube_ = image::ColorCube::make(*lut);
  }
  if (settings_.watermark) {
    watermark_ = std::make_unique<image::WatermarkOverlay>(*settings_.watermark,
                                                           std::move(watermarkPicture));
  }
}

FilterChain::~FilterChain() = default;

Image FilterChain::apply(const Image& input) const {
  static const std::string kNone;
  return apply(input, settings_.burnInText ? *settings_.burnInText : kNone);
}

Image FilterChain::apply(const Image& input, const std::string& caption,
                         double captionScale) const {
  std::lock_guard guard(lock_);
  const Image& x = input;

  Image current = x;
  if (settings_.levels == DataLevels::limited) {
    const float s = kLevelsScale, b = kLevelsBias;
    Image levels = x.colorMatrix({s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 1},
                                 {b, b, b, 0});
    if (!levels.isEmpty()) current = levels;
  }

  if (colorCube_) {
    Image graded = current.colorCube(colorCube_);
    if (!graded.isEmpty()) {
      // A NaN strength is not "less" and so applies the LUT fully.
      if (settings_.lutStrength < kFullStrength) {
        Image blended = graded.mix(x, settings_.lutStrength);
        current = blended.isEmpty() ? graded : blended;
      } else {
        current = graded;
      }
    }
  }

  if (settings_.dither) {
    const float k = kNoiseScale, b = kNoiseBias;
    Image noise = Image::randomNoise()
                      .cropped(current.extent())
                      .colorMatrix({k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, k, 0}, {0, 0, 0, 0},
                                   {b, b, b, 0});
    Image dithered = noise.addedOnto(current);
    if (!dithered.isEmpty()) current = dithered;
  }

  return overlaid(current, x, caption, captionScale);
}

Image FilterChain::applyOverlays(const Image& input) const {
  static const std::string kNone;
  return applyOverlays(input, settings_.burnInText ? *settings_.burnInText : kNone);
}

Image FilterChain::applyOverlays(const Image& input, const std::string& caption,
                                 double captionScale) const {
  std::lock_guard guard(lock_);
  return overlaid(input, input, caption, captionScale);
}

Image FilterChain::overlaid(Image current, const Image& x, const std::string& caption,
                            double captionScale) const {
  // The caption is laid out first: the watermark keeps clear of it.
  Image placed;
  if (!caption.empty()) {
    const image::Rect extent = current.extent();
    CaptionMetrics metrics = captionMetrics(settings_.captionSize, x.extent().height);
    if (settings_.captionSize == CaptionSize::standard && captionScale > 0 && captionScale < 1) {
      metrics.fontPixels = std::max(6.0, std::round(metrics.fontPixels * captionScale));
      metrics.inset = std::round(metrics.inset * captionScale);
    }
    Image text;
    if (settings_.burnInText && caption == *settings_.burnInText) {
      text = Image::text(caption, kCaptionFont, metrics.fontPixels, 1.0);
    } else {
      const int pixels = static_cast<int>(std::lround(metrics.fontPixels));
      if (!runningText_ || runningTextPixels_ != pixels) {
        runningText_ = std::make_unique<image::RunningText>(kCaptionFont, pixels);
        runningTextPixels_ = pixels;
      }
      text = runningText_->render(caption);
    }
    if (!text.isEmpty()) {
      placed = text.translated(extent.minX() + metrics.inset, extent.minY() + metrics.inset);
    }
  }

  if (watermark_) {
    current = watermark_->apply(current, placed.isEmpty() ? image::Rect{} : placed.extent());
  }
  if (!placed.isEmpty()) {
    Image composed = placed.compositedOver(current);
    if (!composed.isEmpty()) current = composed;
  }

  return current.cropped(x.extent());
}

}  // namespace tonaldock
