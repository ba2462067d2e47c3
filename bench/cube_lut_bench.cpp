// Reading the largest table the reader accepts: a 64-point ".cube" (262,144 rows, about 7 MB).
// Goal: well under 100 ms per file. Run with --benchmark_repetitions=9 for a median.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "TonalDockCore/image/cube_lut.h"

namespace {

// Rows written like common exporters do: six decimals, a few values outside 0…1.
std::string make64() {
  constexpr int n = 64;
  std::string text = "TITLE \"Benchmark 64\"\n# generated\nLUT_3D_SIZE 64\n";
  text.reserve(7'500'000);
  char row[96];
  for (int b = 0; b < n; ++b) {
    for (int g = 0; g < n; ++g) {
      for (int r = 0; r < n; ++r) {
        double rv = r / 63.0 * 1.02 - 0.01, gv = g / 63.0 * 0.97 + 0.013, bv = b / 63.0;
        int len = std::snprintf(row, sizeof row, "%.6f %.6f %.6f\n", rv, gv, bv);
        text.append(row, static_cast<size_t>(len));
      }
    }
  }
  return text;
}

const std::string& text64() {
  static const std::string text = make64();
  return text;
}

void BM_Parse64(benchmark::State& state) {
  const std::string& text = text64();
  for (auto _ : state) {
    tonaldock::CubeLUT lut = tonaldock::CubeLUT::parse(text);
    benchmark::DoNotOptimize(lut.cubeData.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Parse64)->Unit(benchmark::kMillisecond);

// Including the read from disk (page cache warm) and the UTF-8 check.
void BM_Load64(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / "tonaldock_bench_64.cube";
  {
    std::ofstream out(path, std::ios::binary);
    out << text64();
  }
  for (auto _ : state) {
    tonaldock::CubeLUT lut = tonaldock::CubeLUT::load(path);
    benchmark::DoNotOptimize(lut.cubeData.data());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_Load64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
