#include "TonalDockCore/transcode/quality_choices.h"

#include "TonalDockCore/localization.h"

namespace tonaldock {
namespace {

constexpr QualityChoice kVideo[] = {
    {4'000'000, "sparsam — kleine Dateien"},
    {8'000'000, "gut"},
    {10'000'000, "sehr gut — Standard"},
    {16'000'000, "hervorragend"},
    {25'000'000, "maximal — große Dateien"},
};

constexpr QualityChoice kAudio[] = {
    {96'000, "sparsam"},
    {128'000, "gut"},
    {192'000, "sehr gut — Standard"},
    {256'000, "hervorragend"},
    {320'000, "maximal"},
};

std::string choiceText(const QualityChoice& choice, std::int64_t unit, const char* unitName) {
  return localized(choice.quality) + "  ·  " + std::to_string(choice.rate / unit) + " " +
         unitName;
}

}  // namespace

std::span<const QualityChoice> videoQualityChoices() { return kVideo; }
std::span<const QualityChoice> audioQualityChoices() { return kAudio; }

std::string videoQualityText(const QualityChoice& choice) {
  return choiceText(choice, 1'000'000, "Mbit/s");
}

std::string audioQualityText(const QualityChoice& choice) {
  return choiceText(choice, 1'000, "kbit/s");
}

std::optional<std::size_t> qualityChoiceIndex(std::span<const QualityChoice> choices,
                                              std::int64_t rate) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].rate == rate) return i;
  }
  return std::nullopt;
}

}  // namespace tonaldock
