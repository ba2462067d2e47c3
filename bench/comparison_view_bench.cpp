// One paint of the before/after comparison: a 1920×1080 preview in a 1000×560 view, fitted
// (zoom 1), one preview pixel per point (zoom 1.92) and at the largest zoom (12), each with the
// line in the middle. The picture is painted into a preallocated image of the format a window's
// backing store has (RGB32 on X11 without translucency, premultiplied ARGB32 otherwise).
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Scrubbing repaints once per delivered
// preview and every drag step repaints, so one paint has to stay well inside a frame.

#include <benchmark/benchmark.h>

#include <cmath>

#include <QApplication>
#include <QImage>

#include "tonal_dock/preview/comparison_view.h"
#include "tonal_dock/preview/preview_geometry.h"

namespace {

using namespace tonaldock;

image::RGBA8Bitmap testBitmap(int width, int height, int shift) {
  image::RGBA8Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.row(y);
    for (int x = 0; x < width; ++x) {
      row[4 * x] = static_cast<std::uint8_t>((x + shift) & 0xff);
      row[4 * x + 1] = static_cast<std::uint8_t>((y * 3) & 0xff);
      row[4 * x + 2] = static_cast<std::uint8_t>(((x ^ y) + shift) & 0xff);
      row[4 * x + 3] = 255;
    }
  }
  return bitmap;
}

const FramePreview& testFrame() {
  static const FramePreview frame = [] {
    FramePreview f;
    f.original = testBitmap(1920, 1080, 0);
    f.graded = testBitmap(1920, 1080, 60);
    f.size = {1920, 1080};
    return f;
  }();
  return frame;
}

void paint(benchmark::State& state, double zoom, QImage::Format format) {
  ui::PreviewGeometry geometry;
  ui::ComparisonView view(&geometry);
  view.setFrame(&testFrame());
  view.resize(1000, 560);
  geometry.setZoom(zoom);
  // Zoomed in, look at a spot off the centre, as one does when hunting for banding.
  if (zoom > 1) geometry.setPan({(zoom - 1) * 1000 * 0.3, -(zoom - 1) * 560 * 0.2});
  QImage target(1000, 560, format);
  target.fill(Qt::black);
  for (auto _ : state) {
    view.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetLabel(QString("zoom %1").arg(zoom).toStdString());
}

void fitted(benchmark::State& state) { paint(state, 1, QImage::Format_RGB32); }
void oneToOne(benchmark::State& state) { paint(state, 1.92, QImage::Format_RGB32); }
void largest(benchmark::State& state) { paint(state, 12, QImage::Format_RGB32); }
void fittedPremultiplied(benchmark::State& state) {
  paint(state, 1, QImage::Format_ARGB32_Premultiplied);
}
void oneToOnePremultiplied(benchmark::State& state) {
  paint(state, 1.92, QImage::Format_ARGB32_Premultiplied);
}
void largestPremultiplied(benchmark::State& state) {
  paint(state, 12, QImage::Format_ARGB32_Premultiplied);
}

BENCHMARK(fitted)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(oneToOne)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(largest)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(fittedPremultiplied)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(oneToOnePremultiplied)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(largestPremultiplied)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
