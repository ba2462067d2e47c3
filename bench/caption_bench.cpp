// The cost of a running caption and a watermark at 2160p.
//  - CaptionNewText: one new timecode caption per iteration at the largest size (5 % of
//    2160 lines): the glyphs are placed from the kept ones and the graph is built; this is
//    what a render pays per frame beyond the compositing.
//  - FrameRender: a 3840×2160 frame through the chain (33³ LUT) into 8-bit 4:2:0 YCbCr, as
//    the render engine does per frame, on one thread (steadier than all threads on a shared
//    machine; the work is the same), with nothing, a {timecode} caption, a
//    watermark, or both. Run with --benchmark_repetitions=9 --benchmark_report_aggregates_only
//    for medians.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/caption_text.h"

namespace {

using namespace tonaldock;
using namespace tonaldock::image;

constexpr int kWidth = 3840, kHeight = 2160;

CubeLUT lookLUT() {
  CubeLUT lut;
  lut.size = 33;
  for (int b = 0; b < 33; ++b) {
    for (int g = 0; g < 33; ++g) {
      for (int r = 0; r < 33; ++r) {
        lut.cubeData.insert(lut.cubeData.end(),
                            {0.05f + 0.9f * r / 32.0f, 0.9f * g / 32.0f, 0.1f + 0.8f * b / 32.0f, 1.0f});
      }
    }
  }
  return lut;
}

// A busy frame, so that the cube lookups hit the whole table.
Image frame() {
  return Image::randomNoise()
      .colorMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 1})
      .cropped({0, 0, kWidth, kHeight});
}

std::shared_ptr<const FloatRGBAImage> logo() {
  auto picture = std::make_shared<FloatRGBAImage>();
  picture->width = 800;
  picture->height = 300;
  picture->pixels.resize(800 * 300 * 4);
  for (size_t i = 0; i < picture->pixels.size(); i += 4) {
    const float a = (i / 4) % 7 ? 1.0f : 0.0f;
    picture->pixels[i] = picture->pixels[i + 1] = picture->pixels[i + 2] = picture->pixels[i + 3] = a;
  }
  return picture;
}

media::CaptionText timecodeCaption() {
  media::CaptionFacts facts;
  facts.name = "A001C007_230512_R1AB";
  return media::CaptionText("{name}  {timecode}", facts,
                            media::SourceTimecode("10:00:00:00", AVRational{25, 1}));
}

void CaptionNewText(benchmark::State& state) {
  FilterSettings settings;
  settings.burnInText = "{name}  {timecode}";
  settings.captionSize = CaptionSize::large;
  const FilterChain chain(std::nullopt, settings);
  const media::CaptionText caption = timecodeCaption();
  const Image input = frame();
  benchmark::DoNotOptimize(chain.apply(input, caption.at(0)));  // the glyphs, once per clip
  int index = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(chain.apply(input, caption.at(index++ / 25.0)));
  }
}
BENCHMARK(CaptionNewText)->Unit(benchmark::kMicrosecond);

// Argument: bit 0 a {timecode} caption, bit 1 a watermark, bit 2 a fixed caption of the same
// length and size instead (the cost of any caption, for comparison).
void FrameRender(benchmark::State& state) {
  const bool withCaption = state.range(0) & 1, withWatermark = state.range(0) & 2;
  FilterSettings settings;
  settings.lutStrength = 0.8f;
  if (withCaption) {
    settings.burnInText = "{name}  {timecode}";
    settings.captionSize = CaptionSize::large;
  }
  if (state.range(0) & 4) {
    settings.burnInText = "A001C007_230512_R1AB  10:00:00:00";
    settings.captionSize = CaptionSize::large;
  }
  if (withWatermark) settings.watermark = Watermark{WatermarkKind::image, "logo.png"};
  const FilterChain chain(lookLUT(), settings, withWatermark ? logo() : nullptr);
  const media::CaptionText caption = timecodeCaption();
  const auto context = RenderContext::make(1);
  std::vector<std::uint8_t> y(static_cast<size_t>(kWidth) * kHeight);
  std::vector<std::uint8_t> cb(y.size() / 4), cr(y.size() / 4);
  MutablePlanarFrameView out;
  out.planes[0] = y.data();
  out.planes[1] = cb.data();
  out.planes[2] = cr.data();
  out.strides[0] = kWidth;
  out.strides[1] = out.strides[2] = kWidth / 2;
  out.width = kWidth;
  out.height = kHeight;
  const Image input = frame();
  int index = 0;
  for (auto _ : state) {
    const Image graded = withCaption ? chain.apply(input, caption.at(index++ / 25.0)) : chain.apply(input);
    if (!context->renderPlanar(graded, input.extent(), out)) state.SkipWithError("render failed");
  }
}
BENCHMARK(FrameRender)
    ->ArgName("timecode+2watermark+4fixed")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
