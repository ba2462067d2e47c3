#include "cli/path_map_option.h"

namespace tonaldock::cli {

PathMap pathMapOption(const Arguments& parsed) {
  PathMap paths;
  for (const auto& text : parsed.values("path-map")) {
    const auto rule = PathMap::parseRule(text);
    if (!rule) throw UsageError("Ungültige Pfadzuordnung: " + text + " (erwartet VON=NACH).");
    paths.add(rule->first, rule->second);
  }
  return paths;
}

}  // namespace tonaldock::cli
