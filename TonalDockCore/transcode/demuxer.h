#pragma once

#include <optional>
#include <stop_token>
#include <vector>

#include "TonalDockCore/transcode/bounded_queue.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"

namespace tonaldock::media {

using PacketQueue = BoundedQueue<PacketPtr>;

// Reads a source's packets in file order and hands those of each wanted track to its pump's
// queue. Full queues hold the reading back, so memory stays flat however long the clip is.
class Demuxer {
 public:
  struct Route {
    const AVStream* stream;
    PacketQueue* queue;
  };

  // `routes`: the tracks to read and where their packets go; packets of other tracks are
  // dropped. With `skipOthers` FFmpeg is told to skip the other tracks' data where the
  // container allows it (reading the sound of an original without its picture).
  Demuxer(AVFormatContext* format, std::vector<Route> routes, bool skipOthers = false);

  // Reads to the end of the file, a read error or a stop request; always closes every queue,
  // so the pumps see the end of their track.
  void run(std::stop_token stop);

  // The read error that ended the file early, if any. Valid after run() returned.
  std::optional<int> readError() const { return readError_; }

 private:
  AVFormatContext* format_;
  std::vector<Route> routes_;
  std::optional<int> readError_;
};

}  // namespace tonaldock::media
