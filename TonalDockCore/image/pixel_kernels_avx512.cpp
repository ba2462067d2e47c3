// The cube lookup for processors with AVX-512F: sixteen pixels at a time and four pixels per
// register in the blend, otherwise exactly the AVX2 version's operations (see there). Only
// called after the processor has been checked (pixel_kernels.cpp).

// GCC 12's AVX-512 min/max intrinsics pass an "undefined" vector that -Wmaybe-uninitialized
// reports as a false positive.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// AVX-512F brings FMA, and GCC would fuse a multiply and an add into it; the portable loops
// round twice, and results must not depend on the processor.
#pragma GCC optimize("fp-contract=off")

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "TonalDockCore/image/pixel_kernels_avx2.h"

// Enables AVX-512F per function, so the rest of the program needs no such compiler flag. The
// lambdas below carry it too, because a lambda's body is a function of its own.
#define TONALDOCK_AVX512 __attribute__((target("avx512f")))

namespace tonaldock::image::kernels::avx512 {

// Tetrahedral interpolation: each pixel blends four of its cell's eight corners, walking from the
// lowest corner to the opposite one along the axes in falling order of their fractions. Only whole
// groups of sixteen are done; for n = 40 it returns 32 and the caller finishes the last 8. The
// cube needs at least two entries per axis, as a cell spans two.
TONALDOCK_AVX512 std::size_t cubeLookup(const CubeTable& cube, const CubePass& pass,
                                        std::size_t n) {
  const float* table = cube.entries;
  const int size = cube.size;
  const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
  const __m512 scale = _mm512_set1_ps(static_cast<float>(size - 1));
  // The highest cell that still has a neighbour above it. With size 33, an input of 1 scales to
  // 32, is held to cell 31 and gets the fraction 1, so the upper corner is entry 32 and nothing
  // past the table is read.
  const __m512i lastCell = _mm512_set1_epi32(size - 2);
  const __m512i sR = _mm512_set1_epi32(1), sG = _mm512_set1_epi32(size),
                sB = _mm512_set1_epi32(size * size);
  const __m512i all = _mm512_set1_epi32(1 + size + size * size);
  __m512 inScale[3], inBias[3], offset[3], factor[3];
  for (int c = 0; c < 3; ++c) {
    inScale[c] = _mm512_set1_ps(pass.scale ? pass.scale[c] : 1.0f);
    inBias[c] = _mm512_set1_ps(pass.bias ? pass.bias[c] : 0.0f);
    offset[c] = _mm512_set1_ps(cube.offset[c]);
    factor[c] = _mm512_set1_ps(cube.factor[c]);
  }
  // Max with 0 first gives 0 for NaN, as the portable loop does.
  auto load = [&](int c, std::size_t i) TONALDOCK_AVX512 {
    __m512 v = _mm512_loadu_ps(pass.in[c] + i);
    // The matrix comes before the table's own domain mapping, and `pass.scale` alone decides
    // whether it runs.
    if (pass.scale) v = _mm512_add_ps(_mm512_mul_ps(v, inScale[c]), inBias[c]);
    v = _mm512_mul_ps(_mm512_sub_ps(v, offset[c]), factor[c]);
    return _mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(v, zero), one), scale);
  };
  const __m512 amount = _mm512_set1_ps(pass.amount), rest = _mm512_set1_ps(pass.rest);
  auto store = [&](int c, std::size_t i, __m512 v) TONALDOCK_AVX512 {
    // Clamped before the mix, so the strength blends a cube result within 0…1 with the raw input,
    // which may lie outside. The input is reread here, so working in place requires that out[c]
    // overlaps no other channel's input.
    v = _mm512_min_ps(_mm512_max_ps(v, zero), one);
    if (pass.mixed) {
      v = _mm512_add_ps(_mm512_mul_ps(amount, v),
                        _mm512_mul_ps(rest, _mm512_loadu_ps(pass.in[c] + i)));
    }
    _mm512_storeu_ps(pass.out[c] + i, v);
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512 fr = load(0, i), fg = load(1, i), fb = load(2, i);
    const __m512i ir = _mm512_min_epi32(_mm512_cvttps_epi32(fr), lastCell);
    const __m512i ig = _mm512_min_epi32(_mm512_cvttps_epi32(fg), lastCell);
    const __m512i ib = _mm512_min_epi32(_mm512_cvttps_epi32(fb), lastCell);
    fr = _mm512_sub_ps(fr, _mm512_cvtepi32_ps(ir));
    fg = _mm512_sub_ps(fg, _mm512_cvtepi32_ps(ig));
    fb = _mm512_sub_ps(fb, _mm512_cvtepi32_ps(ib));

    // Ties may go either way: two equal fractions give the corner between them a weight of zero.
    const __mmask16 rg = _mm512_cmp_ps_mask(fr, fg, _CMP_GE_OQ);
    const __mmask16 gb = _mm512_cmp_ps_mask(fg, fb, _CMP_GE_OQ);
    const __mmask16 rb = _mm512_cmp_ps_mask(fr, fb, _CMP_GE_OQ);
    const __m512 hi = _mm512_max_ps(_mm512_max_ps(fr, fg), fb);
    const __m512 lo = _mm512_min_ps(_mm512_min_ps(fr, fg), fb);
    const __m512 mid =
        _mm512_max_ps(_mm512_min_ps(fr, fg), _mm512_min_ps(_mm512_max_ps(fr, fg), fb));
    // The step along the axis with the largest fraction. For fractions r 0.2, g 0.7, b 0.5 this is
    // sG, the lowest axis is red, and `second` becomes sG + sB.
    const __m512i first =
        _mm512_mask_blend_epi32(rg, _mm512_mask_blend_epi32(gb, sB, sG),
                                _mm512_mask_blend_epi32(static_cast<__mmask16>(gb | rb), sB, sR));
    const __m512i lowest =
        _mm512_mask_blend_epi32(rg, _mm512_mask_blend_epi32(static_cast<__mmask16>(gb & rb), sR, sB),
                                _mm512_mask_blend_epi32(gb, sG, sB));
    const __m512i second = _mm512_sub_epi32(all, lowest);
    const __m512i base = _mm512_add_epi32(_mm512_add_epi32(ir, _mm512_mullo_epi32(ig, sG)),
                                          _mm512_mullo_epi32(ib, sB));
    alignas(64) std::int32_t index[4][16];
    // Times 4 because an entry is four floats.
    _mm512_store_si512(index[0], _mm512_slli_epi32(base, 2));
    _mm512_store_si512(index[1], _mm512_slli_epi32(_mm512_add_epi32(base, first), 2));
    _mm512_store_si512(index[2], _mm512_slli_epi32(_mm512_add_epi32(base, second), 2));
    _mm512_store_si512(index[3], _mm512_slli_epi32(_mm512_add_epi32(base, all), 2));
    // The weights add up to 1. Fractions 0.2, 0.7, 0.5 give 0.3, 0.2, 0.3 and 0.2 for base, first,
    // second and the far corner.
    const __m512 weight[4] = {_mm512_sub_ps(one, hi), _mm512_sub_ps(hi, mid),
                              _mm512_sub_ps(mid, lo), lo};

    // Register q holds pixels q, q + 4, q + 8 and q + 12, one RGBA entry per 128-bit lane;
    // lane L of a weight vector holds the weights of pixels 4L … 4L + 3, so an in-lane
    // shuffle spreads pixel 4L + q's weight over its entry.
    __m512 quad[4];
    // q is a template parameter because the shuffle needs its selector as a compile-time constant.
    auto blend = [&]<int q>() TONALDOCK_AVX512 {
      __m512 v = zero;
      for (int k = 0; k < 4; ++k) {
        __m512 corner = _mm512_castps128_ps512(_mm_loadu_ps(table + index[k][q]));
        corner = _mm512_insertf32x4(corner, _mm_loadu_ps(table + index[k][q + 4]), 1);
        corner = _mm512_insertf32x4(corner, _mm_loadu_ps(table + index[k][q + 8]), 2);
        corner = _mm512_insertf32x4(corner, _mm_loadu_ps(table + index[k][q + 12]), 3);
        const __m512 spread = _mm512_shuffle_ps(weight[k], weight[k], _MM_SHUFFLE(q, q, q, q));
        const __m512 product = _mm512_mul_ps(spread, corner);
        v = k == 0 ? product : _mm512_add_ps(v, product);
      }
      quad[q] = v;
    };
    blend.template operator()<0>();
    blend.template operator()<1>();
    blend.template operator()<2>();
    blend.template operator()<3>();
    // A 4×4 transpose within each lane turns the RGBA entries back into planes in pixel order: t0
    // and t2 hold red and green, t1 and t3 blue and alpha. The table's alpha is dropped.
    const __m512 t0 = _mm512_unpacklo_ps(quad[0], quad[1]), t1 = _mm512_unpackhi_ps(quad[0], quad[1]),
                 t2 = _mm512_unpacklo_ps(quad[2], quad[3]), t3 = _mm512_unpackhi_ps(quad[2], quad[3]);
    store(0, i, _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)));
    store(1, i, _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)));
    store(2, i, _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)));
  }
  return i;
}

namespace {
// Expects bits in 0…65535, which gives 0.5/65536 up to 65535.5/65536, both exact in a float.
TONALDOCK_AVX512 inline __m512 unit16(__m512i bits) {
  return _mm512_mul_ps(_mm512_add_ps(_mm512_cvtepi32_ps(bits), _mm512_set1_ps(0.5f)),
                       _mm512_set1_ps(1.0f / 65536.0f));
}

// `s` and `o` take effect only when adding; otherwise the plain value overwrites the output.
TONALDOCK_AVX512 inline void put(float* out, __m512 u, __m512 s, __m512 o, bool add) {
  if (add) {
    _mm512_storeu_ps(out, _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(u, s), o),
                                        _mm512_loadu_ps(out)));
  } else {
    _mm512_storeu_ps(out, u);
  }
}
}  // namespace

// The AVX2 noisePair sixteen pixels at a time.
TONALDOCK_AVX512 int noisePair(int y, int x0, int n, int pair, const float (&scale)[2],
                               const float (&bias)[2], float* high, float* low, bool add) {
  // A pixel's noise depends only on its coordinates and the pair, so a row may be split at any x0
  // with the same result.
  const std::uint32_t seed = noiseRowSeed(y, pair);
  alignas(64) std::uint32_t start[16];
  for (int k = 0; k < 16; ++k) start[k] = static_cast<std::uint32_t>(x0 + k) * kNoiseX + seed;
  __m512i linear = _mm512_load_si512(start);
  // Adding 16·kNoiseX modulo 2³² moves each lane on by sixteen pixels without multiplying again:
  // lane 1 goes from x0 + 1 to x0 + 17.
  const __m512i step = _mm512_set1_epi32(static_cast<int>(16u * kNoiseX));
  const __m512i m1 = _mm512_set1_epi32(static_cast<int>(kNoiseM1));
  const __m512i m2 = _mm512_set1_epi32(static_cast<int>(kNoiseM2));
  const __m512i lowBits = _mm512_set1_epi32(0xFFFF);
  const __m512 sh = _mm512_set1_ps(scale[0]), oh = _mm512_set1_ps(bias[0]);
  const __m512 sl = _mm512_set1_ps(scale[1]), ol = _mm512_set1_ps(bias[1]);
  int i = 0;
  for (; i + 16 <= n; i += 16, linear = _mm512_add_epi32(linear, step)) {
    // The steps of noiseMix in each lane. They must stay identical to it, or pixels finished by
    // the caller would not match; the shifts have to be logical, as on unsigned values.
    __m512i h = _mm512_xor_si512(linear, _mm512_srli_epi32(linear, 16));
    h = _mm512_mullo_epi32(h, m1);
    h = _mm512_xor_si512(h, _mm512_srli_epi32(h, 15));
    h = _mm512_mullo_epi32(h, m2);
    h = _mm512_xor_si512(h, _mm512_srli_epi32(h, 16));
    // Both channels take their halves from the same hash, so skipping one leaves the other's
    // values unchanged.
    if (high) put(high + i, unit16(_mm512_srli_epi32(h, 16)), sh, oh, add);
    if (low) put(low + i, unit16(_mm512_and_si512(h, lowBits)), sl, ol, add);
  }
  return i;
}

}  // namespace tonaldock::image::kernels::avx512
