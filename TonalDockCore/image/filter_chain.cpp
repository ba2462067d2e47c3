#include "TonalDockCore/image/filter_chain.h"

#include <span>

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

constexpr double kCaptionInset = 24.0;
constexpr double kCaptionSize = 28.0;
constexpr const char* kCaptionFont = "Helvetica";

}  // namespace

FilterChain::FilterChain(const std::optional<CubeLUT>& lut, FilterSettings settings)
    : settings_(std::move(settings)) {
  if (lut) {
    colorCube_ = image::ColorCube::make(lut->size, std::span<const float>(lut->cubeData));
  }
}

Image FilterChain::apply(const Image& input) const {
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

  if (settings_.burnInText && !settings_.burnInText->empty()) {
    Image caption = Image::text(*settings_.burnInText, kCaptionFont, kCaptionSize, 1.0);
    if (!caption.isEmpty()) {
      const image::Rect extent = current.extent();
      Image placed = caption.translated(extent.minX() + kCaptionInset,
                                        extent.minY() + kCaptionInset);
      Image composed = placed.compositedOver(current);
      if (!composed.isEmpty()) current = composed;
    }
  }

  return current.cropped(x.extent());
}

}  // namespace tonaldock
