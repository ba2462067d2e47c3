/*
 * Takes a single picture out of a video, or a frame already decoded, and returns it as JPEG bytes
 * in memory. The path overload opens the file, seeks to a key frame, decodes forward to the wanted
 * time and passes the frame to the other overload, which scales it to square pixels and encodes
 * it. Failures on the way come back as an empty optional, and the handles free whatever was opened
 * so far.
 */
#include "TonalDockCore/transcode/poster_frame.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/local_file.h"

namespace tonaldock::media {

namespace {

// Owns the demuxer and the decoder. The stream pointer is borrowed from the format context and is
// valid only while that lives.
struct Opened {
  InputFormatPtr format;
  AVStream* stream = nullptr;
  CodecContextPtr decoder;
};

std::optional<Opened> open(const std::filesystem::path& video) {
  AVFormatContext* raw = nullptr;
  if (openLocalInput(&raw, video) < 0) return std::nullopt;
  Opened opened;
  // Ownership is taken at once, so the early returns below close the file.
  opened.format.reset(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return std::nullopt;
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0 || !codec) return std::nullopt;
  opened.stream = raw->streams[index];
  opened.decoder.reset(avcodec_alloc_context3(codec));
  if (!opened.decoder ||
      avcodec_parameters_to_context(opened.decoder.get(), opened.stream->codecpar) < 0) {
    return std::nullopt;
  }
  // The picture lies up to a key-frame distance (two seconds in a client preview) after the
  // frame decoding starts from: frame threads get there several times sooner.
  opened.decoder->thread_count = 0;
  opened.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(opened.decoder.get(), codec, nullptr) < 0) return std::nullopt;
  return opened;
}

// The frame at `target` (in the stream's time base): the last one that starts at or before it.
FramePtr frameAt(Opened& opened, std::int64_t target) {
  AVFormatContext* format = opened.format.get();
  // Seeks to a key frame at or before the target, because decoding can only start cleanly there.
  // If that fails, the start of the stream is tried.
  if (av_seek_frame(format, opened.stream->index, target, AVSEEK_FLAG_BACKWARD) < 0) {
    av_seek_frame(format, opened.stream->index, 0, AVSEEK_FLAG_BACKWARD);
  }
  // After a seek the decoder must drop its buffered frames and references, or they would mix with
  // the new position.
  avcodec_flush_buffers(opened.decoder.get());
  FramePtr best, frame = makeFrame();
  PacketPtr packet = makePacket();
  bool draining = false;
  while (frame && packet) {
    int status = avcodec_receive_frame(opened.decoder.get(), frame.get());
    if (status == 0) {
      const std::int64_t pts = frame->best_effort_timestamp;
      // The first frame is kept even when it lies past the target, so a time before the first
      // picture still gives one. With frames at 0, 40 and 80 and a target of 50, 80 ends the loop
      // and 40 is returned.
      if (best && pts != AV_NOPTS_VALUE && pts > target) break;
      best = std::move(frame);
      frame = makeFrame();
      continue;
    }
    // Once draining there is no more input to give, so another EAGAIN has to end the loop or it
    // would spin.
    if (status == AVERROR_EOF || (status == AVERROR(EAGAIN) && draining)) break;
    if (status != AVERROR(EAGAIN)) break;
    status = av_read_frame(format, packet.get());
    // At the end of the file the null packet makes the decoder release the frames it still holds.
    // The last of them is the result when the target lies beyond the end.
    if (status < 0) {
      draining = true;
      avcodec_send_packet(opened.decoder.get(), nullptr);
      continue;
    }
    if (packet->stream_index == opened.stream->index) {
      avcodec_send_packet(opened.decoder.get(), packet.get());
    }
    // Packets of other streams are released here too; the next read does not free the old payload.
    av_packet_unref(packet.get());
  }
  return best;
}

std::optional<std::string> encodeJpeg(const AVFrame& frame) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return std::nullopt;
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) return std::nullopt;
  encoder->width = frame.width;
  encoder->height = frame.height;
  encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
  encoder->color_range = AVCOL_RANGE_JPEG;
  encoder->time_base = AVRational{1, 25};
  // With this flag the encoder takes its fixed quantiser from global_quality, which is in lambda
  // units, hence the factor.
  encoder->flags |= AV_CODEC_FLAG_QSCALE;
  encoder->global_quality = FF_QP2LAMBDA * 3;
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return std::nullopt;
  PacketPtr packet = makePacket();
  // The null frame ends the input, so the encoder hands out its one packet instead of asking for
  // more frames.
  if (!packet || avcodec_send_frame(encoder.get(), &frame) < 0 ||
      avcodec_send_frame(encoder.get(), nullptr) < 0 ||
      avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
    return std::nullopt;
  }
  // An MJPEG packet is a complete JFIF file.
  return std::string(reinterpret_cast<const char*>(packet->data),
                     static_cast<std::size_t>(packet->size));
}

}  // namespace

double firstPreviewTime(double durationSeconds) {
  // A 10-second clip gives 1.0, a 1.2-second clip 0.6.
  return std::min(durationSeconds * 0.5, 1.0);
}

std::optional<std::string> posterJpeg(const std::filesystem::path& video, double seconds,
                                      int maximumSide) {
  auto opened = open(video);
  if (!opened) return std::nullopt;
  const AVStream* stream = opened->stream;
  // Goes through microseconds to stream ticks: 1.5 s is 1500000, or 19200 in a time base of
  // 1/12800. Negative times and NaN become 0.
  std::int64_t target = av_rescale_q(std::llround(std::max(0.0, seconds) * AV_TIME_BASE),
                                     AV_TIME_BASE_Q, stream->time_base);
  // Stream timestamps need not begin at 0, while the caller counts from the first picture.
  if (stream->start_time != AV_NOPTS_VALUE) target += stream->start_time;
  const FramePtr frame = frameAt(*opened, target);
  if (!frame) return std::nullopt;
  // The overload below sees only the frame, so a ratio known only to the container has to be
  // copied onto it.
  frame->sample_aspect_ratio =
      av_guess_sample_aspect_ratio(opened->format.get(), opened->stream, frame.get());
  return posterJpeg(*frame, maximumSide);
}

std::optional<std::string> posterJpeg(const AVFrame& frame, int maximumSide) {
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  // Square pixels for the page, whatever the stream's sample aspect ratio.
  double displayWidth = frame.width;
  const AVRational sar = frame.sample_aspect_ratio;
  // A 1440x1080 frame with a ratio of 4:3 is shown 1920 wide; an unset ratio leaves the width
  // alone.
  if (sar.num > 0 && sar.den > 0) displayWidth *= av_q2d(sar);
  const double scale = std::min(1.0, maximumSide / std::max(displayWidth, double(frame.height)));
  // Halving, rounding and doubling gives even sides of at least 2, which suit 4:2:0 chroma. For
  // 1920x1080 and a maximum of 500 the result is 500x282.
  const int width = std::max(2, static_cast<int>(std::lround(displayWidth * scale / 2)) * 2);
  const int height = std::max(2, static_cast<int>(std::lround(frame.height * scale / 2)) * 2);

  FramePtr scaled = makeFrame();
  if (!scaled) return std::nullopt;
  scaled->format = AV_PIX_FMT_YUVJ420P;
  scaled->width = width;
  scaled->height = height;
  scaled->color_range = AVCOL_RANGE_JPEG;
  // Format and size must be set before this call, which derives the buffer sizes from them.
  if (av_frame_get_buffer(scaled.get(), 0) < 0) return std::nullopt;
  SwsPtr scaler(sws_getContext(frame.width, frame.height,
                               static_cast<AVPixelFormat>(frame.format), width, height,
                               AV_PIX_FMT_YUVJ420P, SWS_AREA | SWS_ACCURATE_RND, nullptr,
                               nullptr, nullptr));
  if (!scaler) return std::nullopt;
  // The video's own matrix and range in, full-range JPEG out.
  const int* sourceMatrix = sws_getCoefficients(
      frame.colorspace == AVCOL_SPC_BT709 || frame.height >= 720 ? SWS_CS_ITU709
                                                                 : SWS_CS_ITU601);
  const int sourceFull = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  // JPEG files are read as full-range BT.601, so the output is fixed to that. 1 << 16 is 1.0 in
  // fixed point, leaving contrast and saturation unchanged.
  sws_setColorspaceDetails(scaler.get(), sourceMatrix, sourceFull,
                           sws_getCoefficients(SWS_CS_ITU601), 1, 0, 1 << 16, 1 << 16);
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, scaled->data,
                scaled->linesize) != height) {
    return std::nullopt;
  }
  return encodeJpeg(*scaled);
}

}  // namespace tonaldock::media
