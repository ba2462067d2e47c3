#pragma once

#include <cstdint>
#include <vector>

#include "TonalDockCore/transcode/ffmpeg_handles.h"

namespace tonaldock::media {

// The key frames of a clip's video stream by presentation time, taken from the demuxer's index
// without decoding.
//
// MP4 and MOV index their samples by decode time; with B-frames a key frame is shown some
// frames after it is decoded (and after an open group's leading pictures, more still). The
// offset is read from the key-frame packets themselves: those seen when the index is made and
// every one read later. A key frame not yet read is placed by the offset of the last one read
// before it, or else the nearest one read.
class KeyFrameIndex {
 public:
  // Reads the index of `video`. Reads packets from the start until the second key frame (or a
  // few dozen packets) to learn the offset; leaves the demuxer anywhere. Empty when the
  // demuxer has no index (MPEG-TS) or no key frame in it.
  static KeyFrameIndex read(AVFormatContext& format, AVStream& video);

  bool empty() const { return entries_.empty(); }
  int size() const { return static_cast<int>(entries_.size()); }

  // The last key frame shown at or before `timestamp` (presentation time, stream time base);
  // -1 when the first one is shown later.
  int lastAtOrBefore(std::int64_t timestamp) const;
  // Presentation timestamp of key frame `i`, in the stream's time base.
  std::int64_t presentationTime(int i) const { return entries_[static_cast<std::size_t>(i)].pts; }
  // Decode timestamp of key frame `i` as the index has it.
  std::int64_t indexTime(int i) const { return entries_[static_cast<std::size_t>(i)].dts; }

  // Takes the presentation time of a key-frame packet read from the file.
  void learn(const AVPacket& packet);

 private:
  struct Entry {
    std::int64_t dts = 0;
    std::int64_t pos = -1;
    std::int64_t pts = 0;
    bool known = false;  // pts read from the packet, not estimated
  };
  void estimateUnknown();

  std::vector<Entry> entries_;
};

}  // namespace tonaldock::media
