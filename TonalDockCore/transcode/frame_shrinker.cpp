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

std::size_t FrameShrinker::bytes() const { return shrunk_ ? frameBytes(*shrunk_) : 0; }

const AVFrame* FrameShrinker::sizedTo(const AVFrame& frame, int width, int height) {
  if (width == frame.width && height == frame.height) return &frame;
  return resized(frame, width, height, false);
}

const AVFrame* FrameShrinker::scaled(const AVFrame& frame, double maximumSide, bool fresh) {
  const double longest = std::max(frame.width, frame.height);
  if (longest <= maximumSide) return &frame;
  const double scale = maximumSide / longest;
  const int width = std::max(1, static_cast<int>(std::lround(frame.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(frame.height * scale)));
  return resized(frame, width, height, fresh);
}

const AVFrame* FrameShrinker::resized(const AVFrame& frame, int width, int height, bool fresh) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const AVPixelFormat target = shrunkFormat(format);
  if (!scaler_ || from_ != format || fromWidth_ != frame.width || fromHeight_ != frame.height ||
      toWidth_ != width || toHeight_ != height) {
    // No accurate rounding: at 10 bits it costs swscale its fast paths for a difference
    // below one code value.
    scaler_.reset(sws_getContext(frame.width, frame.height, format, width, height, target,
                                 flags_, nullptr, nullptr, nullptr));
    if (!scaler_) return nullptr;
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
    fromWidth_ = frame.width;
    fromHeight_ = frame.height;
    toWidth_ = width;
    toHeight_ = height;
  }
  // The last frame's buffer is reused once the pictures made from it are gone: fresh
  // buffers of this size cost more in page faults than the scaling itself.
  if (fresh || !shrunk_ || !av_frame_is_writable(shrunk_.get()) || shrunk_->format != target ||
      shrunk_->width != width || shrunk_->height != height) {
    shrunk_ = makeFrame();
    if (!shrunk_) return nullptr;
    shrunk_->format = target;
    shrunk_->width = width;
    shrunk_->height = height;
    if (av_frame_get_buffer(shrunk_.get(), 0) < 0) {
      shrunk_.reset();
      return nullptr;
    }
  }
  if (sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, shrunk_->data,
                shrunk_->linesize) != height) {
    return nullptr;
  }
  return shrunk_.get();
}

std::size_t frameBytes(const AVFrame& frame) {
  std::size_t bytes = 0;
  for (const AVBufferRef* buffer : frame.buf) {
    if (buffer) bytes += buffer->size;
  }
  return bytes;
}

}  // namespace tonaldock::media
