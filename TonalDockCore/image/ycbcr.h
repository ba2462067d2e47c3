#pragma once

// The YCbCr ↔ RGB rule of a format as affine maps between sample codes and normalised RGB.
// Decoding and encoding use the same constants, so an untouched pixel comes back as its own
// code.

#include "TonalDockCore/image/pixel_buffers.h"

namespace tonaldock::image {

struct YCbCrCoefficients {
  // Decoding: with y = Y − yOffset, cb = Cb − cOffset, cr = Cr − cOffset (codes),
  // R = yScale·y + crToR·cr, G = yScale·y + cbToG·cb + crToG·cr, B = yScale·y + cbToB·cb.
  float yOffset, cOffset;
  float yScale, crToR, cbToG, crToG, cbToB;
  // Encoding: Y = dot(toY, RGB) + yOffset, Cb = dot(toCb, RGB) + cOffset, Cr likewise.
  float toY[3], toCb[3], toCr[3];
  float maxCode;  // 2^bitDepth − 1
};

// False for a depth outside 8…16 or subsampling beyond 2 in either direction.
bool isSupported(const YCbCrFormat& format);
YCbCrCoefficients coefficientsFor(const YCbCrFormat& format);

}  // namespace tonaldock::image
