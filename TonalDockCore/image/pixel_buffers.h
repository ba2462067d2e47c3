#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonaldock::image {

// 8-bit RGBA pixels, rows from the top of the picture down, 4 bytes per pixel, no padding.
struct RGBA8Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width·height·4

  std::uint8_t* row(int r) { return pixels.data() + static_cast<size_t>(r) * width * 4; }
  const std::uint8_t* row(int r) const {
    return pixels.data() + static_cast<size_t>(r) * width * 4;
  }
  bool operator==(const RGBA8Bitmap&) const = default;
};

// 32-bit float RGBA pixels, rows from the top down, interleaved, no padding.
struct FloatRGBAImage {
  int width = 0;
  int height = 0;
  std::vector<float> pixels;  // width·height·4
};

// YCbCr ↔ RGB conversion rule of a clip. No colour management: the same rule is used to
// decode and to encode, so an untouched pixel comes back with its own value.
enum class YCbCrMatrix { bt601, bt709, bt2020, smpte240m };

struct YCbCrFormat {
  YCbCrMatrix matrix = YCbCrMatrix::bt709;
  bool fullRange = false;
  int bitDepth = 8;      // 8: one byte per sample; 9…16: uint16 samples holding bitDepth bits
  int chromaShiftX = 1;  // log2 of horizontal chroma subsampling (4:2:0 → 1, 4:4:4 → 0)
  int chromaShiftY = 1;  // log2 of vertical chroma subsampling (4:2:0 → 1, 4:2:2 → 0)
};

// Planes Y, Cb, Cr, rows from the top down; strides in bytes.
struct PlanarFrameView {
  const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  std::ptrdiff_t strides[3] = {0, 0, 0};
  int width = 0;
  int height = 0;
  YCbCrFormat format;
};

struct MutablePlanarFrameView {
  std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  std::ptrdiff_t strides[3] = {0, 0, 0};
  int width = 0;
  int height = 0;
  YCbCrFormat format;
};

// How a stored picture has to be turned to be shown upright.
enum class DisplayRotation { none, clockwise90, upsideDown, counterClockwise90 };

}  // namespace tonaldock::image
