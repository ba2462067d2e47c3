#pragma once

#include <optional>
#include <string>

#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock {

// What the intra-frame proxy codecs (ProRes, DNxHR) demand and give, without FFmpeg: the
// window, the command line and the job checks ask before anything is rendered.

// A German sentence when `codec` cannot take a picture of width × height (DNxHR needs at
// least 256×120), naming `clipName`; nothing when it can.
std::optional<std::string> frameSizeProblem(OutputCodec codec, int width, int height,
                                            const std::string& clipName);

// About how many bytes one minute of video takes at width × height and `framesPerSecond`:
// DNxHR writes every frame at a size fixed by profile and picture size, ProRes aims at a
// size per macroblock and stays below it on calm pictures. Nothing for H.264 and HEVC, whose
// size the chosen bit rate sets.
std::optional<long long> expectedBytesPerMinute(OutputCodec codec, int width, int height,
                                                double framesPerSecond);

// The video and sound bit rates (bits per second) of an output with `settings` from a clip
// whose upright picture is width × height: the chosen rates for H.264 and HEVC; for ProRes
// and DNxHR the profile's rate at the picture's output size and 25 frames per second, and
// 24-bit stereo PCM.
struct ExpectedBitRates {
  long long video = 0;
  long long audio = 0;
};
ExpectedBitRates expectedBitRates(const OutputSettings& settings, int width, int height);

}  // namespace tonaldock
