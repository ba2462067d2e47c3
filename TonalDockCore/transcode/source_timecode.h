#pragma once

#include <optional>
#include <string>

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/timecode.h>
}

namespace tonaldock::media {

// The timecode a source's frames carry: its start timecode counted on at the source's frame
// rate, drop-frame where the start is written with ";" (29.97 and 59.94). A source without a
// timecode counts from 00:00:00:00.
class SourceTimecode {
 public:
  // `start` as the file stores it ("10:00:00:00", "00:00:59;29"); `frameRate` is the video's.
  SourceTimecode(const std::optional<std::string>& start, AVRational frameRate);

  // The timecode of the frame shown `seconds` after the first frame: the frame index is the
  // time at the source's rate, so frames dropped or repeated on the way keep their own
  // timecode, and frames of variable-rate sources are counted by their timestamp.
  std::string at(double seconds) const;

  bool dropFrame() const;

 private:
  AVTimecode timecode_{};
  AVRational frameRate_{0, 1};
  bool valid_ = false;
};

}  // namespace tonaldock::media
