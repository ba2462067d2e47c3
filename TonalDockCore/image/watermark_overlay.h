#pragma once

#include <memory>
#include <mutex>

#include "TonalDockCore/image/image.h"
#include "TonalDockCore/image/overlay_settings.h"
#include "TonalDockCore/image/pixel_buffers.h"

namespace tonaldock::image {

// Lays a watermark over frames: an image (premultiplied, rows from the top) or a text, as
// wide as the asked share of the frame, at the asked opacity, centred or in a corner. The
// sized and faded watermark is computed once per frame width and reused for every frame.
class WatermarkOverlay {
 public:
  // `picture` is the decoded image of an image watermark; ignored for a text.
  WatermarkOverlay(Watermark settings, std::shared_ptr<const FloatRGBAImage> picture);

  // `frame` with the watermark over it, same extent. Safe to call from several threads.
  // A watermark at the bottom that would cover `keepClear` (the caption) sits just above it.
  Image apply(const Image& frame, const Rect& keepClear = {}) const;

  // The distance from the frame's edges of a watermark in a corner.
  static double margin(const Rect& frame);

 private:
  std::shared_ptr<const FloatRGBAImage> prepared(int frameWidth) const;  // with mutex_ held

  Watermark settings_;
  std::shared_ptr<const FloatRGBAImage> picture_;
  mutable std::mutex mutex_;
  mutable int preparedWidth_ = -1;
  mutable std::shared_ptr<const FloatRGBAImage> prepared_;
};

}  // namespace tonaldock::image
