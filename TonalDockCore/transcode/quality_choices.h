#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

}  // namespace tonaldock
