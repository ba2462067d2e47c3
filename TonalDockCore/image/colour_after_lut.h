#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tonaldock {

// The colour a graded picture carries. Most LUTs (camera log to Rec. 709, HLG to Rec. 709)
// turn the source's colour into Rec. 709, and the output must say so, or players convert a
// picture that is already converted; a look made for the source's own space keeps the
// source's description.
enum class ColourAfterLUT { rec709, source };

inline constexpr std::array<ColourAfterLUT, 2> kAllColoursAfterLUT = {ColourAfterLUT::rec709,
                                                                      ColourAfterLUT::source};

std::string_view storedValue(ColourAfterLUT colour);  // "rec709", "source"
std::optional<ColourAfterLUT> colourAfterLUTFromStoredValue(std::string_view text);
std::string label(ColourAfterLUT colour);  // German, localised

}  // namespace tonaldock
