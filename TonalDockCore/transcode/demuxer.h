#pragma once

#include <optional>
#include <stop_token>

#include "TonalDockCore/transcode/bounded_queue.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"

namespace tonaldock::media {

using PacketQueue = BoundedQueue<PacketPtr>;

// Reads the source's packets in file order and hands those of the video and the sound track to
// their pumps' queues. Full queues hold the reading back, so memory stays flat however long
// the clip is.
class Demuxer {
 public:
  // `audio` and `audioQueue` may be null (no sound in the output).
  Demuxer(AVFormatContext* format, const AVStream* video, PacketQueue& videoQueue,
          const AVStream* audio, PacketQueue* audioQueue)
      : format_(format), video_(video), videoQueue_(videoQueue), audio_(audio),
        audioQueue_(audioQueue) {}

  // Reads to the end of the file, a read error or a stop request; always closes both queues, so
  // the pumps see the end of their track.
  void run(std::stop_token stop);

  // The read error that ended the file early, if any. Valid after run() returned.
  std::optional<int> readError() const { return readError_; }

 private:
  AVFormatContext* format_;
  const AVStream* video_;
  PacketQueue& videoQueue_;
  const AVStream* audio_;
  PacketQueue* audioQueue_;
  std::optional<int> readError_;
};

}  // namespace tonaldock::media
