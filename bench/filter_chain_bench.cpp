// The full grading chain on a 1080p frame: levels limited, a 33³ LUT at strength 0.8 and
// dither, rendered to 8-bit RGBA on one thread and on all threads; and the render engine's
// path, 8-bit 4:2:0 YCbCr through the chain back to 4:2:0, on one thread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "TonalDockCore/image/color_cube.h"
#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/render_context.h"

namespace {

using namespace tonaldock;
using namespace tonaldock::image;

constexpr int kWidth = 1920, kHeight = 1080;

// A smooth but non-linear look with some cross-talk between channels.
CubeLUT lookLUT(int size) {
  CubeLUT lut;
  lut.size = size;
  lut.title = "Bench";
  for (int b = 0; b < size; ++b) {
    for (int g = 0; g < size; ++g) {
      for (int r = 0; r < size; ++r) {
        const float x = static_cast<float>(r) / (size - 1), y = static_cast<float>(g) / (size - 1),
                    z = static_cast<float>(b) / (size - 1);
        auto s = [](float v) { return v * v * (3 - 2 * v); };
        lut.cubeData.insert(lut.cubeData.end(),
                            {std::fmin(1.0f, 0.03f + 0.9f * s(x) + 0.05f * y),
                             0.02f + 0.85f * s(y) + 0.1f * z * x, 0.05f + 0.8f * std::sqrt(z), 1.0f});
      }
    }
  }
  return lut;
}

// A busy picture, so that the cube lookups hit the whole table.
std::shared_ptr<RGBA8Bitmap> picture() {
  auto bitmap = std::make_shared<RGBA8Bitmap>();
  bitmap->width = kWidth;
  bitmap->height = kHeight;
  bitmap->pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = bitmap->row(y) + 4 * x;
      p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
      p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
      p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
      p[3] = 255;
    }
  }
  return bitmap;
}

const FilterSettings kSettings{DataLevels::limited, 0.8f, true, std::nullopt};

// Into a buffer that is reused from frame to frame, as a video pipeline does.
void renderRGBA8(benchmark::State& state, std::shared_ptr<RenderContext> context) {
  const FilterChain chain(lookLUT(33), kSettings);
  const Image input = Image::fromBitmap(picture());
  std::vector<std::uint8_t> output(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        context->renderRGBA8(chain.apply(input), input.extent(), output.data(), kWidth * 4));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.counters["threads"] = context->threadCount();
}

void BM_FullChainRGBA8_OneThread(benchmark::State& state) {
  renderRGBA8(state, RenderContext::make(1));
}
BENCHMARK(BM_FullChainRGBA8_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullChainRGBA8_AllThreads(benchmark::State& state) {
  renderRGBA8(state, RenderContext::makeUnmanaged());
}
BENCHMARK(BM_FullChainRGBA8_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh bitmap for every frame, as the preview does: adds allocating and clearing 8 MB.
void BM_FullChainNewBitmap_OneThread(benchmark::State& state) {
  auto context = RenderContext::make(1);
  const FilterChain chain(lookLUT(33), kSettings);
  const Image input = Image::fromBitmap(picture());
  for (auto _ : state) {
    auto bitmap = context->renderRGBA8(chain.apply(input), input.extent());
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BM_FullChainNewBitmap_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

struct YCbCrFrame {
  std::vector<std::uint8_t> planes[3];
  YCbCrFormat format{YCbCrMatrix::bt709, false, 8, 1, 1};
  YCbCrFrame() {
    planes[0].resize(static_cast<size_t>(kWidth) * kHeight);
    planes[1].resize(static_cast<size_t>(kWidth / 2) * (kHeight / 2));
    planes[2].resize(planes[1].size());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        planes[0][static_cast<size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(16 + (x + y) % 220);
      }
    }
    for (size_t i = 0; i < planes[1].size(); ++i) {
      planes[1][i] = static_cast<std::uint8_t>(64 + i % 128);
      planes[2][i] = static_cast<std::uint8_t>(64 + (i / 960) % 128);
    }
  }
  PlanarFrameView view() const {
    PlanarFrameView v;
    v.width = kWidth, v.height = kHeight, v.format = format;
    const std::ptrdiff_t strides[3] = {kWidth, kWidth / 2, kWidth / 2};
    for (int p = 0; p < 3; ++p) v.planes[p] = planes[p].data(), v.strides[p] = strides[p];
    return v;
  }
  MutablePlanarFrameView mutableView() {
    MutablePlanarFrameView v;
    v.width = kWidth, v.height = kHeight, v.format = format;
    const std::ptrdiff_t strides[3] = {kWidth, kWidth / 2, kWidth / 2};
    for (int p = 0; p < 3; ++p) v.planes[p] = planes[p].data(), v.strides[p] = strides[p];
    return v;
  }
};

// The render engine's path, one step of the chain at a time, so that the cost of each shows:
// 0 untouched, 1 LUT alone, 2 LUT with levels and strength 0.8, 3 dither alone, 4 all of them.
void BM_YCbCrThroughChain_OneThread(benchmark::State& state) {
  static const FilterSettings kVariants[] = {
      {DataLevels::automatic, 1.0f, false, std::nullopt},
      {DataLevels::automatic, 1.0f, false, std::nullopt},
      {DataLevels::limited, 0.8f, false, std::nullopt},
      {DataLevels::automatic, 1.0f, true, std::nullopt},
      kSettings,
  };
  const auto variant = static_cast<size_t>(state.range(0));
  const bool withLUT = variant != 0 && variant != 3;
  auto context = RenderContext::make(1);
  const FilterChain chain(withLUT ? std::optional<CubeLUT>(lookLUT(33)) : std::nullopt,
                          kVariants[variant]);
  YCbCrFrame source, output;
  for (auto _ : state) {
    Image input = Image::fromPlanarFrame(source.view(), DisplayRotation::none, nullptr);
    benchmark::DoNotOptimize(context->renderPlanar(chain.apply(input), input.extent(),
                                                   output.mutableView()));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_YCbCrThroughChain_OneThread)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The render engine's 2160p → 1080p case: the graded frame scaled by one half.
void BM_Scale2160To1080_OneThread(benchmark::State& state) {
  auto context = RenderContext::make(1);
  auto big = std::make_shared<RGBA8Bitmap>();
  big->width = 2 * kWidth;
  big->height = 2 * kHeight;
  big->pixels.assign(static_cast<size_t>(big->width) * big->height * 4, 128);
  const Image input = Image::fromBitmap(big);
  for (auto _ : state) {
    Image scaled = input.lanczosScaled(0.5);
    auto bitmap = context->renderRGBA8(scaled, scaled.extent());
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BM_Scale2160To1080_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cube lookup alone, on segments of pixels spread over the whole table; the table sizes
// show how much of the cost is the table outgrowing the caches.
void BM_CubeLookup(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  CubeLUT lut = lookLUT(size);
  auto cube = ColorCube::make(size, lut.cubeData);
  constexpr size_t n = 1 << 20;
  std::vector<float> r(n), g(n), b(n), wr(256), wg(256), wb(256);
  std::uint32_t seed = 1;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (size_t i = 0; i < n; ++i) r[i] = next(), g[i] = next(), b[i] = next();
  for (auto _ : state) {
    for (size_t i = 0; i < n; i += 256) {
      std::copy(r.begin() + i, r.begin() + i + 256, wr.begin());
      std::copy(g.begin() + i, g.begin() + i + 256, wg.begin());
      std::copy(b.begin() + i, b.begin() + i + 256, wb.begin());
      cube->lookup(wr.data(), wg.data(), wb.data(), 256);
      benchmark::DoNotOptimize(wr.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CubeLookup)->Arg(9)->Arg(17)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
