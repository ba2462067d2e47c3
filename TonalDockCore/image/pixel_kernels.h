#pragma once

// The inner loops of the per-pixel nodes, on one row segment in planar float. Each loop has
// an AVX2 version chosen at run time where the processor has it; the versions give the same
// values up to float rounding.

#include <cstdint>

#include "TonalDockCore/image/geometry.h"
#include "TonalDockCore/image/image_node.h"

namespace tonaldock::image::kernels {

struct Matrix {
  float m[4][4];  // m[out][in]
  float bias[4];
  bool diagonal;  // only m[c][c] may be non-zero

  static Matrix make(Vec4 r, Vec4 g, Vec4 b, Vec4 a, Vec4 bias);
};

void colorMatrix(const Matrix& matrix, const Planes& p, int from, int to);
// top := amount·top + (1 − amount)·below
void mix(const Planes& top, const Planes& below, float amount, int n);
void add(const Planes& top, const Planes& below, int n);
// top := top + (1 − top.alpha)·below
void sourceOver(const Planes& top, const Planes& below, int n);

// Uniform 0…1 per channel: a hash of (x, y, channel), the same at every call.
void noise(int y, int x0, int n, const Planes& out);
float noiseValue(int x, int y, int channel);

// RGBA8 ↔ planes, indices [from, to) of the segment; `pixels` points at index `from`.
void unpackRGBA8(const std::uint8_t* pixels, const Planes& out, int from, int to);
// Clamped to 0…1 and rounded to nearest; writes n pixels.
void packRGBA8(const Planes& in, int n, std::uint8_t* pixels);

}  // namespace tonaldock::image::kernels
