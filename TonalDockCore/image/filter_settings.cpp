#include "TonalDockCore/image/filter_settings.h"

#include "TonalDockCore/localization.h"

namespace tonaldock {

std::string_view storedValue(DataLevels levels) {
  switch (levels) {
    case DataLevels::automatic:
      return "auto";
    case DataLevels::limited:
      return "limited";
    case DataLevels::full:
      return "full";
  }
  return "auto";
}

std::optional<DataLevels> dataLevelsFromStoredValue(std::string_view text) {
  for (DataLevels levels : kAllDataLevels) {
    if (storedValue(levels) == text) return levels;
  }
  return std::nullopt;
}

std::string label(DataLevels levels) {
  switch (levels) {
    case DataLevels::automatic:
      return localized("Automatisch");
    case DataLevels::limited:
      return localized("Als Limited behandeln");
    case DataLevels::full:
      return localized("Als Full behandeln");
  }
  return localized("Automatisch");
}

}  // namespace tonaldock
