#include "TonalDockCore/transcode/frame_picture.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace tonaldock::media {

namespace {

// Whether the frame's own layout is one the image layer reads directly: three planes Y, Cb, Cr
// of one sample each, little-endian, 8 to 16 bits, chroma subsampled by at most 2.
bool isDirectlyUsable(const AVPixFmtDescriptor* d) {
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL |
                         AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM |
                         AV_PIX_FMT_FLAG_FLOAT))) {
    return false;
  }
  if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components < 3) return false;
  if (d->log2_chroma_w > 1 || d->log2_chroma_h > 1) return false;
  const int depth = d->comp[0].depth;
  if (depth < 8 || depth > 16) return false;
  const int bytes = depth > 8 ? 2 : 1;
  for (int c = 0; c < 3; ++c) {
    const AVComponentDescriptor& comp = d->comp[c];
    if (comp.plane != c || comp.step != bytes || comp.offset != 0 || comp.shift != 0 ||
        comp.depth != depth) {
      return false;
    }
  }
  return true;
}

}  // namespace

AVPixelFormat FramePicture::planarCounterpart(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  if (isDirectlyUsable(d)) return AV_PIX_FMT_NONE;
  int depth = 8;
  int shiftX = 1, shiftY = 1;
  if (d) {
    for (int c = 0; c < d->nb_components && c < 3; ++c) depth = std::max(depth, int{d->comp[c].depth});
    if (d->flags & AV_PIX_FMT_FLAG_RGB) {
      shiftX = shiftY = 0;  // no chroma to keep: 4:4:4 loses nothing
    } else {
      shiftX = std::min<int>(d->log2_chroma_w, 1);
      shiftY = std::min<int>(d->log2_chroma_h, 1);
    }
  }
  const int bucket = depth <= 8 ? 0 : depth <= 10 ? 1 : depth <= 12 ? 2 : 3;
  static constexpr AVPixelFormat k444[] = {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV444P10LE,
                                           AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV444P16LE};
  static constexpr AVPixelFormat k422[] = {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10LE,
                                           AV_PIX_FMT_YUV422P12LE, AV_PIX_FMT_YUV422P16LE};
  static constexpr AVPixelFormat k420[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE,
                                           AV_PIX_FMT_YUV420P12LE, AV_PIX_FMT_YUV420P16LE};
  if (shiftX == 0 && shiftY == 0) return k444[bucket];
  if (shiftY == 0) return k422[bucket];
  return k420[bucket];
}

image::Image FramePicture::image(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  std::shared_ptr<AVFrame> planar(av_frame_clone(&frame), [](AVFrame* f) { av_frame_free(&f); });
  if (!planar) return {};

  const AVPixelFormat target = planarCounterpart(format);
  if (target != AV_PIX_FMT_NONE) {
    if (!converter_ || converterFrom_ != format || converterWidth_ != frame.width ||
        converterHeight_ != frame.height) {
      converter_.reset(sws_getContext(frame.width, frame.height, format, frame.width,
                                      frame.height, target,
                                      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                      nullptr, nullptr, nullptr));
      if (!converter_) return {};
      converterFrom_ = format;
      converterWidth_ = frame.width;
      converterHeight_ = frame.height;
      // YCbCr stays in its range; RGB becomes YCbCr by the clip's own rule, which the image
      // layer undoes exactly.
      const int coefficients = colour_.matrix == image::YCbCrMatrix::bt601       ? SWS_CS_ITU601
                               : colour_.matrix == image::YCbCrMatrix::bt2020    ? SWS_CS_BT2020
                               : colour_.matrix == image::YCbCrMatrix::smpte240m ? SWS_CS_SMPTE240M
                                                                                 : SWS_CS_ITU709;
      const int* table = sws_getCoefficients(coefficients);
      const int range = colour_.fullRange ? 1 : 0;
      sws_setColorspaceDetails(converter_.get(), table, range, table, range, 0, 1 << 16,
                               1 << 16);
    }
    std::shared_ptr<AVFrame> converted(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!converted) return {};
    converted->format = target;
    converted->width = frame.width;
    converted->height = frame.height;
    if (av_frame_get_buffer(converted.get(), 0) < 0) return {};
    sws_scale(converter_.get(), frame.data, frame.linesize, 0, frame.height, converted->data,
              converted->linesize);
    planar = std::move(converted);
  }

  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(planar->format));
  image::PlanarFrameView view;
  for (int p = 0; p < 3; ++p) {
    view.planes[p] = planar->data[p];
    view.strides[p] = planar->linesize[p];
  }
  view.width = planar->width;
  view.height = planar->height;
  view.format.matrix = colour_.matrix;
  view.format.fullRange = colour_.fullRange;
  view.format.bitDepth = d->comp[0].depth;
  view.format.chromaShiftX = d->log2_chroma_w;
  view.format.chromaShiftY = d->log2_chroma_h;
  return image::Image::fromPlanarFrame(view, rotation_, planar);
}

}  // namespace tonaldock::media
