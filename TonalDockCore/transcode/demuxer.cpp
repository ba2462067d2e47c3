#include "TonalDockCore/transcode/demuxer.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace tonaldock::media {

Demuxer::Demuxer(AVFormatContext* format, std::vector<Route> routes, bool skipOthers)
    : format_(format), routes_(std::move(routes)) {
  if (!skipOthers) return;
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    AVStream* stream = format_->streams[i];
    const bool wanted = std::any_of(routes_.begin(), routes_.end(),
                                    [&](const Route& r) { return r.stream == stream; });
    if (!wanted) stream->discard = AVDISCARD_ALL;
  }
}

void Demuxer::run(std::stop_token stop) {
  pthread_setname_np(pthread_self(), "tonal.demux");
  try {
    while (!stop.stop_requested()) {
      PacketPtr packet = makePacket();
      if (!packet) {
        readError_ = AVERROR(ENOMEM);
        break;
      }
      int status = av_read_frame(format_, packet.get());
      if (status == AVERROR(EAGAIN)) continue;
      if (status == AVERROR_EOF) break;
      if (status < 0) {
        // A stop request interrupts the read; that is no read error.
        if (!stop.stop_requested()) readError_ = status;
        break;
      }
      const auto route = std::find_if(routes_.begin(), routes_.end(), [&](const Route& r) {
        return r.stream->index == packet->stream_index;
      });
      if (route != routes_.end() && !route->queue->push(std::move(packet), stop)) break;
    }
  } catch (const std::bad_alloc&) {
    // A queue that found no memory for one more packet: a read error, not the end of the
    // process, which an exception leaving this thread would be.
    readError_ = AVERROR(ENOMEM);
  }
  for (const Route& route : routes_) route.queue->close();
}

}  // namespace tonaldock::media
