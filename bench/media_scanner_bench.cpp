// Scanning a source folder of 200 short clips (150 MP4, 50 MPEG-TS, which has no header and
// needs its packets read). Goal: under 3 s. Run with --benchmark_repetitions=5 for a median.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "TonalDockCore/batch/media_scanner.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() / ("tonaldock_scan_bench_" + std::to_string(::getpid()));
    fs::create_directories(path / "day1");
    const std::string base = "ffmpeg -nostdin -y -hide_banner -loglevel error -f lavfi -i "
                             "testsrc2=size=1280x720:rate=25 -t 2 -c:v libx264 -preset ultrafast ";
    if (std::system((base + (path / "seed.mp4").string()).c_str()) != 0 ||
        std::system((base + (path / "seed.mts").string()).c_str()) != 0) {
      std::abort();
    }
    for (int i = 0; i < 200; ++i) {
      const bool ts = i % 4 == 3;
      fs::copy_file(path / (ts ? "seed.mts" : "seed.mp4"),
                    path / "day1" / ("clip" + std::to_string(i) + (ts ? ".mts" : ".mp4")));
    }
    fs::remove(path / "seed.mp4");
    fs::remove(path / "seed.mts");
  }
  ~Folder() { fs::remove_all(path); }
};

void BM_Scan200Clips(benchmark::State& state) {
  av_log_set_level(AV_LOG_QUIET);
  static Folder folder;
  tonaldock::ScannerSettings settings;
  settings.proxiesOnly = false;
  for (auto _ : state) {
    auto files = tonaldock::MediaScanner::scan(folder.path, settings);
    if (files.size() != 200) state.SkipWithError("not every clip was listed");
    benchmark::DoNotOptimize(files.data());
  }
}
BENCHMARK(BM_Scan200Clips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
