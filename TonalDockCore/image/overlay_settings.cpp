#include "TonalDockCore/image/overlay_settings.h"

#include <algorithm>
#include <cmath>

#include "TonalDockCore/localization.h"

namespace tonaldock {

namespace {

// The fixed caption: 28 pixels high, 24 in from the left and bottom edges.
constexpr double kStandardFontPixels = 28.0;
constexpr double kStandardInset = 24.0;

double shareOfHeight(CaptionSize size) {
  switch (size) {
    case CaptionSize::small:
      return 0.025;
    case CaptionSize::medium:
      return 0.035;
    case CaptionSize::large:
      return 0.05;
    case CaptionSize::standard:
      break;
  }
  return 0.0;
}

}  // namespace

std::string_view storedValue(CaptionSize size) {
  switch (size) {
    case CaptionSize::standard:
      return "standard";
    case CaptionSize::small:
      return "small";
    case CaptionSize::medium:
      return "medium";
    case CaptionSize::large:
      return "large";
  }
  return "standard";
}

std::optional<CaptionSize> captionSizeFromStoredValue(std::string_view text) {
  for (CaptionSize size : kAllCaptionSizes) {
    if (storedValue(size) == text) return size;
  }
  return std::nullopt;
}

std::string label(CaptionSize size) {
  switch (size) {
    case CaptionSize::standard:
      return localized("Standard");
    case CaptionSize::small:
      return localized("klein");
    case CaptionSize::medium:
      return localized("mittel");
    case CaptionSize::large:
      return localized("groß");
  }
  return localized("Standard");
}

CaptionMetrics captionMetrics(CaptionSize size, double frameHeight) {
  const double share = shareOfHeight(size);
  if (share == 0.0 || !(frameHeight > 0)) return {kStandardFontPixels, kStandardInset};
  // Whole pixels keep the glyphs on the pixel grid; the inset keeps the standard proportion.
  const double font = std::max(8.0, std::round(share * frameHeight));
  return {font, std::round(font * kStandardInset / kStandardFontPixels)};
}

std::string_view storedValue(WatermarkPosition position) {
  switch (position) {
    case WatermarkPosition::centre:
      return "centre";
    case WatermarkPosition::topLeft:
      return "topLeft";
    case WatermarkPosition::topRight:
      return "topRight";
    case WatermarkPosition::bottomLeft:
      return "bottomLeft";
    case WatermarkPosition::bottomRight:
      return "bottomRight";
  }
  return "centre";
}

std::optional<WatermarkPosition> watermarkPositionFromStoredValue(std::string_view text) {
  for (WatermarkPosition position : kAllWatermarkPositions) {
    if (storedValue(position) == text) return position;
  }
  return std::nullopt;
}

std::string label(WatermarkPosition position) {
  switch (position) {
    case WatermarkPosition::centre:
      return localized("Mitte");
    case WatermarkPosition::topLeft:
      return localized("oben links");
    case WatermarkPosition::topRight:
      return localized("oben rechts");
    case WatermarkPosition::bottomLeft:
      return localized("unten links");
    case WatermarkPosition::bottomRight:
      return localized("unten rechts");
  }
  return localized("Mitte");
}

}  // namespace tonaldock
