#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tonaldock {

// How large the caption is drawn. `standard` is the fixed 28-pixel caption; the others follow
// the output's height, so one preset reads the same on 720p and 2160p.
enum class CaptionSize { standard, small, medium, large };

inline constexpr std::array<CaptionSize, 4> kAllCaptionSizes = {
    CaptionSize::standard, CaptionSize::small, CaptionSize::medium, CaptionSize::large};

std::string_view storedValue(CaptionSize size);
std::optional<CaptionSize> captionSizeFromStoredValue(std::string_view text);
std::string label(CaptionSize size);  // German, localised

// The caption's em size and its inset from the left and bottom edges, in pixels of a frame
// `frameHeight` pixels high.
struct CaptionMetrics {
  double fontPixels;
  double inset;
};
CaptionMetrics captionMetrics(CaptionSize size, double frameHeight);

enum class WatermarkKind { image, text };

// Where the watermark sits in the picture.
enum class WatermarkPosition { centre, topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<WatermarkPosition, 5> kAllWatermarkPositions = {
    WatermarkPosition::centre, WatermarkPosition::topLeft, WatermarkPosition::topRight,
    WatermarkPosition::bottomLeft, WatermarkPosition::bottomRight};

std::string_view storedValue(WatermarkPosition position);
std::optional<WatermarkPosition> watermarkPositionFromStoredValue(std::string_view text);
std::string label(WatermarkPosition position);  // German, localised

inline constexpr float kDefaultWatermarkOpacity = 0.3f;
inline constexpr float kDefaultWatermarkWidth = 0.25f;

struct Watermark {
  WatermarkKind kind = WatermarkKind::image;
  // The image file's path for an image, the text itself for a text.
  std::string content;
  WatermarkPosition position = WatermarkPosition::centre;
  float opacity = kDefaultWatermarkOpacity;  // 0…1
  float width = kDefaultWatermarkWidth;      // share of the output's width, 0…1

  bool operator==(const Watermark&) const = default;
};

}  // namespace tonaldock
