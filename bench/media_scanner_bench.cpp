// Scanning a source folder of 200 clips. Goal: under 3 s each. Run with
// --benchmark_repetitions=5 for a median.
//  - Camera clips: 150 H.264 MP4 and 50 MPEG-TS, which has no header and needs its packets read.
//  - Mastering clips, 1080p: 80 ProRes 422 HQ, 40 ProRes 4444, 60 DNxHR HQX (none carries
//    its depth in the container), and 20 whose depth only a decoded first frame tells (HEVC
//    tagged "hev1", H.264 in AVI).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "TonalDockCore/batch/media_scanner.h"

namespace {

namespace fs = std::filesystem;

struct Seed {
  std::string name;     // file name of the seed, with the extension every copy gets
  std::string options;  // ffmpeg output options
  int copies;
};

// A folder of `copies` links to each seed. Links, not copies: the scan reads headers and
// first frames, which come from the page cache either way.
class Folder {
 public:
  Folder(const std::string& tag, const std::string& input, const std::vector<Seed>& seeds) {
    path_ = fs::temp_directory_path() /
            ("tonaldock_scan_bench_" + tag + "_" + std::to_string(::getpid()));
    fs::create_directories(path_ / "day1");
    int n = 0;
    for (const auto& seed : seeds) {
      const fs::path made = path_ / seed.name;
      const std::string command = "ffmpeg -nostdin -y -hide_banner -loglevel error -f lavfi -i " +
                                  input + " " + seed.options + " " + made.string();
      if (std::system(command.c_str()) != 0) std::abort();
      for (int i = 0; i < seed.copies; ++i, ++n) {
        const fs::path link =
            path_ / "day1" / ("clip" + std::to_string(n) + made.extension().string());
        std::error_code ec;
        fs::create_hard_link(made, link, ec);
        if (ec) fs::copy_file(made, link);
      }
    }
    count_ = n;
  }
  ~Folder() { fs::remove_all(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const fs::path& path() const { return path_; }
  size_t count() const { return static_cast<size_t>(count_); }

 private:
  fs::path path_;
  int count_ = 0;
};

void scan(benchmark::State& state, const Folder& folder) {
  av_log_set_level(AV_LOG_QUIET);
  tonaldock::ScannerSettings settings;
  settings.proxiesOnly = false;
  for (auto _ : state) {
    auto files = tonaldock::MediaScanner::scan(folder.path() / "day1", settings);
    if (files.size() != folder.count()) state.SkipWithError("not every clip was listed");
    benchmark::DoNotOptimize(files.data());
  }
}

void BM_Scan200Clips(benchmark::State& state) {
  static Folder folder("camera", "testsrc2=size=1280x720:rate=25",
                       {{"seed.mp4", "-t 2 -c:v libx264 -preset ultrafast", 150},
                        {"seed.mts", "-t 2 -c:v libx264 -preset ultrafast", 50}});
  scan(state, folder);
}
BENCHMARK(BM_Scan200Clips)->Unit(benchmark::kMillisecond);

void BM_Scan200MasteringClips(benchmark::State& state) {
  static Folder folder(
      "masters", "testsrc2=size=1920x1080:rate=25",
      {{"hq.mov", "-frames:v 3 -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", 80},
       {"4444.mov", "-frames:v 3 -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", 40},
       {"hqx.mov", "-frames:v 3 -c:v dnxhd -profile:v dnxhr_hqx -pix_fmt yuv422p10le", 60},
       {"hev1.mp4",
        "-frames:v 3 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hev1 "
        "-x265-params log-level=error",
        10},
       {"h264.avi", "-frames:v 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 10}});
  scan(state, folder);
}
BENCHMARK(BM_Scan200MasteringClips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
