#include "TonalDockCore/transcode/source_timecode.h"

#include <cmath>
#include <limits>

namespace tonaldock::media {

namespace {

constexpr const char* kZero = "00:00:00:00";

}  // namespace

SourceTimecode::SourceTimecode(const std::optional<std::string>& start, AVRational frameRate)
    : frameRate_(frameRate) {
  if (frameRate.num <= 0 || frameRate.den <= 0) return;
  // A start the rate cannot hold (a drop-frame mark at 25 frames) is read as no start at all
  // rather than failing the render: the picture matters more than its label.
  if (start && av_timecode_init_from_string(&timecode_, frameRate, start->c_str(), nullptr) == 0) {
    valid_ = true;
  } else if (av_timecode_init_from_string(&timecode_, frameRate, kZero, nullptr) == 0) {
    valid_ = true;
  }
  // A day's timecode starts again at midnight.
  timecode_.flags |= AV_TIMECODE_FLAG_24HOURSMAX;
}

bool SourceTimecode::dropFrame() const {
  return valid_ && (timecode_.flags & AV_TIMECODE_FLAG_DROPFRAME) != 0;
}

std::string SourceTimecode::at(double seconds) const {
  if (!valid_) return "--:--:--:--";
  const double frames = std::isfinite(seconds) && seconds > 0 ? seconds * av_q2d(frameRate_) : 0;
  // Timestamps are exact only to the stream's clock: the nearest frame is meant.
  const double index = std::min(std::round(frames), static_cast<double>(std::numeric_limits<int>::max() / 2));
  char buffer[AV_TIMECODE_STR_SIZE];
  return av_timecode_make_string(&timecode_, buffer, static_cast<int>(index));
}

}  // namespace tonaldock::media
