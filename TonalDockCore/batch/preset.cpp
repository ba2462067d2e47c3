#include "TonalDockCore/batch/preset.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tonaldock {
namespace {

constexpr const char* kIdKey = "id";
constexpr const char* kNameKey = "name";
constexpr const char* kLutPathKey = "lutPath";
constexpr const char* kFilterSettingsKey = "filterSettings";
constexpr const char* kOutputSettingsKey = "outputSettings";
constexpr const char* kNamingRuleKey = "namingRule";
constexpr const char* kBurnInLUTKey = "burnInLUT";
constexpr const char* kReviewPageKey = "reviewPage";

// A nested record that is missing or not an object gives that record's defaults.
template <typename Record, typename Decode>
Record readNested(const nlohmann::json& object, const char* key, Decode decode) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_object()) return Record{};
  return decode(*it);
}

}  // namespace

nlohmann::json encodePreset(const Preset& preset) {
  nlohmann::json json = nlohmann::json::object();
  json[kIdKey] = preset.id.toString();
  json[kNameKey] = preset.name;
  if (preset.lutPath) json[kLutPathKey] = *preset.lutPath;
  json[kFilterSettingsKey] = encodeFilterSettings(preset.filterSettings);
  json[kOutputSettingsKey] = encodeOutputSettings(preset.outputSettings);
  json[kNamingRuleKey] = encodeNamingRule(preset.namingRule);
  json[kBurnInLUTKey] = preset.burnInLUT;
  if (preset.reviewPage) json[kReviewPageKey] = true;
  return json;
}

Preset decodePreset(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("preset is not a keyed object");
  const auto name = json.find(kNameKey);
  if (name == json.end() || !name->is_string()) {
    throw std::invalid_argument("preset has no readable name");
  }

  Preset preset;
  preset.name = name->get<std::string>();
  if (const auto it = json.find(kIdKey); it != json.end() && it->is_string()) {
    if (const auto id = Uuid::fromString(it->get_ref<const std::string&>())) preset.id = *id;
  }
  if (const auto it = json.find(kLutPathKey); it != json.end() && it->is_string()) {
    preset.lutPath = it->get<std::string>();
  }
  preset.filterSettings =
      readNested<FilterSettings>(json, kFilterSettingsKey, decodeFilterSettings);
  preset.outputSettings =
      readNested<OutputSettings>(json, kOutputSettingsKey, decodeOutputSettings);
  preset.namingRule = readNested<NamingRule>(json, kNamingRuleKey, decodeNamingRule);
  if (const auto it = json.find(kBurnInLUTKey); it != json.end() && it->is_boolean()) {
    preset.burnInLUT = it->get<bool>();
  }
  if (const auto it = json.find(kReviewPageKey); it != json.end() && it->is_boolean()) {
    preset.reviewPage = it->get<bool>();
  }
  return preset;
}

}  // namespace tonaldock
