#pragma once

#include <array>
#include <optional>
#include <span>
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

// The codecs offered for the purpose, in picker order: client previews are played by
// browsers (H.264, HEVC); editing proxies add ProRes and DNxHR.
std::span<const OutputCodec> codecs(OutputPurpose purpose);
// What a switch to the purpose chooses: ProRes 422 Proxy for editing proxies (the format every
// editor reads, also Resolve on Linux), H.264 for client previews.
OutputCodec defaultCodec(OutputPurpose purpose);

// The purpose settings stand for: an editing proxy when they write a MOV with timecode,
// otherwise a client preview. Presets store no purpose; this is how one is read back.
OutputPurpose purposeOf(const OutputSettings& settings);

// Sets container, timecode and network optimisation. A switch from the other purpose also
// sets the purpose's default codec; settings that already stand for the purpose keep theirs
// (a preset's H.264 proxy stays H.264). Bit rates and size stay.
void apply(OutputPurpose purpose, OutputSettings& settings);
// Sets the extension; swaps the pattern only while it is one of the purposes' defaults, so
// a pattern the user wrote survives.
void apply(OutputPurpose purpose, NamingRule& rule);

}  // namespace tonaldock
