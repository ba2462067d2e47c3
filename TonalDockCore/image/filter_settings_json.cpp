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
constexpr const char* kCaptionSizeKey = "captionSize";
constexpr const char* kWatermarkKey = "watermark";
constexpr const char* kColourAfterLUTKey = "colourAfterLUT";
constexpr const char* kWatermarkKindKey = "kind";
constexpr const char* kWatermarkContentKey = "content";
constexpr const char* kWatermarkPositionKey = "position";
constexpr const char* kWatermarkOpacityKey = "opacity";
constexpr const char* kWatermarkWidthKey = "width";

// The strength is a single-precision number: a value beyond the float range cannot be one.
std::optional<float> readFloat(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    return std::nullopt;
  }
  return static_cast<float>(value);
}

std::optional<float> readShare(const nlohmann::json& object, const char* key) {
  const std::optional<float> value = readFloat(object, key);
  if (!value || *value < 0.0f || *value > 1.0f) return std::nullopt;
  return value;
}

nlohmann::json encodeWatermark(const Watermark& watermark) {
  nlohmann::json json = nlohmann::json::object();
  json[kWatermarkKindKey] = watermark.kind == WatermarkKind::text ? "text" : "image";
  json[kWatermarkContentKey] = watermark.content;
  json[kWatermarkPositionKey] = storedValue(watermark.position);
  json[kWatermarkOpacityKey] = static_cast<double>(watermark.opacity);
  json[kWatermarkWidthKey] = static_cast<double>(watermark.width);
  return json;
}

// A watermark needs its kind and content; without them there is none. The rest is tolerant
// like every other field.
std::optional<Watermark> decodeWatermark(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  Watermark watermark;
  const auto kind = json.find(kWatermarkKindKey);
  if (kind == json.end() || !kind->is_string()) return std::nullopt;
  if (*kind == "text") {
    watermark.kind = WatermarkKind::text;
  } else if (*kind == "image") {
    watermark.kind = WatermarkKind::image;
  } else {
    return std::nullopt;
  }
  const auto content = json.find(kWatermarkContentKey);
  if (content == json.end() || !content->is_string() ||
      content->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  watermark.content = content->get<std::string>();
  if (const auto it = json.find(kWatermarkPositionKey); it != json.end() && it->is_string()) {
    watermark.position = watermarkPositionFromStoredValue(it->get_ref<const std::string&>())
                             .value_or(watermark.position);
  }
  watermark.opacity = readShare(json, kWatermarkOpacityKey).value_or(watermark.opacity);
  watermark.width = readShare(json, kWatermarkWidthKey).value_or(watermark.width);
  return watermark;
}

}  // namespace

nlohmann::json encodeFilterSettings(const FilterSettings& settings) {
  nlohmann::json json = nlohmann::json::object();
  json[kLevelsKey] = storedValue(settings.levels);
  // Widening to double is exact; writers that care print it back in float precision.
  json[kLutStrengthKey] = static_cast<double>(settings.lutStrength);
  json[kDitherKey] = settings.dither;
  if (settings.burnInText) json[kBurnInTextKey] = *settings.burnInText;
  if (settings.captionSize != CaptionSize::standard) {
    json[kCaptionSizeKey] = storedValue(settings.captionSize);
  }
  if (settings.watermark) json[kWatermarkKey] = encodeWatermark(*settings.watermark);
  if (settings.colourAfterLUT != ColourAfterLUT::rec709) {
    json[kColourAfterLUTKey] = storedValue(settings.colourAfterLUT);
  }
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
  settings.lutStrength = readFloat(json, kLutStrengthKey).value_or(settings.lutStrength);
  if (const auto it = json.find(kDitherKey); it != json.end() && it->is_boolean()) {
    settings.dither = it->get<bool>();
  }
  if (const auto it = json.find(kBurnInTextKey); it != json.end() && it->is_string()) {
    settings.burnInText = it->get<std::string>();
  }
  if (const auto it = json.find(kCaptionSizeKey); it != json.end() && it->is_string()) {
    settings.captionSize = captionSizeFromStoredValue(it->get_ref<const std::string&>())
                               .value_or(settings.captionSize);
  }
  if (const auto it = json.find(kWatermarkKey); it != json.end()) {
    settings.watermark = decodeWatermark(*it);
  }
  if (const auto it = json.find(kColourAfterLUTKey); it != json.end() && it->is_string()) {
    settings.colourAfterLUT = colourAfterLUTFromStoredValue(it->get_ref<const std::string&>())
                                  .value_or(settings.colourAfterLUT);
  }
  return settings;
}

}  // namespace tonaldock
