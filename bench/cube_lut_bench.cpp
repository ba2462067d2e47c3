// Reading ".cube" tables: a 64-point one (262,144 rows, about 7 MB; goal well under 100 ms),
// and the common grids 33, 65 and 129 (129: 2,146,689 rows, about 57 MB; goal for 65: at most
// 0.5 s). Run with --benchmark_repetitions=9 for a median. bench/cube_lut_sizes.sh measures
// the whole command with its peak memory.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "TonalDockCore/image/cube_lut.h"

namespace {

// Rows written like common exporters do: six decimals, a few values outside 0…1.
std::string make(int n) {
  std::string text = "TITLE \"Benchmark\"\n# generated\nLUT_3D_SIZE " + std::to_string(n) + "\n";
  text.reserve(static_cast<size_t>(n) * n * n * 28);
  char row[96];
  const double last = n - 1;
  for (int b = 0; b < n; ++b) {
    for (int g = 0; g < n; ++g) {
      for (int r = 0; r < n; ++r) {
        double rv = r / last * 1.02 - 0.01, gv = g / last * 0.97 + 0.013, bv = b / last;
        int len = std::snprintf(row, sizeof row, "%.6f %.6f %.6f\n", rv, gv, bv);
        text.append(row, static_cast<size_t>(len));
      }
    }
  }
  return text;
}

const std::string& text64() {
  static const std::string text = make(64);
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

void BM_ParseGrid(benchmark::State& state) {
  const std::string text = make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tonaldock::CubeLUT lut = tonaldock::CubeLUT::parse(text);
    benchmark::DoNotOptimize(lut.cubeData.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseGrid)->Arg(33)->Arg(65)->Arg(129)->Unit(benchmark::kMillisecond);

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
