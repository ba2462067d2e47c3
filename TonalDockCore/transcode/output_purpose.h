#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "TonalDockCore/batch/naming_rule.h"
#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock {

// The two ready-made kinds of output: a web preview for clients, or a proxy an editing
// application can relink.
enum class OutputPurpose { clientPreview, editingProxy };

inline constexpr std::array<OutputPurpose, 2> kAllOutputPurposes = {
    OutputPurpose::clientPreview, OutputPurpose::editingProxy};

std::string_view storedValue(OutputPurpose purpose);  // also its id
std::optional<OutputPurpose> outputPurposeFromStoredValue(std::string_view text);
std::string label(OutputPurpose purpose);        // German, localised
std::string explanation(OutputPurpose purpose);  // German, localised
std::string_view defaultNamePattern(OutputPurpose purpose);
bool optimizesForNetwork(OutputPurpose purpose);
bool preservesTimecode(OutputPurpose purpose);
OutputContainer container(OutputPurpose purpose);

// The purpose settings stand for: an editing proxy when they write a MOV with timecode,
// otherwise a client preview. Presets store no purpose; this is how one is read back.
OutputPurpose purposeOf(const OutputSettings& settings);

// Sets container, timecode and network optimisation; codec, bit rates and size stay.
void apply(OutputPurpose purpose, OutputSettings& settings);
// Sets the extension; swaps the pattern only while it is one of the purposes' defaults, so
// a pattern the user wrote survives.
void apply(OutputPurpose purpose, NamingRule& rule);

}  // namespace tonaldock
