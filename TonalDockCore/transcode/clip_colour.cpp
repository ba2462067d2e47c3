#include "TonalDockCore/transcode/clip_colour.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace tonaldock::media {

namespace {

bool isHD(int width, int height) { return width >= 1280 || height >= 720; }

// 576 active lines (288 per field) are the pictures of the 625-line system.
bool isFromA625LineSystem(int height) { return height == 576 || height == 288; }

bool isFullRangeFormat(int format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
         format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
         format == AV_PIX_FMT_YUVJ411P;
}

AVColorSpace standardDefinitionSpace(int height) {
  return isFromA625LineSystem(height) ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
}

// The matrix tag naming the rule the pixels are read with. Tags the image layer has no exact
// rule for name the rule it does use: constant-luminance BT.2020 is read as the
// non-constant one, FCC as BT.601; RGB, YCgCo and unknown tags as an untagged clip.
AVColorSpace readableSpace(const AVCodecParameters& p) {
  switch (p.color_space) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_SMPTE240M: return p.color_space;
    case AVCOL_SPC_BT2020_CL: return AVCOL_SPC_BT2020_NCL;
    case AVCOL_SPC_FCC: return standardDefinitionSpace(p.height);
    default: return isHD(p.width, p.height) ? AVCOL_SPC_BT709 : standardDefinitionSpace(p.height);
  }
}

image::YCbCrMatrix matrixOf(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return image::YCbCrMatrix::bt601;
    case AVCOL_SPC_BT2020_NCL: return image::YCbCrMatrix::bt2020;
    case AVCOL_SPC_SMPTE240M: return image::YCbCrMatrix::smpte240m;
    default: return image::YCbCrMatrix::bt709;
  }
}

// The primaries and transfer of the system a matrix tag belongs to.
AVColorPrimaries primariesOf(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT470BG: return AVCOL_PRI_BT470BG;
    case AVCOL_SPC_SMPTE170M: return AVCOL_PRI_SMPTE170M;
    case AVCOL_SPC_BT2020_NCL: return AVCOL_PRI_BT2020;
    case AVCOL_SPC_SMPTE240M: return AVCOL_PRI_SMPTE240M;
    default: return AVCOL_PRI_BT709;
  }
}

AVColorTransferCharacteristic transferOf(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return AVCOL_TRC_SMPTE170M;
    case AVCOL_SPC_BT2020_NCL: return AVCOL_TRC_BT2020_10;
    case AVCOL_SPC_SMPTE240M: return AVCOL_TRC_SMPTE240M;
    default: return AVCOL_TRC_BT709;
  }
}

// A tag that names a real set of primaries or transfer curve: FFmpeg knows a name for it and
// it is neither "unspecified" nor reserved.
bool isKnown(AVColorPrimaries primaries) {
  return primaries != AVCOL_PRI_RESERVED0 && primaries != AVCOL_PRI_UNSPECIFIED &&
         primaries != AVCOL_PRI_RESERVED && av_color_primaries_name(primaries) != nullptr;
}

bool isKnown(AVColorTransferCharacteristic transfer) {
  return transfer != AVCOL_TRC_RESERVED0 && transfer != AVCOL_TRC_UNSPECIFIED &&
         transfer != AVCOL_TRC_RESERVED && av_color_transfer_name(transfer) != nullptr;
}

}  // namespace

ClipColour clipColour(const AVCodecParameters& p) {
  ClipColour colour;
  colour.space = readableSpace(p);
  colour.matrix = matrixOf(colour.space);
  colour.primaries = isKnown(p.color_primaries) ? p.color_primaries : primariesOf(colour.space);
  colour.transfer = isKnown(p.color_trc) ? p.color_trc : transferOf(colour.space);
  colour.fullRange = p.color_range == AVCOL_RANGE_JPEG ||
                     (p.color_range == AVCOL_RANGE_UNSPECIFIED && isFullRangeFormat(p.format));
  return colour;
}

ClipColour colourAfterGrading(const AVCodecParameters& parameters, bool lutBurntIn,
                              ColourAfterLUT choice) {
  const ClipColour source = clipColour(parameters);
  const bool untagged = parameters.color_space == AVCOL_SPC_UNSPECIFIED &&
                        !isKnown(parameters.color_primaries) && !isKnown(parameters.color_trc);
  if (!lutBurntIn || choice == ColourAfterLUT::source || untagged) return source;
  ClipColour rec709;
  rec709.fullRange = source.fullRange;
  return rec709;
}

}  // namespace tonaldock::media
