#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "TonalDockCore/batch/preset.h"

namespace tonaldock::PresetCoder {

// One JSON array in list order: keys sorted, no whitespace, "/" written as "\/", strengths in
// the shortest form that reads back as the same float. Returns the empty text when a number
// cannot be written as JSON (a non-finite strength).
std::string encode(const std::vector<Preset>& presets);

// The largest preset file the command line reads; a preset takes well under 1 KB.
inline constexpr std::size_t kPresetFileSizeLimit = std::size_t{16} << 20;

// Never fails: the empty text, malformed JSON, JSON nested deeper than kJsonNestingLimit, a
// top level that is not an array, or any element that is not an object with a text "name"
// gives an empty list.
std::vector<Preset> decode(std::string_view text);

}  // namespace tonaldock::PresetCoder
