#pragma once

// The caption-size and watermark options, shared by the commands that burn in a caption.

#include <optional>
#include <vector>

#include "TonalDockCore/image/filter_settings.h"
#include "cli/arguments.h"

namespace tonaldock::cli {

// Help lines for the options, in the commands' usage layout; a literal, so that each command's
// usage text stays one constant.
#define TONALDOCK_OVERLAY_OPTIONS_HELP                                                       \
  "  --caption TEXT            Text unten links einbrennen; Platzhalter {name},\n"           \
  "                            {timecode} (Timecode des Quellbilds), {lut}, {date}\n"        \
  "  --caption-size standard|small|medium|large  Größe der Beschriftung: fest 28 Pixel\n"   \
  "                            oder 2,5 / 3,5 / 5 % der Bildhöhe (Vorgabe standard)\n"     \
  "  --watermark DATEI         Wasserzeichen aus einem PNG- oder SVG-Bild\n"                 \
  "  --watermark-text TEXT     Wasserzeichen aus einem Text\n"                               \
  "  --watermark-position center|top-left|top-right|bottom-left|bottom-right\n"             \
  "                            Lage des Wasserzeichens (Vorgabe center)\n"                   \
  "  --watermark-opacity P     Deckkraft in Prozent, 1 bis 100 (Vorgabe 30)\n"               \
  "  --watermark-size P        Breite in Prozent der Bildbreite, 1 bis 100 (Vorgabe 25)\n"

std::vector<OptionSpec> overlayOptionSpecs();

// Applies the options given to `settings` (which may hold a preset's watermark: position,
// opacity and size alone change that one). Throws UsageError.
void applyOverlayOptions(const Arguments& parsed, FilterSettings& settings);

}  // namespace tonaldock::cli
