#include "TonalDockCore/transcode/keyframe_interval.h"

#include <algorithm>
#include <cmath>

namespace tonaldock::media {

double longestKeyframeDistanceSeconds(OutputPurpose purpose) {
  switch (purpose) {
    case OutputPurpose::clientPreview: return 2.0;
    case OutputPurpose::editingProxy: return 1.0;
  }
  return 1.0;
}

KeyframeInterval keyframeInterval(OutputPurpose purpose, AVRational frameRate) {
  double rate = frameRate.num > 0 && frameRate.den > 0 ? av_q2d(frameRate) : 25.0;
  if (!std::isfinite(rate)) rate = 25.0;
  // Rounded down, so 2 s at 30000/1001 gives 59 frames (1.97 s), never 60 (2.002 s); the
  // hair added keeps an exact product such as 2 s at 25 from landing a bit below 50.
  const double frames = std::floor(longestKeyframeDistanceSeconds(purpose) * rate + 1e-9);
  KeyframeInterval interval;
  interval.maximum = static_cast<int>(std::clamp(frames, 1.0, 10'000.0));
  interval.minimum = std::max(1, interval.maximum / 10);
  return interval;
}

}  // namespace tonaldock::media
