#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "TonalDockCore/image/color_cube.h"
#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/image/image.h"

namespace tonaldock {

// The grading of one clip or one preview: levels, LUT at a strength, dither, caption.
// Built once (the colour table is prepared here); apply() only builds an image graph.
class FilterChain {
 public:
  FilterChain(const std::optional<CubeLUT>& lut, FilterSettings settings);

  // Same extent as the input. Safe to call from several threads.
  image::Image apply(const image::Image& input) const;

  const FilterSettings& settings() const { return settings_; }

 private:
  FilterSettings settings_;
  std::shared_ptr<const image::ColorCube> colorCube_;
  mutable std::mutex lock_;
};

}  // namespace tonaldock
