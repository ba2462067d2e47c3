#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "TonalDockCore/transcode/output_settings.h"
#include "TonalDockCore/transcode/render_size.h"

namespace tonaldock {

// The bit rates offered for video and sound, each with the quality words people choose by.
struct QualityChoice {
  std::int64_t rate;     // bits per second
  const char* quality;   // German; pass through localized() to show it
};

std::span<const QualityChoice> videoQualityChoices();
std::span<const QualityChoice> audioQualityChoices();

// "sehr gut — Standard  ·  10 Mbit/s"
std::string videoQualityText(const QualityChoice& choice);
// "sparsam  ·  96 kbit/s"
std::string audioQualityText(const QualityChoice& choice);

// The position of `rate` among the choices; none for a rate the table does not offer (a
// preset from elsewhere), which leaves the picker without a selection.
std::optional<std::size_t> qualityChoiceIndex(std::span<const QualityChoice> choices,
                                              std::int64_t rate);

// For ProRes and DNxHR, whose profile sets the rate: "Die Bitrate legt das Profil fest: etwa
// 297 MB pro Minute bei 1920×1080 und 25 Bildern/s." The picture is `clipSize` (the selected clip,
// upright) at the chosen resolution, or 16:9 at it without a clip (1080 lines for "Wie
// Quelle"). Nothing for H.264 and HEVC.
std::optional<std::string> expectedSizeText(const OutputSettings& settings,
                                            std::optional<Size> clipSize);

}  // namespace tonaldock
