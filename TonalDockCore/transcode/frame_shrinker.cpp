#include "TonalDockCore/transcode/frame_shrinker.h"

#include <algorithm>
#include <cmath>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace tonaldock::media {

namespace {

// YCbCr becomes planar 4:4:4 of its depth (the chroma is scaled, not subsampled again);
// other layouts keep their own format, which the frame picture knows how to read.
AVPixelFormat shrunkFormat(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) || d->nb_components < 3) {
    return format;
  }
  const int depth = d->comp[0].depth;
  if (depth <= 8) return AV_PIX_FMT_YUV444P;
  if (depth <= 10) return AV_PIX_FMT_YUV444P10LE;
  if (depth <= 12) return AV_PIX_FMT_YUV444P12LE;
  return AV_PIX_FMT_YUV444P16LE;
}

// The luma-only format of a planar 4:2:0 format whose chroma planes can stand in the 4:4:4
// result as they are; AV_PIX_FMT_NONE for any other format.
AVPixelFormat lumaOfPlanar420(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUV420P: return AV_PIX_FMT_GRAY8;
    case AV_PIX_FMT_YUV420P10LE: return AV_PIX_FMT_GRAY10LE;
    case AV_PIX_FMT_YUV420P12LE: return AV_PIX_FMT_GRAY12LE;
    case AV_PIX_FMT_YUV420P16LE: return AV_PIX_FMT_GRAY16LE;
    default: return AV_PIX_FMT_NONE;
  }
}

// `buffer` ready for a frame of this layout. The last frame's buffer is reused once the
// pictures made from it are gone: fresh buffers of this size cost more in page faults than
// the scaling itself.
bool readyBuffer(FramePtr& buffer, AVPixelFormat format, int width, int height, bool fresh) {
  if (!fresh && buffer && av_frame_is_writable(buffer.get()) && buffer->format == format &&
      buffer->width == width && buffer->height == height) {
    return true;
  }
  buffer = makeFrame();
  if (!buffer) return false;
  buffer->format = format;
  buffer->width = width;
  buffer->height = height;
  if (av_frame_get_buffer(buffer.get(), 0) < 0) {
    buffer.reset();
    return false;
  }
  return true;
}

}  // namespace

const AVFrame* FrameShrinker::fitted(const AVFrame& frame, double maximumSide) {
  return scaled(frame, maximumSide, false);
}

FramePtr FrameShrinker::fittedCopy(const AVFrame& frame, double maximumSide) {
  const AVFrame* result = scaled(frame, maximumSide, true);
  if (!result) return nullptr;
  if (result == &frame) return FramePtr(av_frame_clone(&frame));
  return std::move(shrunk_);
}

std::size_t FrameShrinker::bytes() const {
  return (shrunk_ ? frameBytes(*shrunk_) : 0) + (luma_ ? frameBytes(*luma_) : 0);
}

FramePtr FrameShrinker::sizedTo(const AVFrame& frame, int width, int height) {
  if (width == frame.width && height == frame.height) return FramePtr(av_frame_clone(&frame));
  const auto format = static_cast<AVPixelFormat>(frame.format);
  if (lumaOfPlanar420(format) != AV_PIX_FMT_NONE && AV_CEIL_RSHIFT(frame.width, 1) == width &&
      AV_CEIL_RSHIFT(frame.height, 1) == height) {
    return withOwnChroma(frame, width, height);
  }
  const AVFrame* result = resized(frame, width, height, false);
  return result ? FramePtr(av_frame_clone(result)) : nullptr;
}

// 4K 4:2:0 to 1080p: only the luma is scaled. The chroma planes already have the written size
// and swscale's filter for them is the identity (same count, same sample positions), so the
// result refers to the frame's own planes instead of holding a copy (8 MB at 10 bits, and a
// pass of the scaler saved); the caller's reference lets them go back to the decoder with the
// frame.
FramePtr FrameShrinker::withOwnChroma(const AVFrame& frame, int width, int height) {
  const AVPixelFormat luma = lumaOfPlanar420(static_cast<AVPixelFormat>(frame.format));
  if (!scaleInto(luma_, frame, luma, width, height, false)) return nullptr;
  FramePtr result = makeFrame();
  if (!result) return nullptr;
  result->format = shrunkFormat(static_cast<AVPixelFormat>(frame.format));
  result->width = width;
  result->height = height;
  result->buf[0] = av_buffer_ref(luma_->buf[0]);
  result->data[0] = luma_->data[0];
  result->linesize[0] = luma_->linesize[0];
  if (!result->buf[0]) return nullptr;
  for (int p = 1; p < 3; ++p) {
    AVBufferRef* plane = av_frame_get_plane_buffer(const_cast<AVFrame*>(&frame), p);
    result->buf[p] = plane ? av_buffer_ref(plane) : nullptr;
    if (!result->buf[p]) return nullptr;
    result->data[p] = frame.data[p];
    result->linesize[p] = frame.linesize[p];
  }
  return result;
}

const AVFrame* FrameShrinker::scaled(const AVFrame& frame, double maximumSide, bool fresh) {
  const double longest = std::max(frame.width, frame.height);
  if (longest <= maximumSide) return &frame;
  const double scale = maximumSide / longest;
  const int width = std::max(1, static_cast<int>(std::lround(frame.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(frame.height * scale)));
  return resized(frame, width, height, fresh);
}

bool FrameShrinker::prepareScaler(const AVFrame& frame, AVPixelFormat target, int width,
                                  int height) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  if (scaler_ && from_ == format && to_ == target && fromWidth_ == frame.width &&
      fromHeight_ == frame.height && toWidth_ == width && toHeight_ == height) {
    return true;
  }
  // No accurate rounding: at 10 bits it costs swscale its fast paths for a difference below
  // one code value. A luma-only target reads the frame's first plane with the same filter.
  const AVPixelFormat source = target == lumaOfPlanar420(format) ? target : format;
  scaler_.reset(sws_getContext(frame.width, frame.height, source, width, height, target, flags_,
                               nullptr, nullptr, nullptr));
  if (!scaler_) return false;
  // Values keep their range and matrix: the image layer converts them by the clip's rule.
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler_.get(), &inverse, &sourceRange, &table, &targetRange,
                               &brightness, &contrast, &saturation) >= 0) {
    sws_setColorspaceDetails(scaler_.get(), inverse, sourceRange, inverse, sourceRange,
                             brightness, contrast, saturation);
  }
  from_ = format;
  to_ = target;
  fromWidth_ = frame.width;
  fromHeight_ = frame.height;
  toWidth_ = width;
  toHeight_ = height;
  return true;
}

bool FrameShrinker::scaleInto(FramePtr& into, const AVFrame& frame, AVPixelFormat target,
                              int width, int height, bool fresh) {
  return prepareScaler(frame, target, width, height) &&
         readyBuffer(into, target, width, height, fresh) &&
         sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, into->data,
                   into->linesize) == height;
}

const AVFrame* FrameShrinker::resized(const AVFrame& frame, int width, int height, bool fresh) {
  const AVPixelFormat target = shrunkFormat(static_cast<AVPixelFormat>(frame.format));
  return scaleInto(shrunk_, frame, target, width, height, fresh) ? shrunk_.get() : nullptr;
}

std::size_t frameBytes(const AVFrame& frame) {
  std::size_t bytes = 0;
  for (const AVBufferRef* buffer : frame.buf) {
    if (buffer) bytes += buffer->size;
  }
  return bytes;
}

}  // namespace tonaldock::media
