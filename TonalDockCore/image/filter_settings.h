#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "TonalDockCore/image/colour_after_lut.h"
#include "TonalDockCore/image/overlay_settings.h"

namespace tonaldock {

// How the signal range of the source is treated. `automatic` is stored as "auto"
// ("auto" itself is a C++ keyword).
enum class DataLevels { automatic, limited, full };

inline constexpr std::array<DataLevels, 3> kAllDataLevels = {
    DataLevels::automatic, DataLevels::limited, DataLevels::full};

std::string_view storedValue(DataLevels levels);
std::optional<DataLevels> dataLevelsFromStoredValue(std::string_view text);
std::string label(DataLevels levels);  // German, localised

struct FilterSettings {
  DataLevels levels = DataLevels::automatic;
  float lutStrength = 1.0f;
  bool dither = false;
  // May hold the placeholders {name}, {timecode}, {lut} and {date} (see caption_text.h).
  std::optional<std::string> burnInText;
  CaptionSize captionSize = CaptionSize::standard;
  std::optional<Watermark> watermark = std::nullopt;
  // What the output says about its colour when a LUT is burnt in (see colour_after_lut.h).
  ColourAfterLUT colourAfterLUT = ColourAfterLUT::rec709;

  bool operator==(const FilterSettings&) const = default;
};

// Keys "levels", "lutStrength", "dither", "burnInText" (left out when absent), "captionSize"
// (left out when standard), "watermark" (left out when absent) and "colourAfterLUT" (left out
// when rec709), so that settings without the newer choices are written as before.
nlohmann::json encodeFilterSettings(const FilterSettings& settings);
// Tolerant field by field: a missing or unusable field takes its default. Throws
// std::invalid_argument only when `json` is not an object.
FilterSettings decodeFilterSettings(const nlohmann::json& json);

}  // namespace tonaldock
