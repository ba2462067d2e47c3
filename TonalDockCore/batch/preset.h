#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "TonalDockCore/batch/naming_rule.h"
#include "TonalDockCore/batch/uuid.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock {

// A named snapshot of everything the user chooses for a batch.
struct Preset {
  Uuid id = Uuid::random();
  std::string name;
  std::optional<std::string> lutPath;  // absolute path of the LUT file, absent without LUT
  FilterSettings filterSettings;
  OutputSettings outputSettings;
  NamingRule namingRule;
  bool burnInLUT = true;  // also grade editing proxies; client previews are always graded
  bool reviewPage = false;  // client previews: a review page at the end of the batch

  std::optional<std::filesystem::path> lutURL() const {
    if (!lutPath) return std::nullopt;
    return std::filesystem::path(*lutPath);
  }

  bool operator==(const Preset&) const = default;
};

// "lutPath" and the caption are left out when absent, "reviewPage" when off.
nlohmann::json encodePreset(const Preset& preset);
// Every key but "name" falls back to its default on its own ("id" to a fresh identity,
// "burnInLUT" to true, "reviewPage" to false). Throws std::invalid_argument when `json` is not an object or has no
// text under "name".
Preset decodePreset(const nlohmann::json& json);

}  // namespace tonaldock
