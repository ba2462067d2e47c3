#pragma once

#include "TonalDockCore/image/image.h"
#include "TonalDockCore/transcode/clip_colour.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"

namespace tonaldock::media {

// Turns decoded frames into images of the image layer at their full precision. Planar 4:2:0,
// 4:2:2 and 4:4:4 frames of 8 to 16 bits are used as they are; other layouts (semi-planar,
// packed, big-endian, RGB) are first rearranged by swscale into the planar format of the same
// depth and subsampling.
class FramePicture {
 public:
  FramePicture(ClipColour colour, image::DisplayRotation rotation)
      : colour_(colour), rotation_(rotation) {}

  // The frame upright, in RGB. The image holds a reference to the frame's buffers. The empty
  // image when the frame cannot be converted.
  image::Image image(const AVFrame& frame);

 private:
  // The planar format `format` is rearranged into, or AV_PIX_FMT_NONE when it is usable as is.
  static AVPixelFormat planarCounterpart(AVPixelFormat format);

  ClipColour colour_;
  image::DisplayRotation rotation_;
  SwsPtr converter_;
  AVPixelFormat converterFrom_ = AV_PIX_FMT_NONE;
  int converterWidth_ = 0, converterHeight_ = 0;
};

}  // namespace tonaldock::media
