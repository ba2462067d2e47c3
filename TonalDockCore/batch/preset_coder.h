#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "TonalDockCore/batch/preset.h"

namespace tonaldock::PresetCoder {

// One JSON array in list order: keys sorted, no whitespace, "/" written as "\/", strengths in
// the shortest form that reads back as the same float. Returns the empty text when a number
// cannot be written as JSON (a non-finite strength).
std::string encode(const std::vector<Preset>& presets);

// Never fails: the empty text, malformed JSON, a top level that is not an array, or any
// element that is not an object with a text "name" gives an empty list.
std::vector<Preset> decode(std::string_view text);

}  // namespace tonaldock::PresetCoder
