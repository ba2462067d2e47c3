#pragma once

// Small pictures and tables for the image-layer tests.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/image.h"
#include "TonalDockCore/image/pixel_buffers.h"

namespace tonaldock::testing {

struct RGBA {
  float r, g, b, a;
};

// A float picture; `pixel(x, y)` is given with y counted from the bottom, as in the graph.
inline image::Image floatPicture(int width, int height,
                                 const std::function<RGBA(int x, int y)>& pixel) {
  auto pixels = std::make_shared<image::FloatRGBAImage>();
  pixels->width = width;
  pixels->height = height;
  pixels->pixels.resize(static_cast<size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      RGBA p = pixel(x, height - 1 - row);
      float* dst = &pixels->pixels[(static_cast<size_t>(row) * width + x) * 4];
      dst[0] = p.r, dst[1] = p.g, dst[2] = p.b, dst[3] = p.a;
    }
  }
  return image::Image::fromFloatRGBA(pixels);
}

inline image::Image uniformPicture(int width, int height, RGBA colour) {
  return floatPicture(width, height, [&](int, int) { return colour; });
}

// Value of channel c at (x, y from the bottom) in a rendering of the whole extent.
inline float at(const image::FloatRGBAImage& picture, int x, int y, int c) {
  const int row = picture.height - 1 - y;
  return picture.pixels[(static_cast<size_t>(row) * picture.width + x) * 4 + c];
}

// A cube table with `size` entries per edge computed from the grid position.
inline CubeLUT cubeFrom(int size, const std::function<RGBA(float r, float g, float b)>& entry) {
  CubeLUT lut;
  lut.size = size;
  lut.title = "Test";
  const float step = 1.0f / static_cast<float>(size - 1);
  for (int b = 0; b < size; ++b) {
    for (int g = 0; g < size; ++g) {
      for (int r = 0; r < size; ++r) {
        RGBA e = entry(static_cast<float>(r) * step, static_cast<float>(g) * step,
                       static_cast<float>(b) * step);
        lut.cubeData.insert(lut.cubeData.end(), {e.r, e.g, e.b, 1.0f});
      }
    }
  }
  return lut;
}

// Bounding box (x from the left, y from the bottom) of the pixels that differ from `grey`.
struct Box {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  bool empty() const { return maxX < 0; }
  int width() const { return maxX - minX + 1; }
  int height() const { return maxY - minY + 1; }
};

inline Box changedPixels(const image::RGBA8Bitmap& bitmap, std::uint8_t grey) {
  Box box;
  for (int row = 0; row < bitmap.height; ++row) {
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint8_t* p = bitmap.row(row) + 4 * x;
      if (p[0] == grey && p[1] == grey && p[2] == grey) continue;
      const int y = bitmap.height - 1 - row;
      box.minX = std::min(box.minX, x), box.maxX = std::max(box.maxX, x);
      box.minY = std::min(box.minY, y), box.maxY = std::max(box.maxY, y);
    }
  }
  return box;
}

}  // namespace tonaldock::testing
