#include "TonalDockCore/transcode/quality_choices.h"

#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/transcode/intra_codec_facts.h"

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

std::optional<std::string> expectedSizeText(const OutputSettings& settings,
                                            std::optional<Size> clipSize) {
  // The most common rate of the material; a figure per minute needs one.
  constexpr double kFramesPerSecond = 25;
  const int lines = shortEdge(settings.resolution).value_or(1080);
  const Size frame = clipSize ? RenderSize::target(*clipSize, settings.resolution)
                              : Size{lines * 16.0 / 9.0, static_cast<double>(lines)};
  const int width = static_cast<int>(frame.width), height = static_cast<int>(frame.height);
  const auto bytes = expectedBytesPerMinute(settings.codec, width, height, kFramesPerSecond);
  if (!bytes) return std::nullopt;
  return fillIn(localized("Die Bitrate legt das Profil fest: etwa %1 pro Minute bei %2×%3 und "
                          "25 Bildern/s."),
                {byteCountText(*bytes), std::to_string(width), std::to_string(height)});
}

}  // namespace tonaldock
