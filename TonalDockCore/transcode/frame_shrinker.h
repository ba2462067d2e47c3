#pragma once

#include <cstddef>

#include "TonalDockCore/transcode/ffmpeg_handles.h"

namespace tonaldock::media {

// Pixels, either side of the frame a preview delivers.
inline constexpr double kPreviewMaximumSide = 1920;

// Shrinks frames larger than a preview while still in their stored YCbCr form, before the
// image layer turns and converts them: at 4K this costs a twentieth of scaling the RGB
// picture, and both renderings then work on the small frame.
class FrameShrinker {
 public:
  // `flags`: swscale's filter. Lanczos for the picture that is judged; an area average for
  // pictures that only stand in for a moment, at a third of the cost from 4K.
  explicit FrameShrinker(int flags = SWS_LANCZOS) : flags_(flags) {}

  // The frame fitted into maximumSide² (turning it later does not change its longer side); the
  // frame itself when it fits. nullptr when swscale cannot do it. The result lives until the
  // next call.
  const AVFrame* fitted(const AVFrame& frame, double maximumSide = kPreviewMaximumSide);

  // As fitted(), into a frame of its own that outlives later calls (a copy when it fits).
  FramePtr fittedCopy(const AVFrame& frame, double maximumSide);

  // The buffer kept for the next frame.
  std::size_t bytes() const;

 private:
  const AVFrame* scaled(const AVFrame& frame, double maximumSide, bool fresh);

  int flags_;
  SwsPtr scaler_;
  AVPixelFormat from_ = AV_PIX_FMT_NONE;
  int fromWidth_ = 0, fromHeight_ = 0, toWidth_ = 0, toHeight_ = 0;
  FramePtr shrunk_;
};

// Bytes of the buffers a frame holds.
std::size_t frameBytes(const AVFrame& frame);

}  // namespace tonaldock::media
