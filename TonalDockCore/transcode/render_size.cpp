#include "TonalDockCore/transcode/render_size.h"

#include <cmath>

namespace tonaldock::RenderSize {
namespace {

// Encoders need even dimensions: round halves away from zero, then down to even, never
// below 2.
double evenDimension(double value) {
  double rounded = std::round(value);
  rounded -= std::fmod(rounded, 2.0);
  return rounded < 3.0 ? 2.0 : rounded;
}

}  // namespace

Size target(Size source, TargetResolution resolution) {
  const double w = std::fabs(source.width);
  const double h = std::fabs(source.height);
  // Also catches NaN and infinity: no sensible size can be derived from them.
  if (!(w >= 1.0) || !(h >= 1.0) || !std::isfinite(w) || !std::isfinite(h)) return source;

  const double shortSide = w > h ? h : w;
  const std::optional<int> limit = shortEdge(resolution);
  if (!limit || shortSide <= *limit) {
    return Size{evenDimension(w), evenDimension(h)};
  }
  const double k = *limit / shortSide;
  return Size{evenDimension(w * k), evenDimension(h * k)};
}

std::optional<double> factor(Size from, Size to) {
  const double sourceWidth = std::fabs(from.width);
  if (!(sourceWidth >= 1.0)) return std::nullopt;
  const double result = to.width / sourceWidth;
  if (std::fabs(result - 1.0) <= 0.001) return std::nullopt;
  return result;
}

}  // namespace tonaldock::RenderSize
