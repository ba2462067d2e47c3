#pragma once

#include <cstddef>

#include "TonalDockCore/transcode/ffmpeg_handles.h"

namespace tonaldock::media {

// Pixels, either side of the frame a preview delivers.
inline constexpr double kPreviewMaximumSide = 1920;

// Shrinks frames while still in their stored YCbCr form (into planar 4:4:4 of their depth,
// range and matrix untouched), before the image layer turns and converts them: at 4K this
// costs a twentieth of scaling the RGB picture, and the grading then works on the small frame.
// Previews shrink to fit their side, renders to the size they write.
class FrameShrinker {
 public:
  // `flags`: swscale's filter. Lanczos for the picture that is judged; an area average for
  // pictures that only stand in for a moment, at a third of the cost from 4K.
  explicit FrameShrinker(int flags = SWS_LANCZOS) : flags_(flags) {}

  // The frame fitted into maximumSide² (turning it later does not change its longer side); the
  // frame itself when it fits. nullptr when swscale cannot do it. The result lives until the
  // next call.
  const AVFrame* fitted(const AVFrame& frame, double maximumSide = kPreviewMaximumSide);

  // The frame at exactly width × height as stored (before turning), as a reference of the
  // caller's own; another reference to the frame when it has that size. nullptr when swscale
  // cannot do it. At exactly half the size of planar 4:2:0 the result's chroma planes are the
  // frame's own: they already have the output's size, and swscale would only copy them.
  FramePtr sizedTo(const AVFrame& frame, int width, int height);

  // As fitted(), into a frame of its own that outlives later calls (a copy when it fits).
  FramePtr fittedCopy(const AVFrame& frame, double maximumSide);

  // The buffer kept for the next frame.
  std::size_t bytes() const;

 private:
  const AVFrame* scaled(const AVFrame& frame, double maximumSide, bool fresh);
  const AVFrame* resized(const AVFrame& frame, int width, int height, bool fresh);
  FramePtr withOwnChroma(const AVFrame& frame, int width, int height);
  bool prepareScaler(const AVFrame& frame, AVPixelFormat target, int width, int height);
  // `frame` scaled by the prepared scaler into `into`, made ready for `target` at that size.
  bool scaleInto(FramePtr& into, const AVFrame& frame, AVPixelFormat target, int width,
                 int height, bool fresh);

  int flags_;
  SwsPtr scaler_;
  AVPixelFormat from_ = AV_PIX_FMT_NONE, to_ = AV_PIX_FMT_NONE;
  int fromWidth_ = 0, fromHeight_ = 0, toWidth_ = 0, toHeight_ = 0;
  FramePtr shrunk_;
  FramePtr luma_;  // the scaled luma beside a frame's own chroma
};

// Bytes of the buffers a frame holds.
std::size_t frameBytes(const AVFrame& frame);

}  // namespace tonaldock::media
