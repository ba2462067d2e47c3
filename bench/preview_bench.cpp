// Frame previews of a 3840×2160 HEVC clip (10 s, 25 fps, a key frame every second, as cameras
// write it): the first preview at 5 s with a freshly opened clip, and a second one of the same
// clip at 5.2 s, which decodes on from where the first stopped.
//
// The clip is made once with the ffmpeg command line and kept in the system's temporary folder
// for later runs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/preview_renderer.h"

namespace {

namespace fs = std::filesystem;
using namespace tonaldock;

const fs::path& benchClip() {
  static const fs::path clip = [] {
    const fs::path folder = fs::temp_directory_path() / "tonal-dock-preview-bench";
    const fs::path path = folder / "uhd-hevc-10s-gop25.mp4";
    if (!fs::exists(path)) {
      fs::create_directories(folder);
      const fs::path partial = folder / "partial.mp4";
      const std::string command =
          "ffmpeg -y -hide_banner -loglevel error -f lavfi -i testsrc2=s=3840x2160:r=25:d=10 "
          "-c:v libx265 -preset ultrafast -x265-params keyint=25:log-level=error "
          "-pix_fmt yuv420p -tag:v hvc1 '" +
          partial.string() + "'";
      if (std::system(command.c_str()) != 0) return fs::path();
      fs::rename(partial, path);
    }
    return path;
  }();
  return clip;
}

std::shared_ptr<image::RenderContext> sharedContext() {
  static const auto context = image::RenderContext::makeUnmanaged();
  return context;
}

void BM_FirstPreviewOfUHDClip(benchmark::State& state) {
  const fs::path& clip = benchClip();
  if (clip.empty()) {
    state.SkipWithError("the ffmpeg command line could not make the clip");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto renderer = std::make_unique<PreviewRenderer>(sharedContext());
    state.ResumeTiming();
    FramePreview preview = renderer->preview(clip, 5.0, std::nullopt, FilterSettings{});
    benchmark::DoNotOptimize(preview.graded.pixels.data());
    state.PauseTiming();
    renderer.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstPreviewOfUHDClip)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_NearbyPreviewOfUHDClip(benchmark::State& state) {
  const fs::path& clip = benchClip();
  if (clip.empty()) {
    state.SkipWithError("the ffmpeg command line could not make the clip");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto renderer = std::make_unique<PreviewRenderer>(sharedContext());
    renderer->preview(clip, 5.0, std::nullopt, FilterSettings{});
    state.ResumeTiming();
    FramePreview preview = renderer->preview(clip, 5.2, std::nullopt, FilterSettings{});
    benchmark::DoNotOptimize(preview.graded.pixels.data());
    state.PauseTiming();
    renderer.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NearbyPreviewOfUHDClip)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
