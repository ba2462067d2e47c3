#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock::media {

// How the video pump writes one codec: FFmpeg's encoder with its profile option, the frame
// the graded picture is rendered into, and the sample-entry code editors tell the flavour by.
struct VideoEncoding {
  const char* encoder;        // FFmpeg's encoder name
  const char* profile;        // value of the encoder's "profile" option
  AVPixelFormat pixelFormat;  // planar YCbCr
  int bitDepth;
  int chromaShiftY;           // 1: 4:2:0, 0: 4:2:2 (both halve the width)
  std::uint32_t codecTag;     // MOV/MP4 sample entry; 0 leaves it to the encoder and muxer
  bool usesBitrate;           // false: the profile sets the rate
};

VideoEncoding videoEncoding(OutputCodec codec);

}  // namespace tonaldock::media
