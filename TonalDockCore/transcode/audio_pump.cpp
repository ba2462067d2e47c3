#include "TonalDockCore/transcode/audio_pump.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace tonaldock::media {

namespace {

constexpr int kOutputRate = 48000;

// Timestamps of the output start where the source starts (the clip's start time is subtracted).
class AudioTrackBase : public PumpTrack {
 public:
  AudioTrackBase(const SourceClip& clip, Muxer& muxer, PacketQueue& packets, std::stop_token stop)
      : source_(clip.audio),
        muxer_(muxer),
        packets_(packets),
        stop_(std::move(stop)),
        startTime_(clip.startTime) {}

  bool isReadyForMoreData() override { return muxer_.isReady(); }

 protected:
  // The next packet of the track; nullopt at its end. Throws cancelled on a stop request.
  std::optional<PacketPtr> nextPacket() {
    std::optional<PacketPtr> packet = packets_.pop(stop_);
    if (!packet && stop_.stop_requested()) throw RenderError::cancelled();
    return packet;
  }

  const AVStream* source_;
  Muxer& muxer_;
  PacketQueue& packets_;
  std::stop_token stop_;
  std::int64_t startTime_;
  AVStream* stream_ = nullptr;
};

class AudioCopyTrack final : public AudioTrackBase {
 public:
  AudioCopyTrack(const SourceClip& clip, Muxer& muxer, PacketQueue& packets, std::stop_token stop)
      : AudioTrackBase(clip, muxer, packets, std::move(stop)) {
    stream_ = muxer_.addStream();
    if (avcodec_parameters_copy(stream_->codecpar, source_->codecpar) < 0) {
      throw RenderError::cannotCreateWriter(AVERROR(ENOMEM));
    }
    stream_->codecpar->codec_tag = 0;
    stream_->time_base = source_->time_base;
    startPts_ = av_rescale_q(startTime_, AV_TIME_BASE_Q, source_->time_base);
  }

  bool appendNextSample() override {
    std::optional<PacketPtr> packet = nextPacket();
    if (!packet) return false;
    AVPacket& p = **packet;
    if (p.pts != AV_NOPTS_VALUE) p.pts -= startPts_;
    if (p.dts != AV_NOPTS_VALUE) p.dts -= startPts_;
    av_packet_rescale_ts(&p, source_->time_base, stream_->time_base);
    p.stream_index = stream_->index;
    p.pos = -1;
    muxer_.append(std::move(*packet));
    return true;
  }

  void markAsFinished() override {}

 private:
  std::int64_t startPts_ = 0;
};

class AudioEncodeTrack final : public AudioTrackBase {
 public:
  // Throws audioTrackNotWritable when the AAC encoder cannot be opened.
  AudioEncodeTrack(const SourceClip& clip, const RenderJob& job, CodecContextPtr decoder,
                   Muxer& muxer, PacketQueue& packets, std::stop_token stop)
      : AudioTrackBase(clip, muxer, packets, std::move(stop)),
        decoder_(std::move(decoder)),
        decoded_(makeFrame()),
        resampled_(makeFrame()),
        chunk_(makeFrame()) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec || !decoded_ || !resampled_ || !chunk_) {
      throw RenderError::audioTrackNotWritable(job.source);
    }
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) throw RenderError::audioTrackNotWritable(job.source);
    AVCodecContext& e = *encoder_;
    e.sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.sample_rate = kOutputRate;
    av_channel_layout_default(&e.ch_layout, 2);
    e.bit_rate = job.outputSettings.audioBitrate;
    e.time_base = AVRational{1, kOutputRate};
    if (muxer_.needsGlobalHeaders()) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder_.get(), codec, nullptr) < 0) {
      throw RenderError::audioTrackNotWritable(job.source);
    }
    stream_ = muxer_.addStream();
    if (avcodec_parameters_from_context(stream_->codecpar, encoder_.get()) < 0) {
      throw RenderError::audioTrackNotWritable(job.source);
    }
    stream_->time_base = encoder_->time_base;
    fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4 * encoder_->frame_size));
    if (!fifo_) throw RenderError::audioTrackNotWritable(job.source);
  }

  bool appendNextSample() override {
    for (;;) {
      int status = avcodec_receive_frame(decoder_.get(), decoded_.get());
      if (status == 0) {
        resample(decoded_.get());
        av_frame_unref(decoded_.get());
        encodeFullChunks();
        return true;
      }
      if (status == AVERROR_EOF) return false;
      if (status != AVERROR(EAGAIN)) throw RenderError::writerFailed(status);
      if (draining_) return false;
      std::optional<PacketPtr> packet = nextPacket();
      if (!packet) {
        draining_ = true;
        status = avcodec_send_packet(decoder_.get(), nullptr);
      } else {
        status = avcodec_send_packet(decoder_.get(), packet->get());
      }
      if (status < 0 && status != AVERROR_EOF) throw RenderError::writerFailed(status);
    }
  }

  void markAsFinished() override {
    if (resampler_) resample(nullptr);
    encodeFullChunks();
    // The encoder takes a short last frame.
    if (av_audio_fifo_size(fifo_.get()) > 0) encodeChunk(av_audio_fifo_size(fifo_.get()));
    send(nullptr);
  }

 private:
  // Converts `frame` (null: what the resampler still holds) into the queue of 48 kHz stereo.
  void resample(const AVFrame* frame) {
    if (frame && !resampler_) openResampler(*frame);
    if (!resampler_) return;
    const int inSamples = frame ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(resampler_.get(), inSamples);
    if (capacity <= 0) return;
    av_frame_unref(resampled_.get());
    resampled_->format = AV_SAMPLE_FMT_FLTP;
    resampled_->sample_rate = kOutputRate;
    av_channel_layout_default(&resampled_->ch_layout, 2);
    resampled_->nb_samples = capacity;
    int status = av_frame_get_buffer(resampled_.get(), 0);
    if (status < 0) throw RenderError::writerFailed(status);
    const int produced = swr_convert(resampler_.get(), resampled_->data, capacity,
                                     frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                                     inSamples);
    if (produced < 0) throw RenderError::writerFailed(produced);
    if (produced > 0 &&
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(resampled_->data), produced) < produced) {
      throw RenderError::writerFailed(AVERROR(ENOMEM));
    }
  }

  void openResampler(const AVFrame& frame) {
    AVChannelLayout inLayout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels == 0) {
      av_channel_layout_default(&inLayout, std::max(1, frame.ch_layout.nb_channels));
    } else if (av_channel_layout_copy(&inLayout, &frame.ch_layout) < 0) {
      throw RenderError::writerFailed(AVERROR(ENOMEM));
    }
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLTP, kOutputRate, &inLayout,
                                     static_cast<AVSampleFormat>(frame.format), frame.sample_rate,
                                     0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&stereo);
    resampler_.reset(raw);
    if (status < 0) throw RenderError::writerFailed(status);
    status = swr_init(raw);
    if (status < 0) throw RenderError::writerFailed(status);
    // The sound starts where its first frame lies on the output's timeline.
    std::int64_t first = frame.best_effort_timestamp;
    if (first == AV_NOPTS_VALUE) first = av_rescale_q(startTime_, AV_TIME_BASE_Q, source_->time_base);
    nextPts_ = av_rescale_q(first, source_->time_base, encoder_->time_base) -
               av_rescale_q(startTime_, AV_TIME_BASE_Q, encoder_->time_base);
  }

  void encodeFullChunks() {
    const int frameSize = encoder_->frame_size;
    while (av_audio_fifo_size(fifo_.get()) >= frameSize) encodeChunk(frameSize);
  }

  void encodeChunk(int samples) {
    av_frame_unref(chunk_.get());
    chunk_->format = AV_SAMPLE_FMT_FLTP;
    chunk_->sample_rate = kOutputRate;
    av_channel_layout_default(&chunk_->ch_layout, 2);
    chunk_->nb_samples = samples;
    int status = av_frame_get_buffer(chunk_.get(), 0);
    if (status < 0) throw RenderError::writerFailed(status);
    if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(chunk_->data), samples) < samples) {
      throw RenderError::writerFailed(AVERROR(EIO));
    }
    chunk_->pts = nextPts_;
    nextPts_ += samples;
    send(chunk_.get());
  }

  void send(const AVFrame* frame) { muxer_.encode(encoder_.get(), stream_, frame); }

  CodecContextPtr decoder_;
  CodecContextPtr encoder_;
  SwrPtr resampler_;
  AudioFifoPtr fifo_;
  FramePtr decoded_, resampled_, chunk_;
  bool draining_ = false;
  std::int64_t nextPts_ = 0;
};

CodecContextPtr openDecoder(const AVStream& stream) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) return nullptr;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) return nullptr;
  decoder->pkt_timebase = stream.time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

}  // namespace

std::unique_ptr<PumpTrack> makeAudioTrack(const SourceClip& clip, const RenderJob& job,
                                          Muxer& muxer, PacketQueue& packets,
                                          std::stop_token stop) {
  if (!clip.audio) return nullptr;
  if (clip.audio->codecpar->codec_id == AV_CODEC_ID_AAC) {
    if (avformat_query_codec(muxer.context()->oformat, AV_CODEC_ID_AAC, FF_COMPLIANCE_NORMAL) != 1) {
      throw RenderError::audioTrackNotWritable(job.source);
    }
    return std::make_unique<AudioCopyTrack>(clip, muxer, packets, std::move(stop));
  }
  CodecContextPtr decoder = openDecoder(*clip.audio);
  if (!decoder) return nullptr;
  return std::make_unique<AudioEncodeTrack>(clip, job, std::move(decoder), muxer, packets,
                                            std::move(stop));
}

}  // namespace tonaldock::media
