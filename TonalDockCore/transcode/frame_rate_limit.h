#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock::media {

// A client preview need not move as smoothly as the camera recorded: at 50 or 60 frames a
// second its bit rate is spread over twice the frames, and every frame costs a grade and an
// encode, for a file that is watched once in a browser. Under a limit the rate is
// divided by the smallest whole number that brings it to the limit or below, so that every
// frame written is a frame of the source and motion keeps an even cadence: 50 → 25,
// 59.94 → 29.97, 120 → 30 under 30; a source already within the limit is left as it is.
//
// The divisor for `sourceRate` under `maximum` frames per second (0: no limit); 1 when the
// source's rate is unknown.
int frameRateDivisor(AVRational sourceRate, int maximum);

// The rate and number of frames an output of `settings` has for a source of `sourceRate`,
// `sourceFrames` frames (0: unknown) and a picture `seconds` long (0: unknown): enough frames
// for the whole length, also where the source's rate varies; nothing when the output
// keeps the source's frames. Editing proxies always keep them: an editor relinks a proxy
// only to a clip of the same rate and frame count.
struct ReducedFrameRate {
  AVRational rate;
  std::int64_t frames = 0;
};
std::optional<ReducedFrameRate> reducedFrameRate(const OutputSettings& settings,
                                                 AVRational sourceRate,
                                                 std::int64_t sourceFrames, double seconds);

}  // namespace tonaldock::media
