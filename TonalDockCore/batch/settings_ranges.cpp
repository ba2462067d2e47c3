#include "TonalDockCore/batch/settings_ranges.h"

#include <sstream>

#include "TonalDockCore/localization.h"

namespace tonaldock {

std::string bitrateRangeMessage(std::string_view what, long long value, AllowedRange range) {
  return fillIn(localized("%1 muss zwischen %2 und %3 Bit/s liegen (angegeben: %4)."),
                {what, std::to_string(range.min), std::to_string(range.max),
                 std::to_string(value)});
}

std::string strengthRangeMessage(std::string_view what, double value) {
  std::ostringstream text;
  text << value;
  return fillIn(localized("%1 muss zwischen 0 und 1 liegen (angegeben: %2)."),
                {what, text.str()});
}

bool maxFrameRateInRange(long long value) {
  return value == 0 || kMaxFrameRateRange.contains(value);
}

std::string maxFrameRateRangeMessage(std::string_view what, long long value) {
  return fillIn(localized("%1 muss 0 (wie die Quelle) oder zwischen %2 und %3 Bildern/s liegen "
                          "(angegeben: %4)."),
                {what, std::to_string(kMaxFrameRateRange.min),
                 std::to_string(kMaxFrameRateRange.max), std::to_string(value)});
}

// Written so that NaN is outside.
bool strengthInRange(double value) { return value >= 0.0 && value <= 1.0; }

std::vector<std::string> rangeProblems(const FilterSettings& filter,
                                       const OutputSettings& output) {
  std::vector<std::string> problems;
  if (!strengthInRange(filter.lutStrength)) {
    problems.push_back(strengthRangeMessage(localized("Die LUT-Stärke"), filter.lutStrength));
  }
  // ProRes and DNxHR take their rate from the profile and write PCM sound: stored rates are
  // not used, so they refuse nothing.
  const bool ratesApply = !isIntraFrame(output.codec);
  if (ratesApply && !kVideoBitrateRange.contains(output.bitrate)) {
    problems.push_back(
        bitrateRangeMessage(localized("Die Video-Bitrate"), output.bitrate, kVideoBitrateRange));
  }
  if (ratesApply && !kAudioBitrateRange.contains(output.audioBitrate)) {
    problems.push_back(bitrateRangeMessage(localized("Die Audio-Bitrate"), output.audioBitrate,
                                           kAudioBitrateRange));
  }
  if (!maxFrameRateInRange(output.maxFrameRate)) {
    problems.push_back(
        maxFrameRateRangeMessage(localized("Die höchste Bildrate"), output.maxFrameRate));
  }
  return problems;
}

void resetOutOfRange(FilterSettings& filter, OutputSettings& output) {
  if (!strengthInRange(filter.lutStrength)) filter.lutStrength = FilterSettings{}.lutStrength;
  if (!kVideoBitrateRange.contains(output.bitrate)) output.bitrate = OutputSettings{}.bitrate;
  if (!kAudioBitrateRange.contains(output.audioBitrate)) {
    output.audioBitrate = OutputSettings{}.audioBitrate;
  }
  if (!maxFrameRateInRange(output.maxFrameRate)) output.maxFrameRate = 0;
}

}  // namespace tonaldock
