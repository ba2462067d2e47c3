#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include "TonalDockCore/transcode/output_purpose.h"

namespace tonaldock::media {

// The longest time an output of `purpose` may run without a key frame. A player that seeks
// decodes from the key frame before the position: clients scrub previews in a browser while
// they comment (2 seconds), editors scrub proxies all day (1 second). The encoders' own
// default, 250 frames, leaves a 10-second clip with a single key frame.
double longestKeyframeDistanceSeconds(OutputPurpose purpose);

// The encoder's key-frame settings for `purpose` at `frameRate` frames per second (the average
// rate for variable-rate clips): `maximum` is the largest whole number of frames that stays
// within the purpose's distance, `minimum` the shortest distance a scene cut may start a new
// group of pictures at, the encoders' own ratio of a tenth. An unknown rate counts as
// 25 frames per second.
struct KeyframeInterval {
  int maximum = 1;
  int minimum = 1;
  bool operator==(const KeyframeInterval&) const = default;
};
KeyframeInterval keyframeInterval(OutputPurpose purpose, AVRational frameRate);

}  // namespace tonaldock::media
