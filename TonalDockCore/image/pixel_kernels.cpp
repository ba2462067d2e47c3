#include "TonalDockCore/image/pixel_kernels.h"

#include <algorithm>
#include <cmath>

namespace tonaldock::image::kernels {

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

void colorMatrix(const Matrix& matrix, const Planes& p, int from, int to) {
  if (matrix.diagonal) {
    for (int c = 0; c < 4; ++c) {
      const float s = matrix.m[c][c], b = matrix.bias[c];
      float* v = p.c[c];
      for (int i = from; i < to; ++i) v[i] = v[i] * s + b;
    }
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

void mix(const Planes& top, const Planes& below, float amount, int n) {
  const float rest = 1.0f - amount;
  for (int c = 0; c < 4; ++c) {
    float* t = top.c[c];
    const float* u = below.c[c];
    for (int i = 0; i < n; ++i) t[i] = amount * t[i] + rest * u[i];
  }
}

void add(const Planes& top, const Planes& below, int n) {
  for (int c = 0; c < 4; ++c) {
    float* t = top.c[c];
    const float* u = below.c[c];
    for (int i = 0; i < n; ++i) t[i] += u[i];
  }
}

void sourceOver(const Planes& top, const Planes& below, int n) {
  const float* alpha = top.a();
  // Alpha last: the colour channels need the top's own alpha.
  for (int c : {0, 1, 2, 3}) {
    float* t = top.c[c];
    const float* u = below.c[c];
    for (int i = 0; i < n; ++i) t[i] = t[i] + (1.0f - alpha[i]) * u[i];
  }
}

namespace {
inline std::uint32_t hashPosition(std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
  std::uint32_t h = x * 0x9E3779B1u + y * 0x85EBCA77u + channel * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}
// The top 23 bits, centred in their interval: the mean is exactly one half and the values
// stay strictly inside 0…1 (with 24 bits the top one would round to 1).
inline float unitValue(std::uint32_t h) {
  return (static_cast<float>(h >> 9) + 0.5f) * (1.0f / 8388608.0f);
}
}  // namespace

float noiseValue(int x, int y, int channel) {
  return unitValue(hashPosition(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                static_cast<std::uint32_t>(channel)));
}

void noise(int y, int x0, int n, const Planes& out) {
  for (int c = 0; c < 4; ++c) {
    float* v = out.c[c];
    for (int i = 0; i < n; ++i) {
      v[i] = unitValue(hashPosition(static_cast<std::uint32_t>(x0 + i),
                                    static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(c)));
    }
  }
}

void unpackRGBA8(const std::uint8_t* pixels, const Planes& out, int from, int to) {
  for (int i = from; i < to; ++i, pixels += 4) {
    for (int c = 0; c < 4; ++c) out.c[c][i] = static_cast<float>(pixels[c]) / 255.0f;
  }
}

void packRGBA8(const Planes& in, int n, std::uint8_t* pixels) {
  for (int i = 0; i < n; ++i, pixels += 4) {
    for (int c = 0; c < 4; ++c) {
      float v = in.c[c][i] * 255.0f + 0.5f;
      v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;  // NaN → 0
      pixels[c] = static_cast<std::uint8_t>(v);
    }
  }
}

}  // namespace tonaldock::image::kernels
