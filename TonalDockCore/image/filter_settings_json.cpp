#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "TonalDockCore/image/filter_settings.h"

namespace tonaldock {
namespace {

constexpr const char* kLevelsKey = "levels";
constexpr const char* kLutStrengthKey = "lutStrength";
constexpr const char* kDitherKey = "dither";
constexpr const char* kBurnInTextKey = "burnInText";

// The strength is a single-precision number: a value beyond the float range cannot be one.
std::optional<float> readStrength(const nlohmann::json& object) {
  const auto it = object.find(kLutStrengthKey);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    return std::nullopt;
  }
  return static_cast<float>(value);
}

}  // namespace

nlohmann::json encodeFilterSettings(const FilterSettings& settings) {
  nlohmann::json json = nlohmann::json::object();
  json[kLevelsKey] = storedValue(settings.levels);
  // Widening to double is exact; writers that care print it back in float precision.
  json[kLutStrengthKey] = static_cast<double>(settings.lutStrength);
  json[kDitherKey] = settings.dither;
  if (settings.burnInText) json[kBurnInTextKey] = *settings.burnInText;
  return json;
}

FilterSettings decodeFilterSettings(const nlohmann::json& json) {
  if (!json.is_object()) {
    throw std::invalid_argument("filter settings are not a keyed object");
  }
  FilterSettings settings;
  if (const auto it = json.find(kLevelsKey); it != json.end() && it->is_string()) {
    settings.levels = dataLevelsFromStoredValue(it->get_ref<const std::string&>())
                          .value_or(settings.levels);
  }
  settings.lutStrength = readStrength(json).value_or(settings.lutStrength);
  if (const auto it = json.find(kDitherKey); it != json.end() && it->is_boolean()) {
    settings.dither = it->get<bool>();
  }
  if (const auto it = json.find(kBurnInTextKey); it != json.end() && it->is_string()) {
    settings.burnInText = it->get<std::string>();
  }
  return settings;
}

}  // namespace tonaldock
