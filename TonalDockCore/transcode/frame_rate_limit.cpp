#include "TonalDockCore/transcode/frame_rate_limit.h"

#include <cmath>

#include "TonalDockCore/transcode/output_purpose.h"

namespace tonaldock::media {

int frameRateDivisor(AVRational sourceRate, int maximum) {
  if (maximum <= 0 || sourceRate.num <= 0 || sourceRate.den <= 0) return 1;
  const double rate = av_q2d(sourceRate);
  // 59.94 is within a limit of 60, and 30000/1001 halved is not a hair above 15.
  const double limit = maximum * (1 + 1e-9);
  return std::max(1, static_cast<int>(std::ceil(rate / limit)));
}

std::optional<ReducedFrameRate> reducedFrameRate(const OutputSettings& settings,
                                                 AVRational sourceRate,
                                                 std::int64_t sourceFrames, double seconds) {
  if (purposeOf(settings) == OutputPurpose::editingProxy) return std::nullopt;
  const int divisor = frameRateDivisor(sourceRate, settings.maxFrameRate);
  if (divisor <= 1) return std::nullopt;
  ReducedFrameRate reduced;
  reduced.rate = av_div_q(sourceRate, AVRational{divisor, 1});
  // Every divisor-th frame from the first: the last one is kept when it is one of them.
  const std::int64_t counted = sourceFrames > 0 ? (sourceFrames + divisor - 1) / divisor : 1;
  // A source of variable rate has fewer frames than its nominal rate times its length (25 a
  // second, then 5): counted alone they would cover only part of it. The grid runs to its end.
  const std::int64_t timed =
      seconds > 0 ? static_cast<std::int64_t>(std::ceil(seconds * av_q2d(reduced.rate) - 1e-6)) : 0;
  reduced.frames = std::max(counted, timed);
  return reduced;
}

}  // namespace tonaldock::media
