#include "TonalDockCore/image/pixel_kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "TonalDockCore/image/pixel_kernels_avx2.h"

namespace tonaldock::image::kernels {

namespace {

std::atomic<bool> portableOnly{false};

bool processorHasAVX2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

bool processorHasAVX512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return has;
}

inline bool useAVX512() {
  return processorHasAVX512() && !portableOnly.load(std::memory_order_relaxed);
}

inline bool useAVX2() { return processorHasAVX2() && !portableOnly.load(std::memory_order_relaxed); }

inline float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

void forcePortable(bool portable) { portableOnly = portable; }
bool usesAVX2() { return useAVX2(); }

Matrix Matrix::make(Vec4 r, Vec4 g, Vec4 b, Vec4 a, Vec4 bias) {
  Matrix matrix{};
  const Vec4 rows[4] = {r, g, b, a};
  for (int o = 0; o < 4; ++o) {
    matrix.m[o][0] = rows[o].x;
    matrix.m[o][1] = rows[o].y;
    matrix.m[o][2] = rows[o].z;
    matrix.m[o][3] = rows[o].w;
  }
  matrix.bias[0] = bias.x;
  matrix.bias[1] = bias.y;
  matrix.bias[2] = bias.z;
  matrix.bias[3] = bias.w;
  matrix.diagonal = true;
  for (int o = 0; o < 4; ++o) {
    for (int i = 0; i < 4; ++i) {
      if (o != i && matrix.m[o][i] != 0.0f) matrix.diagonal = false;
    }
  }
  return matrix;
}

// Diagonal matrices (levels, noise scaling) are the common case: per channel v·s + b, and a
// channel with s = 1, b = 0 is left alone. The general form sums the four products and the bias
// in channel order.
void colorMatrix(const Matrix& matrix, const Planes& p, int from, int to) {
  if (to <= from) return;
  if (matrix.diagonal) {
    for (int c = 0; c < 4; ++c) {
      const float s = matrix.m[c][c], b = matrix.bias[c];
      if (s == 1.0f && b == 0.0f) continue;
      if (useAVX2()) {
        avx2::scaleBias(p.c[c] + from, to - from, s, b);
        continue;
      }
      float* v = p.c[c];
      for (int i = from; i < to; ++i) v[i] = v[i] * s + b;
    }
    return;
  }
  if (useAVX2()) {
    avx2::colorMatrix(matrix.m, matrix.bias, p.c, from, to);
    return;
  }
  float* r = p.r();
  float* g = p.g();
  float* b = p.b();
  float* a = p.a();
  const auto& m = matrix.m;
  for (int i = from; i < to; ++i) {
    const float in[4] = {r[i], g[i], b[i], a[i]};
    float o[4];
    for (int c = 0; c < 4; ++c) {
      o[c] = in[0] * m[c][0] + in[1] * m[c][1] + in[2] * m[c][2] + in[3] * m[c][3] +
             matrix.bias[c];
    }
    r[i] = o[0];
    g[i] = o[1];
    b[i] = o[2];
    a[i] = o[3];
  }
}

void mix(const Planes& top, const Planes& below, float amount, int n, unsigned channels) {
  const float rest = 1.0f - amount;
  for (int c = 0; c < 4; ++c) {
    if (!(channels & (1u << c))) continue;
    if (useAVX2()) {
      avx2::mix(top.c[c], below.c[c], amount, rest, n);
      continue;
    }
    float* t = top.c[c];
    const float* u = below.c[c];
    for (int i = 0; i < n; ++i) t[i] = amount * t[i] + rest * u[i];
  }
}

void add(const Planes& top, const Planes& below, int n) {
  for (int c = 0; c < 4; ++c) {
    if (useAVX2()) {
      avx2::add(top.c[c], below.c[c], n);
      continue;
    }
    float* t = top.c[c];
    const float* u = below.c[c];
    for (int i = 0; i < n; ++i) t[i] += u[i];
  }
}

void sourceOver(const Planes& top, const Planes& below, int n) {
  const float* alpha = top.a();
  // Alpha last: the colour channels need the top's own alpha.
  for (int c : {0, 1, 2, 3}) {
    if (useAVX2() && c != 3) {
      avx2::sourceOver(top.c[c], below.c[c], alpha, n);
      continue;
    }
    float* t = top.c[c];
    const float* u = below.c[c];
    for (int i = 0; i < n; ++i) t[i] = t[i] + (1.0f - alpha[i]) * u[i];
  }
}

namespace {

// Channels 2·pair (the hash's high half) and 2·pair + 1 (its low half); a null output skips
// its channel.
void noisePair(int y, int x0, int n, int pair, const float (&scale)[2], const float (&bias)[2],
               float* high, float* low, bool add) {
  int i = useAVX512() ? avx512::noisePair(y, x0, n, pair, scale, bias, high, low, add) : 0;
  if (useAVX2()) {
    // The rest of a segment that is not a multiple of sixteen.
    i += avx2::noisePair(y, x0 + i, n - i, pair, scale, bias, high ? high + i : nullptr,
                         low ? low + i : nullptr, add);
  }
  const std::uint32_t seed = noiseRowSeed(y, pair);
  for (; i < n; ++i) {
    const std::uint32_t h = noiseMix(static_cast<std::uint32_t>(x0 + i) * kNoiseX + seed);
    const float u[2] = {noiseUnit(h >> 16), noiseUnit(h & 0xFFFF)};
    float* outs[2] = {high, low};
    for (int k = 0; k < 2; ++k) {
      if (!outs[k]) continue;
      outs[k][i] = add ? (u[k] * scale[k] + bias[k]) + outs[k][i] : u[k];
    }
  }
}

}  // namespace

void noise(int y, int x0, int n, const Planes& out, unsigned channels) {
  const float one[2] = {1, 1}, zero[2] = {0, 0};
  for (int pair = 0; pair < 2; ++pair) {
    float* high = channels & (1u << (2 * pair)) ? out.c[2 * pair] : nullptr;
    float* low = channels & (1u << (2 * pair + 1)) ? out.c[2 * pair + 1] : nullptr;
    if (high || low) noisePair(y, x0, n, pair, one, zero, high, low, false);
    if (!high) std::fill(out.c[2 * pair], out.c[2 * pair] + n, 0.0f);
    if (!low) std::fill(out.c[2 * pair + 1], out.c[2 * pair + 1] + n, 0.0f);
  }
}

void addNoise(int y, int x0, int n, const float (&scale)[4], const float (&bias)[4],
              unsigned channels, const Planes& out) {
  for (int pair = 0; pair < 2; ++pair) {
    float* high = channels & (1u << (2 * pair)) ? out.c[2 * pair] : nullptr;
    float* low = channels & (1u << (2 * pair + 1)) ? out.c[2 * pair + 1] : nullptr;
    if (!high && !low) continue;
    const float s[2] = {scale[2 * pair], scale[2 * pair + 1]};
    const float b[2] = {bias[2 * pair], bias[2 * pair + 1]};
    noisePair(y, x0, n, pair, s, b, high, low, true);
  }
}

void unpackRGBA8(const std::uint8_t* pixels, const Planes& out, int from, int to) {
  if (useAVX2()) {
    avx2::unpackRGBA8(pixels, out.c, from, to);
    return;
  }
  for (int i = from; i < to; ++i, pixels += 4) {
    for (int c = 0; c < 4; ++c) out.c[c][i] = static_cast<float>(pixels[c]) * (1.0f / 255.0f);
  }
}

void packRGBA8(const Planes& in, int n, std::uint8_t* pixels) {
  if (useAVX2()) {
    avx2::packRGBA8(in.c, n, pixels);
    return;
  }
  for (int i = 0; i < n; ++i, pixels += 4) {
    for (int c = 0; c < 4; ++c) {
      float v = in.c[c][i] * 255.0f + 0.5f;
      v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;  // NaN → 0
      pixels[c] = static_cast<std::uint8_t>(v);
    }
  }
}

void cubeLookup(const CubeTable& cube, const CubePass& pass, std::size_t n) {
  std::size_t i = 0;
  if (useAVX512()) {
    i = avx512::cubeLookup(cube, pass, n);
  } else if (useAVX2()) {
    i = avx2::cubeLookup(cube, pass, n);
  }
  const float* table = cube.entries;
  const int size = cube.size;
  const int n1 = size - 1;
  const float scale = static_cast<float>(n1);
  const int sr = 1, sg = size, sb = size * size;
  for (; i < n; ++i) {
    float in[3] = {pass.in[0][i], pass.in[1][i], pass.in[2][i]};
    float f[3] = {in[0], in[1], in[2]};
    if (pass.scale) {
      for (int c = 0; c < 3; ++c) f[c] = f[c] * pass.scale[c] + pass.bias[c];
    }
    for (int c = 0; c < 3; ++c) f[c] = (f[c] - cube.offset[c]) * cube.factor[c];
    float fr = clampUnit(f[0]) * scale, fg = clampUnit(f[1]) * scale, fb = clampUnit(f[2]) * scale;
    // The cell's lowest corner; the top edge belongs to the last cell so that 1.0 needs no
    // corner beyond the table.
    const int ir = std::min(static_cast<int>(fr), n1 - 1);
    const int ig = std::min(static_cast<int>(fg), n1 - 1);
    const int ib = std::min(static_cast<int>(fb), n1 - 1);
    fr -= static_cast<float>(ir);
    fg -= static_cast<float>(ig);
    fb -= static_cast<float>(ib);
    // From the lowest corner the tetrahedron walks along the axis with the largest fraction,
    // then the middle one, then the smallest (ties may go either way: their weight is 0).
    const bool rg = fr >= fg, gb = fg >= fb, rb = fr >= fb;
    const float hi = std::max(std::max(fr, fg), fb);
    const float lo = std::min(std::min(fr, fg), fb);
    const float mid = std::max(std::min(fr, fg), std::min(std::max(fr, fg), fb));
    const int first = rg ? (gb || rb ? sr : sb) : (gb ? sg : sb);
    const int lowest = rg ? (gb ? sb : sg) : (gb && rb ? sb : sr);
    const int second = sr + sg + sb - lowest;
    const float w0 = 1.0f - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;
    const int base = ir * sr + ig * sg + ib * sb;
    const float* c0 = table + 4 * static_cast<std::size_t>(base);
    const float* c1 = table + 4 * static_cast<std::size_t>(base + first);
    const float* c2 = table + 4 * static_cast<std::size_t>(base + second);
    const float* c3 = table + 4 * static_cast<std::size_t>(base + sr + sg + sb);
    for (int c = 0; c < 3; ++c) {
      // Weights are never negative, so a corner of weight 0 adds nothing however large it is.
      float v = clampUnit(w0 * c0[c] + w1 * c1[c] + w2 * c2[c] + w3 * c3[c]);
      if (pass.mixed) v = pass.amount * v + pass.rest * in[c];
      pass.out[c][i] = v;
    }
  }
}

void curveLookup(const CurveTable& curve, const CubeTable* cube, const CubePass& pass,
                 std::size_t n) {
  constexpr std::size_t kChunk = 256;
  float shaped[3][kChunk];
  const int last = curve.size - 1;
  const float scale = static_cast<float>(last);
  for (std::size_t start = 0; start < n; start += kChunk) {
    const std::size_t count = std::min(kChunk, n - start);
    for (int c = 0; c < 3; ++c) {
      const float* in = pass.in[c] + start;
      for (std::size_t j = 0; j < count; ++j) {
        float v = in[j];
        if (pass.scale) v = v * pass.scale[c] + pass.bias[c];
        float t = clampUnit((v - curve.offset[c]) * curve.factor[c]) * scale;
        const int k = std::min(static_cast<int>(t), last - 1);
        t -= static_cast<float>(k);
        const float* e = curve.entries + 3 * static_cast<std::size_t>(k) + c;
        shaped[c][j] = (1.0f - t) * e[0] + t * e[3];
      }
    }
    if (cube) {
      const CubePass inner{{shaped[0], shaped[1], shaped[2]}, {shaped[0], shaped[1], shaped[2]}};
      cubeLookup(*cube, inner, count);
    }
    for (int c = 0; c < 3; ++c) {
      const float* in = pass.in[c] + start;
      float* out = pass.out[c] + start;
      for (std::size_t j = 0; j < count; ++j) {
        const float v = clampUnit(shaped[c][j]);
        out[j] = pass.mixed ? pass.amount * v + pass.rest * in[j] : v;
      }
    }
  }
}

namespace {

template <class Sample>
void decodePortable(const Sample* y, const Sample* cb, const Sample* cr, int column, int shiftX,
                    const YCbCrCoefficients& k, const Planes& out, int from, int to) {
  for (int i = from; i < to; ++i, ++column) {
    const float luma = k.yScale * (static_cast<float>(y[column]) - k.yOffset);
    const float u = static_cast<float>(cb[column >> shiftX]) - k.cOffset;
    const float v = static_cast<float>(cr[column >> shiftX]) - k.cOffset;
    out.c[0][i] = luma + k.crToR * v;
    out.c[1][i] = luma + k.cbToG * u + k.crToG * v;
    out.c[2][i] = luma + k.cbToB * u;
    out.c[3][i] = 1.0f;
  }
}

template <class Sample>
void encodePortable(const Planes& in, int n, const YCbCrCoefficients& k, Sample* y, float* cb,
                    float* cr) {
  const float* r = in.c[0];
  const float* g = in.c[1];
  const float* b = in.c[2];
  for (int i = 0; i < n; ++i) {
    float v = std::floor(k.toY[0] * r[i] + k.toY[1] * g[i] + k.toY[2] * b[i] + k.yOffset + 0.5f);
    v = v > 0.0f ? (v < k.maxCode ? v : k.maxCode) : 0.0f;  // NaN → 0
    y[i] = static_cast<Sample>(v);
    cb[i] = k.toCb[0] * r[i] + k.toCb[1] * g[i] + k.toCb[2] * b[i];
    cr[i] = k.toCr[0] * r[i] + k.toCr[1] * g[i] + k.toCr[2] * b[i];
  }
}

}  // namespace

void decodeYCbCr8(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                  int column, int shiftX, const YCbCrCoefficients& k, const Planes& out,
                  int from, int to) {
  if (useAVX2() && to - from >= 8) {
    avx2::decodeYCbCr8(y, cb, cr, column, shiftX, k, out.c, from, to);
    return;
  }
  decodePortable(y, cb, cr, column, shiftX, k, out, from, to);
}

void decodeYCbCr16(const std::uint16_t* y, const std::uint16_t* cb, const std::uint16_t* cr,
                   int column, int shiftX, const YCbCrCoefficients& k, const Planes& out,
                   int from, int to) {
  if (useAVX2() && to - from >= 8) {
    avx2::decodeYCbCr16(y, cb, cr, column, shiftX, k, out.c, from, to);
    return;
  }
  decodePortable(y, cb, cr, column, shiftX, k, out, from, to);
}

void encodeYCbCr8(const Planes& in, int n, const YCbCrCoefficients& k, std::uint8_t* y,
                  float* cb, float* cr) {
  int done = useAVX2() ? avx2::encodeYCbCr8(in.c, n, k, y, cb, cr) : 0;
  Planes rest{{in.c[0] + done, in.c[1] + done, in.c[2] + done, in.c[3] + done}};
  encodePortable(rest, n - done, k, y + done, cb + done, cr + done);
}

void encodeYCbCr16(const Planes& in, int n, const YCbCrCoefficients& k, std::uint16_t* y,
                   float* cb, float* cr) {
  int done = useAVX2() ? avx2::encodeYCbCr16(in.c, n, k, y, cb, cr) : 0;
  Planes rest{{in.c[0] + done, in.c[1] + done, in.c[2] + done, in.c[3] + done}};
  encodePortable(rest, n - done, k, y + done, cb + done, cr + done);
}

void accumulateChroma(const float* cbRow, const float* crRow, int width, int shiftX,
                      bool firstRow, float* cbSum, float* crSum) {
  const int samples = (width + (1 << shiftX) - 1) >> shiftX;
  int c = useAVX2() ? avx2::accumulateChroma(cbRow, crRow, width, shiftX, firstRow, cbSum, crSum)
                    : 0;
  for (; c < samples; ++c) {
    const int x = c << shiftX;
    float cb = cbRow[x], cr = crRow[x];
    if (shiftX == 1 && x + 1 < width) {
      cb = cb + cbRow[x + 1];
      cr = cr + crRow[x + 1];
    }
    cbSum[c] = firstRow ? cb : cbSum[c] + cb;
    crSum[c] = firstRow ? cr : crSum[c] + cr;
  }
}

namespace {
template <class Sample>
void quantizePortable(const float* sum, const float* count, int n, const YCbCrCoefficients& k,
                      Sample* out) {
  for (int c = 0; c < n; ++c) {
    float v = std::floor(sum[c] / count[c] + k.cOffset + 0.5f);
    v = v > 0.0f ? (v < k.maxCode ? v : k.maxCode) : 0.0f;  // NaN → 0
    out[c] = static_cast<Sample>(v);
  }
}
}  // namespace

void quantizeChroma8(const float* sum, const float* count, int n, const YCbCrCoefficients& k,
                     std::uint8_t* out) {
  const int done = useAVX2() ? avx2::quantizeChroma8(sum, count, n, k, out) : 0;
  quantizePortable(sum + done, count + done, n - done, k, out + done);
}

void quantizeChroma16(const float* sum, const float* count, int n, const YCbCrCoefficients& k,
                      std::uint16_t* out) {
  const int done = useAVX2() ? avx2::quantizeChroma16(sum, count, n, k, out) : 0;
  quantizePortable(sum + done, count + done, n - done, k, out + done);
}

void filterHorizontal(const float* in, const int* first, const float* weight, int taps,
                      float* out, int outputs) {
  int o = useAVX2() ? avx2::filterHorizontal(in, first, weight, taps, out, outputs) : 0;
  for (; o < outputs; ++o) {
    const float* src = in + first[o];
    const float* w = weight + static_cast<std::size_t>(o) * taps;
    float lane[8];
    for (int j = 0; j < 8; ++j) lane[j] = w[j] * src[j];
    for (int t = 8; t < taps; t += 8) {
      for (int j = 0; j < 8; ++j) lane[j] = lane[j] + w[t + j] * src[t + j];
    }
    out[o] = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
  }
}

void scaleInto(float* out, const float* in, float weight, int n) {
  int i = useAVX2() ? avx2::scaleInto(out, in, weight, n) : 0;
  for (; i < n; ++i) out[i] = weight * in[i];
}

void scaleAdd(float* out, const float* in, float weight, int n) {
  int i = useAVX2() ? avx2::scaleAdd(out, in, weight, n) : 0;
  for (; i < n; ++i) out[i] = out[i] + weight * in[i];
}

}  // namespace tonaldock::image::kernels
