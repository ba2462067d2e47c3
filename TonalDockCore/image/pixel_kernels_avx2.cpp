// Compiled for every x86-64 processor; only these functions use AVX2, and they are called only
// after the processor has been checked (pixel_kernels.cpp). They contain no calls into code
// shared with the portable build, so nothing compiled for AVX2 leaks into other paths.

#include "TonalDockCore/image/pixel_kernels_avx2.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#define TONALDOCK_AVX2 __attribute__((target("avx2")))

namespace tonaldock::image::kernels::avx2 {

namespace {

TONALDOCK_AVX2 inline __m256 clampTo(__m256 v, __m256 high) {
  // max(v, 0) gives 0 for NaN, as the portable loops do.
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), high);
}

TONALDOCK_AVX2 inline __m256i load4x8To32(const std::uint8_t* p) {
  std::int32_t bytes;
  std::memcpy(&bytes, p, 4);
  const __m128i four = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes));
  return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(four),
                                     _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
}

TONALDOCK_AVX2 inline __m256i load4x16To32(const std::uint16_t* p) {
  const __m128i four = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(four),
                                     _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
}

struct DecodeConstants {
  __m256 yOffset, cOffset, yScale, crToR, cbToG, crToG, cbToB, one;
};

TONALDOCK_AVX2 inline DecodeConstants decodeConstants(const YCbCrCoefficients& k) {
  return {_mm256_set1_ps(k.yOffset), _mm256_set1_ps(k.cOffset), _mm256_set1_ps(k.yScale),
          _mm256_set1_ps(k.crToR),   _mm256_set1_ps(k.cbToG),   _mm256_set1_ps(k.crToG),
          _mm256_set1_ps(k.cbToB),   _mm256_set1_ps(1.0f)};
}

TONALDOCK_AVX2 inline void decode8(const DecodeConstants& k, __m256i y, __m256i cb, __m256i cr,
                                   float* const (&c)[4], int i) {
  const __m256 luma = _mm256_mul_ps(k.yScale, _mm256_sub_ps(_mm256_cvtepi32_ps(y), k.yOffset));
  const __m256 u = _mm256_sub_ps(_mm256_cvtepi32_ps(cb), k.cOffset);
  const __m256 v = _mm256_sub_ps(_mm256_cvtepi32_ps(cr), k.cOffset);
  _mm256_storeu_ps(c[0] + i, _mm256_add_ps(luma, _mm256_mul_ps(k.crToR, v)));
  _mm256_storeu_ps(c[1] + i, _mm256_add_ps(_mm256_add_ps(luma, _mm256_mul_ps(k.cbToG, u)),
                                           _mm256_mul_ps(k.crToG, v)));
  _mm256_storeu_ps(c[2] + i, _mm256_add_ps(luma, _mm256_mul_ps(k.cbToB, u)));
  _mm256_storeu_ps(c[3] + i, k.one);
}

template <class Sample>
inline void decodeOne(const Sample* y, const Sample* cb, const Sample* cr, int column, int shiftX,
                      const YCbCrCoefficients& k, float* const (&c)[4], int i) {
  const float luma = k.yScale * (static_cast<float>(y[column]) - k.yOffset);
  const float u = static_cast<float>(cb[column >> shiftX]) - k.cOffset;
  const float v = static_cast<float>(cr[column >> shiftX]) - k.cOffset;
  c[0][i] = luma + k.crToR * v;
  c[1][i] = luma + k.cbToG * u + k.crToG * v;
  c[2][i] = luma + k.cbToB * u;
  c[3][i] = 1.0f;
}

struct EncodeConstants {
  __m256 y0, y1, y2, yOffset, half, maxCode, b0, b1, b2, r0, r1, r2;
};

TONALDOCK_AVX2 inline EncodeConstants encodeConstants(const YCbCrCoefficients& k) {
  return {_mm256_set1_ps(k.toY[0]),  _mm256_set1_ps(k.toY[1]),  _mm256_set1_ps(k.toY[2]),
          _mm256_set1_ps(k.yOffset), _mm256_set1_ps(0.5f),      _mm256_set1_ps(k.maxCode),
          _mm256_set1_ps(k.toCb[0]), _mm256_set1_ps(k.toCb[1]), _mm256_set1_ps(k.toCb[2]),
          _mm256_set1_ps(k.toCr[0]), _mm256_set1_ps(k.toCr[1]), _mm256_set1_ps(k.toCr[2])};
}

// Luma codes of 8 pixels (as int32) and their unrounded chroma.
TONALDOCK_AVX2 inline __m256i encode8(const EncodeConstants& k, float* const (&c)[4], int i,
                                      float* cb, float* cr) {
  const __m256 r = _mm256_loadu_ps(c[0] + i), g = _mm256_loadu_ps(c[1] + i),
               b = _mm256_loadu_ps(c[2] + i);
  __m256 y = _mm256_add_ps(_mm256_mul_ps(k.y0, r), _mm256_mul_ps(k.y1, g));
  y = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(y, _mm256_mul_ps(k.y2, b)), k.yOffset), k.half);
  y = clampTo(_mm256_floor_ps(y), k.maxCode);
  __m256 u = _mm256_add_ps(_mm256_mul_ps(k.b0, r), _mm256_mul_ps(k.b1, g));
  _mm256_storeu_ps(cb + i, _mm256_add_ps(u, _mm256_mul_ps(k.b2, b)));
  __m256 v = _mm256_add_ps(_mm256_mul_ps(k.r0, r), _mm256_mul_ps(k.r1, g));
  _mm256_storeu_ps(cr + i, _mm256_add_ps(v, _mm256_mul_ps(k.r2, b)));
  return _mm256_cvttps_epi32(y);
}

}  // namespace

TONALDOCK_AVX2 void scaleBias(float* v, int n, float scale, float bias) {
  const __m256 s = _mm256_set1_ps(scale), b = _mm256_set1_ps(bias);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(v + i, _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(v + i), s), b));
  }
  for (; i < n; ++i) v[i] = v[i] * scale + bias;
}

TONALDOCK_AVX2 void colorMatrix(const float (&m)[4][4], const float (&bias)[4],
                                float* const (&c)[4], int from, int to) {
  int i = from;
  for (; i + 8 <= to; i += 8) {
    const __m256 in[4] = {_mm256_loadu_ps(c[0] + i), _mm256_loadu_ps(c[1] + i),
                          _mm256_loadu_ps(c[2] + i), _mm256_loadu_ps(c[3] + i)};
    __m256 out[4];
    for (int o = 0; o < 4; ++o) {
      __m256 sum = _mm256_add_ps(_mm256_mul_ps(in[0], _mm256_set1_ps(m[o][0])),
                                 _mm256_mul_ps(in[1], _mm256_set1_ps(m[o][1])));
      sum = _mm256_add_ps(sum, _mm256_mul_ps(in[2], _mm256_set1_ps(m[o][2])));
      sum = _mm256_add_ps(sum, _mm256_mul_ps(in[3], _mm256_set1_ps(m[o][3])));
      out[o] = _mm256_add_ps(sum, _mm256_set1_ps(bias[o]));
    }
    for (int o = 0; o < 4; ++o) _mm256_storeu_ps(c[o] + i, out[o]);
  }
  for (; i < to; ++i) {
    const float in[4] = {c[0][i], c[1][i], c[2][i], c[3][i]};
    float out[4];
    for (int o = 0; o < 4; ++o) {
      out[o] = in[0] * m[o][0] + in[1] * m[o][1] + in[2] * m[o][2] + in[3] * m[o][3] + bias[o];
    }
    for (int o = 0; o < 4; ++o) c[o][i] = out[o];
  }
}

TONALDOCK_AVX2 void add(float* top, const float* below, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(top + i, _mm256_add_ps(_mm256_loadu_ps(top + i), _mm256_loadu_ps(below + i)));
  }
  for (; i < n; ++i) top[i] += below[i];
}

TONALDOCK_AVX2 void sourceOver(float* top, const float* below, const float* alpha, int n) {
  const __m256 one = _mm256_set1_ps(1.0f);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 rest = _mm256_sub_ps(one, _mm256_loadu_ps(alpha + i));
    _mm256_storeu_ps(top + i, _mm256_add_ps(_mm256_loadu_ps(top + i),
                                            _mm256_mul_ps(rest, _mm256_loadu_ps(below + i))));
  }
  for (; i < n; ++i) top[i] = top[i] + (1.0f - alpha[i]) * below[i];
}

TONALDOCK_AVX2 void mix(float* top, const float* below, float amount, float rest, int n) {
  const __m256 a = _mm256_set1_ps(amount), r = _mm256_set1_ps(rest);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 t = _mm256_mul_ps(a, _mm256_loadu_ps(top + i));
    _mm256_storeu_ps(top + i, _mm256_add_ps(t, _mm256_mul_ps(r, _mm256_loadu_ps(below + i))));
  }
  for (; i < n; ++i) top[i] = amount * top[i] + rest * below[i];
}

namespace {
// `h` is x·kNoiseX + seed, already formed.
TONALDOCK_AVX2 inline __m256i hash8(__m256i h) {
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 16));
  h = _mm256_mullo_epi32(h, _mm256_set1_epi32(static_cast<int>(kNoiseM1)));
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
  h = _mm256_mullo_epi32(h, _mm256_set1_epi32(static_cast<int>(kNoiseM2)));
  return _mm256_xor_si256(h, _mm256_srli_epi32(h, 16));
}

TONALDOCK_AVX2 inline __m256 unit8(__m256i bits) {
  return _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(bits), _mm256_set1_ps(0.5f)),
                       _mm256_set1_ps(1.0f / 65536.0f));
}

TONALDOCK_AVX2 inline void put(float* out, __m256 u, __m256 s, __m256 o, bool add) {
  if (add) {
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(u, s), o),
                                        _mm256_loadu_ps(out)));
  } else {
    _mm256_storeu_ps(out, u);
  }
}
}  // namespace

TONALDOCK_AVX2 int noisePair(int y, int x0, int n, int pair, const float (&scale)[2],
                             const float (&bias)[2], float* high, float* low, bool add) {
  // x·kNoiseX + seed for eight neighbours, stepped by addition (exact in 32-bit wrap-around).
  const std::uint32_t seed = noiseRowSeed(y, pair);
  __m256i linear = _mm256_setzero_si256();
  {
    alignas(32) std::uint32_t start[8];
    for (int k = 0; k < 8; ++k) start[k] = static_cast<std::uint32_t>(x0 + k) * kNoiseX + seed;
    linear = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
  }
  const __m256i step = _mm256_set1_epi32(static_cast<int>(8u * kNoiseX));
  const __m256i lowBits = _mm256_set1_epi32(0xFFFF);
  const __m256 sh = _mm256_set1_ps(scale[0]), oh = _mm256_set1_ps(bias[0]);
  const __m256 sl = _mm256_set1_ps(scale[1]), ol = _mm256_set1_ps(bias[1]);
  int i = 0;
  for (; i + 8 <= n; i += 8, linear = _mm256_add_epi32(linear, step)) {
    const __m256i h = hash8(linear);
    if (high) put(high + i, unit8(_mm256_srli_epi32(h, 16)), sh, oh, add);
    if (low) put(low + i, unit8(_mm256_and_si256(h, lowBits)), sl, ol, add);
  }
  return i;
}

TONALDOCK_AVX2 void unpackRGBA8(const std::uint8_t* pixels, float* const (&c)[4], int from,
                                int to) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  const __m256 scale = _mm256_set1_ps(1.0f / 255.0f);
  int i = from;
  for (; i + 8 <= to; i += 8, pixels += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    _mm256_storeu_ps(c[0] + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(v, low)), scale));
    _mm256_storeu_ps(c[1] + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(
                                                 _mm256_srli_epi32(v, 8), low)),
                                             scale));
    _mm256_storeu_ps(c[2] + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(
                                                 _mm256_srli_epi32(v, 16), low)),
                                             scale));
    _mm256_storeu_ps(c[3] + i,
                     _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(v, 24)), scale));
  }
  for (; i < to; ++i, pixels += 4) {
    for (int ch = 0; ch < 4; ++ch) c[ch][i] = static_cast<float>(pixels[ch]) * (1.0f / 255.0f);
  }
}

TONALDOCK_AVX2 void packRGBA8(float* const (&c)[4], int n, std::uint8_t* pixels) {
  const __m256 scale = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i packed = _mm256_setzero_si256();
    for (int ch = 0; ch < 4; ++ch) {
      const __m256 v =
          clampTo(_mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(c[ch] + i), scale), half), scale);
      packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * ch));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 4 * i), packed);
  }
  for (; i < n; ++i) {
    for (int ch = 0; ch < 4; ++ch) {
      float v = c[ch][i] * 255.0f + 0.5f;
      v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
      pixels[4 * i + ch] = static_cast<std::uint8_t>(v);
    }
  }
}

// Eight pixels at a time, without branches: the tetrahedron's corners are chosen with masks
// and each corner is fetched as a whole RGBA entry (see below).
TONALDOCK_AVX2 std::size_t cubeLookup(const CubeTable& cube, const CubePass& pass,
                                      std::size_t n) {
  const float* table = cube.entries;
  const int size = cube.size;
  const __m256 one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(static_cast<float>(size - 1));
  __m256 inScale[3], inBias[3], offset[3], factor[3];
  for (int c = 0; c < 3; ++c) {
    inScale[c] = _mm256_set1_ps(pass.scale ? pass.scale[c] : 1.0f);
    inBias[c] = _mm256_set1_ps(pass.bias ? pass.bias[c] : 0.0f);
    offset[c] = _mm256_set1_ps(cube.offset[c]);
    factor[c] = _mm256_set1_ps(cube.factor[c]);
  }
  auto load = [&](int c, std::size_t i) TONALDOCK_AVX2 {
    __m256 v = _mm256_loadu_ps(pass.in[c] + i);
    if (pass.scale) v = _mm256_add_ps(_mm256_mul_ps(v, inScale[c]), inBias[c]);
    v = _mm256_mul_ps(_mm256_sub_ps(v, offset[c]), factor[c]);
    return _mm256_mul_ps(clampTo(v, one), scale);
  };
  const __m256 amount = _mm256_set1_ps(pass.amount), rest = _mm256_set1_ps(pass.rest);
  auto store = [&](int c, std::size_t i, __m256 v) TONALDOCK_AVX2 {
    v = clampTo(v, one);
    if (pass.mixed) {
      v = _mm256_add_ps(_mm256_mul_ps(amount, v),
                        _mm256_mul_ps(rest, _mm256_loadu_ps(pass.in[c] + i)));
    }
    _mm256_storeu_ps(pass.out[c] + i, v);
  };
  const __m256i lastCell = _mm256_set1_epi32(size - 2);
  const __m256i sR = _mm256_set1_epi32(1), sG = _mm256_set1_epi32(size),
                sB = _mm256_set1_epi32(size * size);
  const __m256i all = _mm256_set1_epi32(1 + size + size * size);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 fr = load(0, i), fg = load(1, i), fb = load(2, i);
    const __m256i ir = _mm256_min_epi32(_mm256_cvttps_epi32(fr), lastCell);
    const __m256i ig = _mm256_min_epi32(_mm256_cvttps_epi32(fg), lastCell);
    const __m256i ib = _mm256_min_epi32(_mm256_cvttps_epi32(fb), lastCell);
    fr = _mm256_sub_ps(fr, _mm256_cvtepi32_ps(ir));
    fg = _mm256_sub_ps(fg, _mm256_cvtepi32_ps(ig));
    fb = _mm256_sub_ps(fb, _mm256_cvtepi32_ps(ib));

    const __m256i rg = _mm256_castps_si256(_mm256_cmp_ps(fr, fg, _CMP_GE_OQ));
    const __m256i gb = _mm256_castps_si256(_mm256_cmp_ps(fg, fb, _CMP_GE_OQ));
    const __m256i rb = _mm256_castps_si256(_mm256_cmp_ps(fr, fb, _CMP_GE_OQ));
    const __m256 hi = _mm256_max_ps(_mm256_max_ps(fr, fg), fb);
    const __m256 lo = _mm256_min_ps(_mm256_min_ps(fr, fg), fb);
    const __m256 mid =
        _mm256_max_ps(_mm256_min_ps(fr, fg), _mm256_min_ps(_mm256_max_ps(fr, fg), fb));
    const __m256i first = _mm256_blendv_epi8(_mm256_blendv_epi8(sB, sG, gb),
                                             _mm256_blendv_epi8(sB, sR, _mm256_or_si256(gb, rb)),
                                             rg);
    const __m256i lowest = _mm256_blendv_epi8(
        _mm256_blendv_epi8(sR, sB, _mm256_and_si256(gb, rb)), _mm256_blendv_epi8(sG, sB, gb), rg);
    const __m256i second = _mm256_sub_epi32(all, lowest);

    const __m256i base = _mm256_add_epi32(
        _mm256_add_epi32(ir, _mm256_mullo_epi32(ig, sG)), _mm256_mullo_epi32(ib, sB));
    const __m256i i0 = _mm256_slli_epi32(base, 2);
    const __m256i i1 = _mm256_slli_epi32(_mm256_add_epi32(base, first), 2);
    const __m256i i2 = _mm256_slli_epi32(_mm256_add_epi32(base, second), 2);
    const __m256i i3 = _mm256_slli_epi32(_mm256_add_epi32(base, all), 2);
    const __m256 w0 = _mm256_sub_ps(one, hi), w1 = _mm256_sub_ps(hi, mid),
                 w2 = _mm256_sub_ps(mid, lo), w3 = lo;

    // The four corners of each pixel are whole RGBA entries: one 16-byte load each, blended
    // two pixels (p and p + 4) per register and turned back into planes. On current
    // processors this beats twelve gathers per eight pixels.
    alignas(32) std::int32_t index[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index[0]), i0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index[1]), i1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index[2]), i2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index[3]), i3);
    // Register p holds pixels p and p + 4; the in-lane shuffle spreads each one's weight
    // over its entry (lane L of a weight vector holds pixels 4L … 4L + 3).
    __m256 pair[4];
    const __m256 weight[4] = {w0, w1, w2, w3};
    auto blend = [&]<int p>() TONALDOCK_AVX2 {
      __m256 v = _mm256_setzero_ps();
      for (int k = 0; k < 4; ++k) {
        const __m256 corner = _mm256_loadu2_m128(table + index[k][p + 4], table + index[k][p]);
        const __m256 spread = _mm256_shuffle_ps(weight[k], weight[k], _MM_SHUFFLE(p, p, p, p));
        const __m256 product = _mm256_mul_ps(spread, corner);
        v = k == 0 ? product : _mm256_add_ps(v, product);
      }
      pair[p] = v;
    };
    blend.template operator()<0>();
    blend.template operator()<1>();
    blend.template operator()<2>();
    blend.template operator()<3>();
    const __m256 a0 = pair[0], a1 = pair[1], a2 = pair[2], a3 = pair[3];
    const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1),
                 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
    store(0, i, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)));
    store(1, i, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)));
    store(2, i, _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)));
  }
  return i;
}

TONALDOCK_AVX2 void decodeYCbCr8(const std::uint8_t* y, const std::uint8_t* cb,
                                 const std::uint8_t* cr, int column, int shiftX,
                                 const YCbCrCoefficients& k, float* const (&c)[4], int from,
                                 int to) {
  const DecodeConstants kv = decodeConstants(k);
  int i = from;
  if (shiftX == 1 && (column & 1)) decodeOne(y, cb, cr, column++, shiftX, k, c, i++);
  for (; i + 8 <= to; i += 8, column += 8) {
    const __m256i luma =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + column)));
    __m256i u, v;
    if (shiftX == 1) {
      u = load4x8To32(cb + (column >> 1));
      v = load4x8To32(cr + (column >> 1));
    } else {
      u = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + column)));
      v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + column)));
    }
    decode8(kv, luma, u, v, c, i);
  }
  for (; i < to; ++i, ++column) decodeOne(y, cb, cr, column, shiftX, k, c, i);
}

TONALDOCK_AVX2 void decodeYCbCr16(const std::uint16_t* y, const std::uint16_t* cb,
                                  const std::uint16_t* cr, int column, int shiftX,
                                  const YCbCrCoefficients& k, float* const (&c)[4], int from,
                                  int to) {
  const DecodeConstants kv = decodeConstants(k);
  int i = from;
  if (shiftX == 1 && (column & 1)) decodeOne(y, cb, cr, column++, shiftX, k, c, i++);
  for (; i + 8 <= to; i += 8, column += 8) {
    const __m256i luma =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + column)));
    __m256i u, v;
    if (shiftX == 1) {
      u = load4x16To32(cb + (column >> 1));
      v = load4x16To32(cr + (column >> 1));
    } else {
      u = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + column)));
      v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + column)));
    }
    decode8(kv, luma, u, v, c, i);
  }
  for (; i < to; ++i, ++column) decodeOne(y, cb, cr, column, shiftX, k, c, i);
}

TONALDOCK_AVX2 int encodeYCbCr8(float* const (&c)[4], int n, const YCbCrCoefficients& k,
                                std::uint8_t* y, float* cb, float* cr) {
  const EncodeConstants kv = encodeConstants(k);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i codes = encode8(kv, c, i, cb, cr);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(codes),
                                           _mm256_extracti128_si256(codes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(y + i), _mm_packus_epi16(words, words));
  }
  return i;
}

TONALDOCK_AVX2 int encodeYCbCr16(float* const (&c)[4], int n, const YCbCrCoefficients& k,
                                 std::uint16_t* y, float* cb, float* cr) {
  const EncodeConstants kv = encodeConstants(k);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i codes = encode8(kv, c, i, cb, cr);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i),
                     _mm_packus_epi32(_mm256_castsi256_si128(codes),
                                      _mm256_extracti128_si256(codes, 1)));
  }
  return i;
}

// Eight samples at a time; with shiftX = 1 only while both pixels of every sample exist.
TONALDOCK_AVX2 int accumulateChroma(const float* cbRow, const float* crRow, int width, int shiftX,
                                    bool firstRow, float* cbSum, float* crSum) {
  const int samples = shiftX == 1 ? width / 2 : width;
  int c = 0;
  for (; c + 8 <= samples; c += 8) {
    __m256 cb, cr;
    if (shiftX == 1) {
      // hadd pairs neighbours within each 128-bit half; the permute puts the halves in order.
      cb = _mm256_hadd_ps(_mm256_loadu_ps(cbRow + 2 * c), _mm256_loadu_ps(cbRow + 2 * c + 8));
      cr = _mm256_hadd_ps(_mm256_loadu_ps(crRow + 2 * c), _mm256_loadu_ps(crRow + 2 * c + 8));
      cb = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(cb), 0xD8));
      cr = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(cr), 0xD8));
    } else {
      cb = _mm256_loadu_ps(cbRow + c);
      cr = _mm256_loadu_ps(crRow + c);
    }
    if (!firstRow) {
      cb = _mm256_add_ps(_mm256_loadu_ps(cbSum + c), cb);
      cr = _mm256_add_ps(_mm256_loadu_ps(crSum + c), cr);
    }
    _mm256_storeu_ps(cbSum + c, cb);
    _mm256_storeu_ps(crSum + c, cr);
  }
  return c;
}

namespace {
TONALDOCK_AVX2 inline __m256i quantizeChroma(const float* sum, const float* count, int c,
                                             const YCbCrCoefficients& k) {
  __m256 v = _mm256_div_ps(_mm256_loadu_ps(sum + c), _mm256_loadu_ps(count + c));
  v = _mm256_add_ps(_mm256_add_ps(v, _mm256_set1_ps(k.cOffset)), _mm256_set1_ps(0.5f));
  return _mm256_cvttps_epi32(clampTo(_mm256_floor_ps(v), _mm256_set1_ps(k.maxCode)));
}
}  // namespace

TONALDOCK_AVX2 int quantizeChroma8(const float* sum, const float* count, int n,
                                   const YCbCrCoefficients& k, std::uint8_t* out) {
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    const __m256i codes = quantizeChroma(sum, count, c, k);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(codes),
                                           _mm256_extracti128_si256(codes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(words, words));
  }
  return c;
}

TONALDOCK_AVX2 int quantizeChroma16(const float* sum, const float* count, int n,
                                    const YCbCrCoefficients& k, std::uint16_t* out) {
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    const __m256i codes = quantizeChroma(sum, count, c, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                     _mm_packus_epi32(_mm256_castsi256_si128(codes),
                                      _mm256_extracti128_si256(codes, 1)));
  }
  return c;
}

TONALDOCK_AVX2 int scaleInto(float* out, const float* in, float weight, int n) {
  const __m256 w = _mm256_set1_ps(weight);
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, _mm256_mul_ps(w, _mm256_loadu_ps(in + i)));
  return i;
}

TONALDOCK_AVX2 int scaleAdd(float* out, const float* in, float weight, int n) {
  const __m256 w = _mm256_set1_ps(weight);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i),
                                            _mm256_mul_ps(w, _mm256_loadu_ps(in + i))));
  }
  return i;
}

// Eight outputs at a time: one vector of lane sums per output, then a tree of horizontal adds
// that adds the lanes in the order the portable loop does.
TONALDOCK_AVX2 int filterHorizontal(const float* in, const int* first, const float* weight,
                                    int taps, float* out, int outputs) {
  int o = 0;
  for (; o + 8 <= outputs; o += 8) {
    __m256 lanes[8];
    for (int k = 0; k < 8; ++k) {
      const float* src = in + first[o + k];
      const float* w = weight + static_cast<std::size_t>(o + k) * taps;
      __m256 acc = _mm256_mul_ps(_mm256_loadu_ps(w), _mm256_loadu_ps(src));
      for (int t = 8; t < taps; t += 8) {
        acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(w + t), _mm256_loadu_ps(src + t)));
      }
      lanes[k] = acc;
    }
    // hadd(a, b) = [a0+a1, a2+a3, b0+b1, b2+b3 | a4+a5, a6+a7, b4+b5, b6+b7].
    const __m256 h01 = _mm256_hadd_ps(lanes[0], lanes[1]), h23 = _mm256_hadd_ps(lanes[2], lanes[3]);
    const __m256 h45 = _mm256_hadd_ps(lanes[4], lanes[5]), h67 = _mm256_hadd_ps(lanes[6], lanes[7]);
    const __m256 q0 = _mm256_hadd_ps(h01, h23);  // outputs 0–3: low-lane sums | high-lane sums
    const __m256 q1 = _mm256_hadd_ps(h45, h67);  // outputs 4–7
    const __m256 low = _mm256_permute2f128_ps(q0, q1, 0x20);
    const __m256 high = _mm256_permute2f128_ps(q0, q1, 0x31);
    _mm256_storeu_ps(out + o, _mm256_add_ps(low, high));
  }
  return o;
}

}  // namespace tonaldock::image::kernels::avx2
