#pragma once

#include <chrono>
#include <string_view>

#include "TonalDockCore/image/pixel_buffers.h"

namespace tonaldock::media {

// An SVG drawn by tonal-dock-svg-raster, the drawing process that lies beside the core: in a
// process of its own, so that a drawing that asks for too much memory fails there, and one that
// takes too long can be ended.
struct SvgRaster {
  enum class Outcome {
    drawn,          // `picture` holds it
    notDrawable,    // not an SVG the drawing process understands
    overLimits,     // stopped: too long, or more memory than a picture may take
    helperMissing,  // the drawing process is not installed beside the core
  };
  Outcome outcome = Outcome::notDrawable;
  image::RGBA8Bitmap picture;  // straight alpha
};

// `svg` drawn with its longer side `longestSide` pixels long, within `timeLimit`.
SvgRaster rasteriseSvg(std::string_view svg, int longestSide, std::chrono::milliseconds timeLimit);

}  // namespace tonaldock::media
