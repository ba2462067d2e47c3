#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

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
  std::optional<std::string> burnInText;

  bool operator==(const FilterSettings&) const = default;
};

// Keys "levels", "lutStrength", "dither", "burnInText" (left out when absent).
nlohmann::json encodeFilterSettings(const FilterSettings& settings);
// Tolerant field by field: a missing or unusable field takes its default. Throws
// std::invalid_argument only when `json` is not an object.
FilterSettings decodeFilterSettings(const nlohmann::json& json);

}  // namespace tonaldock
