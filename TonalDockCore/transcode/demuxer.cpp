#include "TonalDockCore/transcode/demuxer.h"

#include <pthread.h>

namespace tonaldock::media {

void Demuxer::run(std::stop_token stop) {
  pthread_setname_np(pthread_self(), "tonal.demux");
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
    if (packet->stream_index == video_->index) {
      if (!videoQueue_.push(std::move(packet), stop)) break;
    } else if (audioQueue_ && audio_ && packet->stream_index == audio_->index) {
      if (!audioQueue_->push(std::move(packet), stop)) break;
    }
  }
  videoQueue_.close();
  if (audioQueue_) audioQueue_->close();
}

}  // namespace tonaldock::media
