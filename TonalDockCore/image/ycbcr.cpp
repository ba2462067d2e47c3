#include "TonalDockCore/image/ycbcr.h"

namespace tonaldock::image {

bool isSupported(const YCbCrFormat& format) {
  return format.bitDepth >= 8 && format.bitDepth <= 16 && format.chromaShiftX >= 0 &&
         format.chromaShiftX <= 1 && format.chromaShiftY >= 0 && format.chromaShiftY <= 1;
}

YCbCrCoefficients coefficientsFor(const YCbCrFormat& format) {
  double kr = 0.2126, kb = 0.0722;
  switch (format.matrix) {
    case YCbCrMatrix::bt601:
      kr = 0.299, kb = 0.114;
      break;
    case YCbCrMatrix::bt709:
      kr = 0.2126, kb = 0.0722;
      break;
    case YCbCrMatrix::bt2020:
      kr = 0.2627, kb = 0.0593;
      break;
    case YCbCrMatrix::smpte240m:
      kr = 0.212, kb = 0.087;
      break;
  }
  const double kg = 1.0 - kr - kb;
  const int depth = format.bitDepth;
  const double maxCode = static_cast<double>((1 << depth) - 1);
  const double step = static_cast<double>(1 << (depth - 8));
  double yOffset, ySpan, cOffset = 128.0 * step, cSpan;
  if (format.fullRange) {
    yOffset = 0.0;
    ySpan = maxCode;
    cSpan = maxCode;
  } else {
    yOffset = 16.0 * step;
    ySpan = 219.0 * step;
    cSpan = 224.0 * step;
  }
  YCbCrCoefficients k{};
  k.yOffset = static_cast<float>(yOffset);
  k.cOffset = static_cast<float>(cOffset);
  k.maxCode = static_cast<float>(maxCode);
  k.yScale = static_cast<float>(1.0 / ySpan);
  k.crToR = static_cast<float>(2.0 * (1.0 - kr) / cSpan);
  k.cbToB = static_cast<float>(2.0 * (1.0 - kb) / cSpan);
  k.cbToG = static_cast<float>(-2.0 * kb * (1.0 - kb) / kg / cSpan);
  k.crToG = static_cast<float>(-2.0 * kr * (1.0 - kr) / kg / cSpan);
  const double fb = cSpan / (2.0 * (1.0 - kb)), fr = cSpan / (2.0 * (1.0 - kr));
  k.toY[0] = static_cast<float>(kr * ySpan);
  k.toY[1] = static_cast<float>(kg * ySpan);
  k.toY[2] = static_cast<float>(kb * ySpan);
  k.toCb[0] = static_cast<float>(-kr * fb);
  k.toCb[1] = static_cast<float>(-kg * fb);
  k.toCb[2] = static_cast<float>((1.0 - kb) * fb);
  k.toCr[0] = static_cast<float>((1.0 - kr) * fr);
  k.toCr[1] = static_cast<float>(-kg * fr);
  k.toCr[2] = static_cast<float>(-kb * fr);
  return k;
}

}  // namespace tonaldock::image
