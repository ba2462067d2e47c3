#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/pixfmt.h>
}

#include "TonalDockCore/image/colour_after_lut.h"
#include "TonalDockCore/image/pixel_buffers.h"

namespace tonaldock::media {

// How a clip's YCbCr values are read, and the colour description an output made from it
// carries. One decision serves the render engine and the preview renderer, and the output
// names exactly the rule its pixels were read and written with, so no player has to guess.
//
// Tagged clips keep their tags. Untagged ones are read as the pictures of their size are made:
// HD (1280 wide or 720 high and up) as BT.709; smaller ones as BT.601, tagged as the
// standard-definition system of their height (576 and 288 lines: the 625-line system,
// bt470bg matrix and primaries; other heights: the 525-line system, smpte170m), with the
// BT.601 transfer (smpte170m, the same curve as BT.709; "bt470bg"'s gamma 2.8 describes no
// video camera). The range is limited unless tagged full or stored in a full-range ("J")
// format.
struct ClipColour {
  image::YCbCrMatrix matrix = image::YCbCrMatrix::bt709;
  bool fullRange = false;

  AVColorSpace space = AVCOL_SPC_BT709;
  AVColorPrimaries primaries = AVCOL_PRI_BT709;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;
  AVColorRange range() const { return fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG; }

  bool operator==(const ClipColour&) const = default;
};

ClipColour clipColour(const AVCodecParameters& parameters);

// What an output made from a clip is written with and says it is. A burnt-in LUT gives Rec. 709
// (matrix, primaries, transfer; the range stays the source's) unless the look keeps the
// source's colour. Without a LUT, and for a clip that says nothing about its colour (whose
// pictures are taken as Rec. 709 material already), the clip's own rule stays.
ClipColour colourAfterGrading(const AVCodecParameters& parameters, bool lutBurntIn,
                              ColourAfterLUT choice);

}  // namespace tonaldock::media
