#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TonalDockCore/image/color_cube.h"
#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/image/image.h"
#include "TonalDockCore/image/pixel_buffers.h"

namespace tonaldock {

namespace image {
class RunningText;
class WatermarkOverlay;
}  // namespace image

// The grading of one clip or one preview: levels, LUT at a strength, dither, watermark,
// caption. Built once (the colour table is prepared here); apply() only builds an image graph.
class FilterChain {
 public:
  // `watermarkPicture`: the decoded image of an image watermark (premultiplied, rows from the
  // top); without it an image watermark is left out, so callers load it first.
  FilterChain(const std::optional<CubeLUT>& lut, FilterSettings settings,
              std::shared_ptr<const image::FloatRGBAImage> watermarkPicture = nullptr);
  ~FilterChain();

  // Same extent as the input. Safe to call from several threads. The caption is the settings'
  // text as typed.
  image::Image apply(const image::Image& input) const;
  // The same with this frame's caption (its placeholders filled in). A caption that differs
  // from the typed text is drawn with digits of one width, so a running timecode stays put.
  // `captionScale` shrinks a caption of fixed pixel size with a picture made smaller than the
  // one it stands in for, so that it keeps its place and proportion (sizes that follow the
  // height do so already).
  image::Image apply(const image::Image& input, const std::string& caption,
                     double captionScale = 1.0) const;

  // Only the watermark and the caption, as apply() draws them, over an ungraded picture: the
  // "before" half of a comparison that shows them on both sides.
  image::Image applyOverlays(const image::Image& input) const;
  image::Image applyOverlays(const image::Image& input, const std::string& caption,
                             double captionScale = 1.0) const;

  const FilterSettings& settings() const { return settings_; }
  // True when a LUT changes the picture: there is one and its strength is above 0.
  bool gradesWithLUT() const { return colorCube_ && !(settings_.lutStrength <= 0.0f); }

 private:
  // Draws the watermark and the caption over `current`, placed on `input`'s extent; lock_ held.
  image::Image overlaid(image::Image current, const image::Image& input,
                        const std::string& caption, double captionScale) const;

  FilterSettings settings_;
  std::shared_ptr<const image::ColorCube> colorCube_;
  std::unique_ptr<image::WatermarkOverlay> watermark_;
  mutable std::mutex lock_;
  // Made for the first frame's caption size, guarded by lock_.
  mutable std::unique_ptr<image::RunningText> runningText_;
  mutable int runningTextPixels_ = 0;
};

}  // namespace tonaldock
