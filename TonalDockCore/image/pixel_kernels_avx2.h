#pragma once

// AVX2 versions of the kernels in pixel_kernels.h. Only call them when the processor has AVX2
// and FMA. Functions returning a count process a prefix and leave the rest to the caller.

#include <cstddef>
#include <cstdint>

#include "TonalDockCore/image/ycbcr.h"

namespace tonaldock::image::kernels {

// The noise hash, shared by both versions: h = x·kNoiseX + y·kNoiseY + pair·kNoiseC, then a
// 32-bit finaliser. One hash serves two channels: its top 16 bits red (pair 0) or blue (pair 1),
// its low 16 bits green or alpha. 16 bits centred in their interval give a value strictly
// inside 0…1 with a mean of exactly one half.
inline constexpr std::uint32_t kNoiseX = 0x9E3779B1u;
inline constexpr std::uint32_t kNoiseY = 0x85EBCA77u;
inline constexpr std::uint32_t kNoiseC = 0xC2B2AE3Du;
inline constexpr std::uint32_t kNoiseM1 = 0x7FEB352Du;
inline constexpr std::uint32_t kNoiseM2 = 0x846CA68Bu;

inline std::uint32_t noiseRowSeed(int y, int pair) {
  return static_cast<std::uint32_t>(y) * kNoiseY + static_cast<std::uint32_t>(pair) * kNoiseC;
}
inline std::uint32_t noiseMix(std::uint32_t h) {
  h ^= h >> 16;
  h *= kNoiseM1;
  h ^= h >> 15;
  h *= kNoiseM2;
  h ^= h >> 16;
  return h;
}
inline float noiseUnit(std::uint32_t bits) {
  return (static_cast<float>(bits) + 0.5f) * (1.0f / 65536.0f);
}

// One pass of the cube lookup over planes of n values. Around the lookup, a diagonal colour
// matrix may act on the way in (c·scale + bias, the range expansion) and the result may be
// blended with the unscaled input on the way out (amount·cube + rest·input, the strength), so
// that a graded segment is read and written once. `out` may be `in`.
struct CubePass {
  const float* in[3];
  float* out[3];
  const float* scale = nullptr;  // three values, with `bias`; null: no matrix
  const float* bias = nullptr;
  bool mixed = false;
  float amount = 1.0f, rest = 0.0f;
};

// A 3D table with its input domain: a value v lands at (v − offset)·factor on the 0…1 grid
// (the default maps 0…1 onto itself exactly), outside that range on the edge.
struct CubeTable {
  const float* entries = nullptr;  // size³ RGBA, red fastest
  int size = 0;
  float offset[3] = {0, 0, 0};
  float factor[3] = {1, 1, 1};
};

namespace avx2 {

void scaleBias(float* v, int n, float scale, float bias);
void colorMatrix(const float (&m)[4][4], const float (&bias)[4], float* const (&c)[4], int from,
                 int to);
// One channel pair; a null output skips its channel. `scale`, `bias` apply to the noise
// before it is added (addNoise) or are 1 and 0 (noise writes the plain values).
int noisePair(int y, int x0, int n, int pair, const float (&scale)[2], const float (&bias)[2],
              float* high, float* low, bool add);
void add(float* top, const float* below, int n);
// top := top + (1 − alpha)·below; alpha may not alias top.
void sourceOver(float* top, const float* below, const float* alpha, int n);
void mix(float* top, const float* below, float amount, float rest, int n);
void unpackRGBA8(const std::uint8_t* pixels, float* const (&c)[4], int from, int to);
void packRGBA8(float* const (&c)[4], int n, std::uint8_t* pixels);
std::size_t cubeLookup(const CubeTable& table, const CubePass& pass, std::size_t n);
void decodeYCbCr8(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                  int column, int shiftX, const YCbCrCoefficients& k, float* const (&c)[4],
                  int from, int to);
void decodeYCbCr16(const std::uint16_t* y, const std::uint16_t* cb, const std::uint16_t* cr,
                   int column, int shiftX, const YCbCrCoefficients& k, float* const (&c)[4],
                   int from, int to);
int encodeYCbCr8(float* const (&c)[4], int n, const YCbCrCoefficients& k, std::uint8_t* y,
                 float* cb, float* cr);
int encodeYCbCr16(float* const (&c)[4], int n, const YCbCrCoefficients& k, std::uint16_t* y,
                  float* cb, float* cr);
int accumulateChroma(const float* cbRow, const float* crRow, int width, int shiftX,
                     bool firstRow, float* cbSum, float* crSum);
int quantizeChroma8(const float* sum, const float* count, int n, const YCbCrCoefficients& k,
                    std::uint8_t* out);
int quantizeChroma16(const float* sum, const float* count, int n, const YCbCrCoefficients& k,
                     std::uint16_t* out);
int scaleInto(float* out, const float* in, float weight, int n);
int scaleAdd(float* out, const float* in, float weight, int n);
int filterHorizontal(const float* in, const int* first, const float* weight, int taps,
                     float* out, int outputs);

}  // namespace avx2

// Only with AVX-512F (pixel_kernels_avx512.cpp).
namespace avx512 {
std::size_t cubeLookup(const CubeTable& table, const CubePass& pass, std::size_t n);
int noisePair(int y, int x0, int n, int pair, const float (&scale)[2], const float (&bias)[2],
              float* high, float* low, bool add);
}  // namespace avx512
}  // namespace tonaldock::image::kernels
