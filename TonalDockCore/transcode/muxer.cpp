#include "TonalDockCore/transcode/muxer.h"

#include <pthread.h>

#include "TonalDockCore/thread_start.h"
#include "TonalDockCore/transcode/local_file.h"
#include "TonalDockCore/transcode/own_output.h"
#include "TonalDockCore/transcode/render_error.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace tonaldock::media {

Muxer::Muxer(std::filesystem::path file, OutputContainer container, bool optimizeForNetwork,
             AVIOInterruptCB interrupt)
    : file_(std::move(file)), optimizeForNetwork_(optimizeForNetwork) {
  // The file name ends in ".sb-…", so the format is named, not guessed.
  const char* format = container == OutputContainer::mov ? "mov" : "mp4";
  int status = avformat_alloc_output_context2(&context_, nullptr, format,
                                              localFileURL(file_).c_str());
  if (status < 0 || !context_) throw RenderError::cannotCreateWriter(status < 0 ? status : AVERROR(ENOMEM));
  context_->interrupt_callback = interrupt;
  // The faststart pass reopens the file by this URL.
  context_->protocol_whitelist = av_strdup("file");
  if (!context_->protocol_whitelist) {
    avformat_free_context(context_);
    context_ = nullptr;
    throw RenderError::cannotCreateWriter(AVERROR(ENOMEM));
  }
}

Muxer::~Muxer() {
  stopWriting(/*drain=*/false);
  if (context_) {
    if (context_->pb) avio_closep(&context_->pb);
    avformat_free_context(context_);
  }
}

bool Muxer::needsGlobalHeaders() const {
  return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

AVStream* Muxer::addStream() {
  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream) throw RenderError::cannotCreateWriter(AVERROR(ENOMEM));
  return stream;
}

void Muxer::start() {
  int status = openLocalOutput(&context_->pb, file_, &context_->interrupt_callback);
  if (status < 0) throw RenderError::cannotCreateWriter(status);
  markAsOwnOutput(&context_->metadata);
  AVDictionary* options = nullptr;
  if (optimizeForNetwork_) av_dict_set(&options, "movflags", "+faststart", 0);
  status = avformat_write_header(context_, &options);
  av_dict_free(&options);
  if (status < 0) throw RenderError::cannotCreateWriter(status);
  try {
    writer_ = startThread([this] { writeLoop(); });
  } catch (const ThreadStartError& error) {
    throw RenderError::cannotStartThread(error.errnoValue());
  }
}

void Muxer::setReadinessListener(std::function<void()> listener) {
  // Shared, so that the writer thread takes it without copying (and allocating) anything.
  auto shared = listener ? std::make_shared<const std::function<void()>>(std::move(listener))
                         : nullptr;
  std::lock_guard guard(lock_);
  readinessListener_ = std::move(shared);
}

bool Muxer::isReady() {
  std::lock_guard guard(lock_);
  // After a failure the pumps must go on to append() and learn about it.
  return failure_ || queue_.size() < kReadyBelow;
}

void Muxer::append(PacketPtr packet) {
  {
    std::lock_guard guard(lock_);
    if (failure_) throw RenderError::writerFailed(*failure_);
    queue_.push_back(std::move(packet));
  }
  queueChanged_.notify_all();
}

void Muxer::writeLoop() {
  pthread_setname_np(pthread_self(), "tonal.writer");
  for (;;) {
    PacketPtr packet;
    std::shared_ptr<const std::function<void()>> listener;
    {
      std::unique_lock lock(lock_);
      queueChanged_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty() || failure_) return;
      packet = std::move(queue_.front());
      queue_.pop_front();
      listener = readinessListener_;
    }
    // Takes over the packet's data (and leaves it blank) also on failure.
    int status = av_interleaved_write_frame(context_, packet.get());
    if (status < 0) {
      std::lock_guard guard(lock_);
      failure_ = status;
      queue_.clear();
    }
    if (listener) (*listener)();
  }
}

void Muxer::stopWriting(bool drain) {
  {
    std::lock_guard guard(lock_);
    closing_ = true;
    if (!drain) queue_.clear();
  }
  queueChanged_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void Muxer::finish() {
  stopWriting(/*drain=*/true);
  if (failure_) throw RenderError::writerFailed(*failure_);
  int status = av_write_trailer(context_);
  if (status < 0) throw RenderError::writerFailed(status);
  status = avio_closep(&context_->pb);
  if (status < 0) throw RenderError::writerFailed(status);
}

void Muxer::encode(AVCodecContext* encoder, const AVStream* stream, const AVFrame* frame,
                   const std::function<void(std::int64_t)>& written) {
  int status = avcodec_send_frame(encoder, frame);
  if (status < 0) throw RenderError::writerFailed(status);
  for (;;) {
    PacketPtr packet = makePacket();
    if (!packet) throw RenderError::writerFailed(AVERROR(ENOMEM));
    status = avcodec_receive_packet(encoder, packet.get());
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    if (status < 0) throw RenderError::writerFailed(status);
    if (written && packet->pts != AV_NOPTS_VALUE) written(packet->pts);
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
    append(std::move(packet));
  }
}

}  // namespace tonaldock::media
