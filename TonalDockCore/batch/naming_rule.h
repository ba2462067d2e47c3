#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "TonalDockCore/batch/existing_output_policy.h"

namespace tonaldock {

struct NamingToken {
  std::string token;
  std::string description;  // German, localised
};

// Where an output goes and what it is called. Paths are never resolved through links.
struct NamingRule {
  std::string pattern = "{name}_preview";  // without extension; tokens see availableTokens()
  std::string fileExtension = "mp4";       // without the leading dot
  bool mirrorSourceStructure = false;
  // Compared with the lower-cased folder name, hence stored in lower case.
  std::set<std::string> foldersToSkip = {"proxy", "proxies", "optimized media"};

  // "{name}", "{lut}", "{date}", "{parent}" in this order, built once.
  static const std::vector<NamingToken>& availableTokens();

  // Sanitised base name without extension. `date` is formatted as the local date.
  std::string filename(const std::filesystem::path& source,
                       const std::optional<std::string>& lutName,
                       std::chrono::system_clock::time_point date) const;

  std::filesystem::path targetFolder(const std::filesystem::path& source,
                                     const std::filesystem::path& destinationRoot,
                                     const std::optional<std::filesystem::path>& sourceRoot) const;

  // The full output path. Records the chosen name in `reserved` so that no two outputs of
  // one job list share a name (compared without case and extension); with `number` names
  // that exist on disk are avoided as well. Reads the file system only for `number`.
  std::filesystem::path destination(const std::filesystem::path& source,
                                    const std::filesystem::path& destinationRoot,
                                    const std::optional<std::string>& lutName,
                                    const std::optional<std::filesystem::path>& sourceRoot,
                                    ExistingOutputPolicy policy,
                                    std::set<std::string>& reserved) const;

  bool operator==(const NamingRule&) const = default;
};

// Keys "pattern", "fileExtension", "mirrorSourceStructure", "foldersToSkip" (an array).
nlohmann::json encodeNamingRule(const NamingRule& rule);
// Tolerant field by field: a missing or unusable field takes its default. Throws
// std::invalid_argument only when `json` is not an object.
NamingRule decodeNamingRule(const nlohmann::json& json);

}  // namespace tonaldock
