/*
 * Translates the colour choice into its stored word and its label. Reading back compares with
 * storedValue for each choice, so both directions share one spelling; other text, including
 * different case, gives nothing.
 */
#include "TonalDockCore/image/colour_after_lut.h"

#include "TonalDockCore/localization.h"

namespace tonaldock {

std::string_view storedValue(ColourAfterLUT colour) {
  return colour == ColourAfterLUT::source ? "source" : "rec709";
}

std::optional<ColourAfterLUT> colourAfterLUTFromStoredValue(std::string_view text) {
  for (ColourAfterLUT colour : kAllColoursAfterLUT) {
    if (storedValue(colour) == text) return colour;
  }
  return std::nullopt;
}

std::string label(ColourAfterLUT colour) {
  return colour == ColourAfterLUT::source ? localized("wie die Quelle") : localized("Rec. 709");
}

}  // namespace tonaldock
