#pragma once

#include <optional>

#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock {

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

namespace RenderSize {
// Output frame size for a (possibly negative, rotated) source size; only ever reduces,
// halves round away from zero, then down to even, never below 2.
Size target(Size source, TargetResolution resolution);
// target width ÷ |source width|; absent when |source width| < 1 or within 0.001 of 1.
std::optional<double> factor(Size from, Size to);
}  // namespace RenderSize

}  // namespace tonaldock
