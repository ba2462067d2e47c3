#pragma once

// The inner loops of the image layer, on row segments in planar float. Each loop has an AVX2
// version chosen at run time when the processor has AVX2 and FMA; both versions do the same
// float operations in the same order (no fused multiply-add), so they give identical results
// and a render does not depend on the machine's vector unit.

#include <cstddef>
#include <cstdint>

#include "TonalDockCore/image/geometry.h"
#include "TonalDockCore/image/image_node.h"
#include "TonalDockCore/image/pixel_kernels_avx2.h"
#include "TonalDockCore/image/ycbcr.h"

namespace tonaldock::image::kernels {

struct Matrix {
  float m[4][4];  // m[out][in]
  float bias[4];
  bool diagonal;  // only m[c][c] may be non-zero

  static Matrix make(Vec4 r, Vec4 g, Vec4 b, Vec4 a, Vec4 bias);
};

void colorMatrix(const Matrix& matrix, const Planes& p, int from, int to);
// top := amount·top + (1 − amount)·below, for the channels in `channels` (bit c for channel c)
void mix(const Planes& top, const Planes& below, float amount, int n, unsigned channels = 0xF);
void add(const Planes& top, const Planes& below, int n);
// top := top + (1 − top.alpha)·below
void sourceOver(const Planes& top, const Planes& below, int n);

// Uniform 0…1 per channel: a hash of (x, y, channel), the same at every call. Channels not in
// `channels` (bit c for channel c) are set to 0.
void noise(int y, int x0, int n, const Planes& out, unsigned channels = 0xF);

// RGBA8 ↔ planes, indices [from, to) of the segment; `pixels` points at index `from`.
void unpackRGBA8(const std::uint8_t* pixels, const Planes& out, int from, int to);
// Clamped to 0…1 and rounded to nearest; writes n pixels.
void packRGBA8(const Planes& in, int n, std::uint8_t* pixels);

// Tetrahedral lookup of n pixels as `pass` describes (see CubePass), the result clamped to
// 0…1 before the blend.
void cubeLookup(const CubeTable& table, const CubePass& pass, std::size_t n);

// Three curves with their input domain (as CubeTable's), linearly interpolated.
struct CurveTable {
  const float* entries = nullptr;  // size RGB triples
  int size = 0;
  float offset[3] = {0, 0, 0};
  float factor[3] = {1, 1, 1};
};

// The curves, then the cube when there is one (a shaper LUT), then clamp and blend as
// cubeLookup does. The curves run in the portable loop on every processor.
void curveLookup(const CurveTable& curve, const CubeTable* cube, const CubePass& pass,
                 std::size_t n);

// out.c[c][i] := out.c[c][i] + (noise·scale[c] + bias[c]) for the noise at (x0 + i, y) of
// each channel in `channels`: the dither of the filter chain in one pass, with the same
// operations as noise, matrix and addition.
void addNoise(int y, int x0, int n, const float (&scale)[4], const float (&bias)[4],
              unsigned channels, const Planes& out);

// YCbCr samples of one stored row → RGB planes (alpha 1) at [from, to). `column` is the
// stored column of segment index `from`; chroma is taken from sample column >> shiftX.
void decodeYCbCr8(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                  int column, int shiftX, const YCbCrCoefficients& k, const Planes& out,
                  int from, int to);
void decodeYCbCr16(const std::uint16_t* y, const std::uint16_t* cb, const std::uint16_t* cr,
                   int column, int shiftX, const YCbCrCoefficients& k, const Planes& out,
                   int from, int to);
// RGB planes → quantised luma codes and unrounded chroma codes (without their offset).
void encodeYCbCr8(const Planes& in, int n, const YCbCrCoefficients& k, std::uint8_t* y,
                  float* cb, float* cr);
void encodeYCbCr16(const Planes& in, int n, const YCbCrCoefficients& k, std::uint16_t* y,
                   float* cb, float* cr);

// Chroma of one pixel row into per-sample sums: with shiftX = 1 the two pixels of a sample are
// added first (a lone last pixel stands alone); the first row of a sample sets the sums, later
// rows add to them.
void accumulateChroma(const float* cbRow, const float* crRow, int width, int shiftX,
                      bool firstRow, float* cbSum, float* crSum);
// Chroma codes: sum / count + offset, rounded to nearest and clamped to 0…maxCode.
void quantizeChroma8(const float* sum, const float* count, int n, const YCbCrCoefficients& k,
                     std::uint8_t* out);
void quantizeChroma16(const float* sum, const float* count, int n, const YCbCrCoefficients& k,
                      std::uint16_t* out);

// Separable filtering. Horizontal: out[o] = Σ_t weight[o·taps + t]·in[first[o] + t] with
// `taps` a multiple of 8 and the input padded so that every index is valid; the products are
// summed in eight lanes (lane j takes taps j, j + 8, …) and the lanes pairwise,
// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)). Vertical: out += weight·in over n values.
void filterHorizontal(const float* in, const int* first, const float* weight, int taps,
                      float* out, int outputs);
void scaleInto(float* out, const float* in, float weight, int n);
void scaleAdd(float* out, const float* in, float weight, int n);

// For tests: use the portable loops even where AVX2 is available.
void forcePortable(bool portable);
bool usesAVX2();

}  // namespace tonaldock::image::kernels
