#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock {

// The values a render accepts, checked alike wherever settings come from: options, presets,
// plans. Outside them the encoders either refuse every clip (a video bit rate of 1 or 100) or
// are asked for nonsense (9223372036854775807 bit/s, a strength of 1e30).
struct AllowedRange {
  long long min = 0;
  long long max = 0;
  bool contains(long long value) const { return value >= min && value <= max; }
};

// 0.1 to 500 Mbit/s: below, H.264 and HEVC cannot hold a picture together; above, more than
// the fastest intra codecs need.
inline constexpr AllowedRange kVideoBitrateRange{100'000, 500'000'000};
// 32 to 512 kbit/s: what FFmpeg's AAC encoder makes of stereo at 48 kHz.
inline constexpr AllowedRange kAudioBitrateRange{32'000, 512'000};

// A limit for client previews' frame rate, or 0 for none: below one frame a second a preview
// is a slide show.
inline constexpr AllowedRange kMaxFrameRateRange{1, 240};
bool maxFrameRateInRange(long long value);
// "<what> muss 0 (wie die Quelle) oder zwischen 1 und 240 Bildern/s liegen (angegeben: VALUE)."
std::string maxFrameRateRangeMessage(std::string_view what, long long value);

// "<what> muss zwischen MIN und MAX Bit/s liegen (angegeben: VALUE)." `what` names the value
// as the user gave it: "--bitrate", "Die Video-Bitrate".
std::string bitrateRangeMessage(std::string_view what, long long value, AllowedRange range);
// The same for a strength outside 0 to 1.
std::string strengthRangeMessage(std::string_view what, double value);
bool strengthInRange(double value);

// One German sentence per value outside its range; empty when all are within. The bit rates
// of ProRes and DNxHR settings are not looked at (the profile sets the rate, sound is PCM).
std::vector<std::string> rangeProblems(const FilterSettings& filter, const OutputSettings& output);

// Puts every value outside its range back to its default.
void resetOutOfRange(FilterSettings& filter, OutputSettings& output);

}  // namespace tonaldock
