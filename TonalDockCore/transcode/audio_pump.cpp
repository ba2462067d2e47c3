#include "TonalDockCore/transcode/audio_pump.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace tonaldock::media {

namespace {

constexpr int kStereoRate = 48000;
// Samples per encoder call when the encoder takes any number (PCM).
constexpr int kPcmChunk = 1024;

// A layout FFmpeg can convert: an unordered one becomes the usual order for its channel count.
AVChannelLayout usableLayout(const AVChannelLayout& layout) {
  AVChannelLayout out{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels == 0) {
    av_channel_layout_default(&out, std::max(1, layout.nb_channels));
  } else if (av_channel_layout_copy(&out, &layout) < 0) {
    throw RenderError::writerFailed(AVERROR(ENOMEM));
  }
  return out;
}

// The output's sound: codec, sample format, channels and rate.
struct SoundFormat {
  AVCodecID codec = AV_CODEC_ID_AAC;
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_FLTP;
  AVChannelLayout layout{};
  int rate = kStereoRate;
};

// Timestamps of the output start where the source starts (the clip's start time is subtracted).
class AudioTrackBase : public PumpTrack {
 public:
  AudioTrackBase(const SourceClip& clip, const AVStream& stream, Muxer& muxer,
                 PacketQueue& packets, std::stop_token stop)
      : source_(&stream),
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
  AudioCopyTrack(const SourceClip& clip, const AVStream& stream, Muxer& muxer,
                 PacketQueue& packets, std::stop_token stop)
      : AudioTrackBase(clip, stream, muxer, packets, std::move(stop)) {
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
  // Throws audioTrackNotWritable when no encoder takes the sound.
  AudioEncodeTrack(const SourceClip& clip, const AVStream& stream, const RenderJob& job,
                   SoundLayout layout, CodecContextPtr decoder, Muxer& muxer,
                   PacketQueue& packets, std::stop_token stop)
      : AudioTrackBase(clip, stream, muxer, packets, std::move(stop)),
        decoder_(std::move(decoder)),
        decoded_(makeFrame()),
        resampled_(makeFrame()),
        chunk_(makeFrame()) {
    if (!decoded_ || !resampled_ || !chunk_) throw RenderError::audioTrackNotWritable(job.source);
    if (layout == SoundLayout::stereo) {
      av_channel_layout_default(&format_.layout, 2);
      if (!openEncoder(job)) throw RenderError::audioTrackNotWritable(job.source);
    } else {
      format_.layout = usableLayout(decoder_->ch_layout);
      format_.rate = decoder_->sample_rate;
      // AAC has no room for some layouts or rates; PCM carries any.
      if (layout == SoundLayout::asSourcePCM || !openEncoder(job)) {
        const bool wide = av_get_bytes_per_sample(decoder_->sample_fmt) > 2 ||
                          stream.codecpar->bits_per_raw_sample > 16;
        format_.codec = wide ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S16LE;
        format_.sampleFormat = wide ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
        if (!openEncoder(job)) throw RenderError::audioTrackNotWritable(job.source);
      }
    }
    stream_ = muxer_.addStream();
    if (avcodec_parameters_from_context(stream_->codecpar, encoder_.get()) < 0) {
      throw RenderError::audioTrackNotWritable(job.source);
    }
    stream_->time_base = encoder_->time_base;
    chunkSize_ = encoder_->frame_size > 0 ? encoder_->frame_size : kPcmChunk;
    fifo_.reset(av_audio_fifo_alloc(format_.sampleFormat, format_.layout.nb_channels,
                                    4 * chunkSize_));
    if (!fifo_) throw RenderError::audioTrackNotWritable(job.source);
  }

  ~AudioEncodeTrack() override { av_channel_layout_uninit(&format_.layout); }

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
  // Opens the encoder for `format_`; false when it does not take that format.
  bool openEncoder(const RenderJob& job) {
    const AVCodec* codec = avcodec_find_encoder(format_.codec);
    if (!codec) return false;
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) return false;
    AVCodecContext& e = *encoder_;
    e.sample_fmt = format_.sampleFormat;
    e.sample_rate = format_.rate;
    if (av_channel_layout_copy(&e.ch_layout, &format_.layout) < 0) return false;
    if (format_.codec == AV_CODEC_ID_AAC) e.bit_rate = job.outputSettings.audioBitrate;
    e.time_base = AVRational{1, format_.rate};
    if (muxer_.needsGlobalHeaders()) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder_.get(), codec, nullptr) < 0) {
      encoder_.reset();
      return false;
    }
    return true;
  }

  // Fills `frame` with room for `samples` of the output's format.
  void prepareOutputFrame(AVFrame& frame, int samples) {
    av_frame_unref(&frame);
    frame.format = format_.sampleFormat;
    frame.sample_rate = format_.rate;
    if (av_channel_layout_copy(&frame.ch_layout, &format_.layout) < 0) {
      throw RenderError::writerFailed(AVERROR(ENOMEM));
    }
    frame.nb_samples = samples;
    const int status = av_frame_get_buffer(&frame, 0);
    if (status < 0) throw RenderError::writerFailed(status);
  }

  // Converts `frame` (null: what the resampler still holds) into the queue of output samples.
  void resample(const AVFrame* frame) {
    if (frame && !resampler_) openResampler(*frame);
    if (!resampler_) return;
    const int inSamples = frame ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(resampler_.get(), inSamples);
    if (capacity <= 0) return;
    prepareOutputFrame(*resampled_, capacity);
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
    AVChannelLayout inLayout = usableLayout(frame.ch_layout);
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &format_.layout, format_.sampleFormat, format_.rate,
                                     &inLayout, static_cast<AVSampleFormat>(frame.format),
                                     frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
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
    while (av_audio_fifo_size(fifo_.get()) >= chunkSize_) encodeChunk(chunkSize_);
  }

  void encodeChunk(int samples) {
    prepareOutputFrame(*chunk_, samples);
    if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(chunk_->data), samples) < samples) {
      throw RenderError::writerFailed(AVERROR(EIO));
    }
    chunk_->pts = nextPts_;
    nextPts_ += samples;
    send(chunk_.get());
  }

  void send(const AVFrame* frame) { muxer_.encode(encoder_.get(), stream_, frame); }

  SoundFormat format_;
  int chunkSize_ = kPcmChunk;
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

// 1 for the clip's first sound track.
int trackNumber(const SourceClip& clip, const AVStream& stream) {
  const auto& tracks = clip.audioTracks;
  return static_cast<int>(std::find(tracks.begin(), tracks.end(), &stream) - tracks.begin()) + 1;
}

}  // namespace

std::unique_ptr<PumpTrack> makeAudioTrack(const SourceClip& clip, const AVStream& stream,
                                          const RenderJob& job, SoundLayout layout, Muxer& muxer,
                                          PacketQueue& packets, std::stop_token stop) {
  if (stream.codecpar->codec_id == AV_CODEC_ID_AAC && layout != SoundLayout::asSourcePCM) {
    if (avformat_query_codec(muxer.context()->oformat, AV_CODEC_ID_AAC, FF_COMPLIANCE_NORMAL) != 1) {
      throw RenderError::audioTrackNotWritable(job.source);
    }
    return std::make_unique<AudioCopyTrack>(clip, stream, muxer, packets, std::move(stop));
  }
  CodecContextPtr decoder = openDecoder(stream);
  if (!decoder) {
    if (layout == SoundLayout::stereo) return nullptr;
    throw RenderError::cannotReadAudioTrack(clip.path, trackNumber(clip, stream));
  }
  return std::make_unique<AudioEncodeTrack>(clip, stream, job, layout, std::move(decoder), muxer,
                                            packets, std::move(stop));
}

}  // namespace tonaldock::media
