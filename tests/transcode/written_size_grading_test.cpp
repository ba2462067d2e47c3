// A render smaller than its source grades at the size it writes. These tests hold what users
// judged of the old order (grade at the source's size, then scale): the picture, the dither's
// strength in the written file, the caption's text and place, and the preview's "after".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/frame_picture.h"
#include "TonalDockCore/transcode/preview_renderer.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "tests/support/tesseract.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tonaldock {
namespace {

using testing::ffmpeg;
using testing::TempDir;
namespace fs = std::filesystem;

// Y, Cb and Cr of one 8-bit 4:2:0 frame, rows from the top.
struct Planes {
  int width = 0, height = 0;
  std::vector<std::uint8_t> y, cb, cr;
};

// Frame `index` of a file as the ffmpeg command line decodes it, without any conversion but to
// 8-bit 4:2:0 planes (our outputs are stored that way).
Planes decodedFrame(const fs::path& file, int width, int height, const TempDir& dir) {
  static int counter = 0;
  const fs::path raw = dir / ("frame" + std::to_string(++counter) + ".yuv");
  ffmpeg({"-i", file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p",
          raw.string()});
  const std::string bytes = testing::readFile(raw);
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  const std::size_t chroma = luma / 4;
  Planes p{width, height, {}, {}, {}};
  if (bytes.size() != luma + 2 * chroma) return p;
  p.y.assign(bytes.begin(), bytes.begin() + luma);
  p.cb.assign(bytes.begin() + luma, bytes.begin() + luma + chroma);
  p.cr.assign(bytes.begin() + luma + chroma, bytes.end());
  return p;
}

// An image rendered into 8-bit 4:2:0 planes as the render engine writes its frames (BT.709,
// limited range), from the image's top left.
Planes planesOf(const image::Image& picture, int width, int height) {
  Planes p{width, height, {}, {}, {}};
  p.y.resize(static_cast<std::size_t>(width) * height);
  p.cb.resize(p.y.size() / 4);
  p.cr.resize(p.y.size() / 4);
  image::MutablePlanarFrameView view;
  view.planes[0] = p.y.data();
  view.planes[1] = p.cb.data();
  view.planes[2] = p.cr.data();
  view.strides[0] = width;
  view.strides[1] = view.strides[2] = width / 2;
  view.width = width;
  view.height = height;
  const image::Rect extent = picture.extent();
  const image::Rect region{std::round(extent.x), std::round(extent.maxY()) - height,
                           static_cast<double>(width), static_cast<double>(height)};
  if (!image::RenderContext::makeUnmanaged()->renderPlanar(picture, region, view)) return {};
  return p;
}

// PSNR over all three planes, in dB.
double psnr(const Planes& a, const Planes& b) {
  if (a.y.empty() || a.y.size() != b.y.size() || a.cb.size() != b.cb.size()) return 0;
  double sum = 0;
  std::size_t count = 0;
  for (auto plane : {&Planes::y, &Planes::cb, &Planes::cr}) {
    const auto& x = a.*plane;
    const auto& z = b.*plane;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double d = static_cast<double>(x[i]) - static_cast<double>(z[i]);
      sum += d * d;
    }
    count += x.size();
  }
  const double mse = sum / static_cast<double>(count);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A gentle look (an S-curve with some cross-talk), sampled on 33 points.
fs::path writeLook(const TempDir& dir) {
  std::ostringstream text;
  const int n = 33;
  text << "LUT_3D_SIZE " << n << "\n";
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const double x = r / (n - 1.0), y = g / (n - 1.0), z = b / (n - 1.0);
        text << 0.03 + 0.9 * x * x * (3 - 2 * x) + 0.05 * y << ' '
             << 0.02 + 0.85 * y * y * (3 - 2 * y) + 0.1 * z * x << ' ' << 0.05 + 0.8 * std::sqrt(z)
             << "\n";
      }
  const fs::path file = dir / "look.cube";
  testing::writeFile(file, text.str());
  return file;
}

// A natural-looking clip of two frames: the test picture softened by a colour gradient, with
// grain, stored losslessly at 10 bits as camera files are.
fs::path naturalClip(const std::string& size, const TempDir& dir) {
  const fs::path file = dir / ("natural-" + size + ".mkv");
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=0.08", "-f", "lavfi",
          "-i", "gradients=size=" + size + ":rate=25:duration=0.08:c0=0x203040:c1=0xe0c090:seed=1",
          "-filter_complex", "[0][1]blend=all_mode=average,noise=alls=10:allf=t:all_seed=7,"
          "format=yuv420p10le", "-c:v", "ffv1", file.string()});
  return file;
}

// A flat clip in one colour, as 8-bit H.264 of high quality.
fs::path flatClip(const std::string& size, const std::string& colour, const TempDir& dir) {
  const fs::path file = dir / ("flat-" + size + ".mp4");
  ffmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":size=" + size + ":rate=25:duration=0.08",
          "-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p", file.string()});
  return file;
}

class WrittenSizeGradingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

  // Renders `source` at `resolution` with a bit rate that keeps the encoder's loss well below
  // what the tests measure.
  fs::path render(const fs::path& source, const std::string& name, TargetResolution resolution,
                  const std::optional<CubeLUT>& lut, const FilterSettings& settings) {
    RenderJob job;
    job.source = source;
    job.destination = dir / (name + ".mp4");
    job.lut = lut;
    job.filterSettings = settings;
    job.outputSettings.resolution = resolution;
    job.outputSettings.bitrate = 200'000'000;
    engine.render(job);
    return job.destination;
  }

  TempDir dir;
  RenderEngine engine{image::RenderContext::makeUnmanaged()};
};

TEST_F(WrittenSizeGradingTest, DownscaledRenderMatchesGradingAtTheSourceSizeThenScaling) {
  const fs::path source = naturalClip("3840x2160", dir);
  const std::optional<CubeLUT> lut = CubeLUT::load(writeLook(dir));
  FilterSettings settings;
  settings.levels = DataLevels::limited;
  settings.lutStrength = 0.8f;
  const Planes written =
      decodedFrame(render(source, "graded", TargetResolution::hd1080, lut, settings), 1920, 1080,
                   dir);

  // The old order, in full precision: the 10-bit frame graded at 3840×2160, then Lanczos.
  const fs::path raw = dir / "source.yuv";
  ffmpeg({"-i", source.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
          "yuv420p10le", raw.string()});
  const std::string bytes = testing::readFile(raw);
  media::FramePtr frame = media::makeFrame();
  frame->format = AV_PIX_FMT_YUV420P10LE;
  frame->width = 3840;
  frame->height = 2160;
  ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  const char* from = bytes.data();
  for (int p = 0; p < 3; ++p) {
    const int rowBytes = (p == 0 ? 3840 : 1920) * 2, rows = p == 0 ? 2160 : 1080;
    for (int row = 0; row < rows; ++row, from += rowBytes) {
      ASSERT_LE(from + rowBytes, bytes.data() + bytes.size());
      std::copy(from, from + rowBytes, frame->data[p] + row * frame->linesize[p]);
    }
  }
  media::FramePicture picture(media::ClipColour{}, image::DisplayRotation::none);
  const FilterChain chain(lut, settings);
  const Planes oldOrder =
      planesOf(chain.apply(picture.image(*frame)).lanczosScaled(0.5), 1920, 1080);

  const double db = psnr(written, oldOrder);
  RecordProperty("psnr_db", std::to_string(db));
  std::cout << "PSNR against the old order: " << db << " dB\n";
  EXPECT_GE(db, 40.0);
}

// The standard deviation of the luma difference between two renders, away from the edges.
double noiseOf(const Planes& dithered, const Planes& plain) {
  double sum = 0, squares = 0;
  std::size_t count = 0;
  for (int row = 64; row < dithered.height - 64; ++row) {
    for (int column = 64; column < dithered.width - 64; ++column) {
      const std::size_t i = static_cast<std::size_t>(row) * dithered.width + column;
      const double d = static_cast<double>(dithered.y[i]) - static_cast<double>(plain.y[i]);
      sum += d;
      squares += d * d;
      ++count;
    }
  }
  const double mean = sum / static_cast<double>(count);
  return std::sqrt(squares / static_cast<double>(count) - mean * mean);
}

TEST_F(WrittenSizeGradingTest, DitherHasTheSameStrengthInADownscaledFileAsAtItsOwnSize) {
  // A flat 8-bit ramp over a few codes, where banding shows: once at 4K, once at 1080p.
  auto ramp = [&](const std::string& size) {
    const fs::path file = dir / ("ramp-" + size + ".mkv");
    ffmpeg({"-f", "lavfi", "-i",
            "gradients=size=" + size + ":rate=25:duration=0.08:c0=0x585858:c1=0x646464:x0=0:y0=0:"
            "x1=" + size.substr(0, size.find('x')) + ":y1=0:speed=0.00001",
            "-pix_fmt", "yuv420p", "-c:v", "ffv1", file.string()});
    return file;
  };
  FilterSettings dither;
  dither.dither = true;
  const FilterSettings plain;
  auto noise = [&](const fs::path& source, TargetResolution resolution) {
    const std::string name = source.stem().string();
    return noiseOf(
        decodedFrame(render(source, name + "-dither", resolution, std::nullopt, dither), 1920,
                     1080, dir),
        decodedFrame(render(source, name + "-plain", resolution, std::nullopt, plain), 1920,
                     1080, dir));
  };
  const double ownSize = noise(ramp("1920x1080"), TargetResolution::original);
  const double downscaled = noise(ramp("3840x2160"), TargetResolution::hd1080);
  std::cout << "Dither in the written luma (codes, standard deviation): at its own size "
            << ownSize << ", from 4K " << downscaled << "\n";
  // ±1/255 on each of R, G and B, uniform and independent, is about 0.37 codes of limited-range
  // luma before rounding; scaled after the noise, a quarter of its power would be left.
  EXPECT_GT(ownSize, 0.3);
  EXPECT_LT(ownSize, 0.7);
  EXPECT_NEAR(downscaled / ownSize, 1.0, 0.15);
}

// The bounding box of the caption's white glyphs over a dark grey frame.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
};

Box brightBox(const Planes& p) {
  Box box{p.width, p.height, -1, -1};
  for (int row = 0; row < p.height; ++row) {
    for (int column = 0; column < p.width; ++column) {
      if (p.y[static_cast<std::size_t>(row) * p.width + column] < 160) continue;
      box.left = std::min(box.left, column);
      box.right = std::max(box.right, column);
      box.top = std::min(box.top, row);
      box.bottom = std::max(box.bottom, row);
    }
  }
  return box;
}

// The caption of a 1080p file's first frame read by Tesseract: the lower-left corner, negated
// and enlarged.
std::string readCaption(const fs::path& file, const TempDir& dir) {
  const fs::path png = dir / (file.stem().string() + "-caption.png");
  ffmpeg({"-i", file.string(), "-frames:v", "1", "-vf",
          "crop=iw/2:ih/6:0:ih*5/6,format=gray,negate,scale=iw*4:ih*4:flags=bicubic",
          png.string()});
  return testing::readLine(png);
}

struct CaptionCase {
  const char* name;
  CaptionSize size;
};

class WrittenSizeCaptionTest : public WrittenSizeGradingTest,
                               public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(WrittenSizeCaptionTest, CaptionReadsTheSameAndSitsWhereTheOldOrderPutIt) {
  if (!testing::haveTesseract()) GTEST_SKIP() << "tesseract is not installed; skipped";
  const fs::path source = flatClip("3840x2160", "0x303030", dir);
  FilterSettings settings;
  settings.burnInText = "Muster 2026";
  settings.captionSize = GetParam().size;
  const std::string name = GetParam().name;

  const fs::path written = render(source, name, TargetResolution::hd1080, std::nullopt, settings);
  // The old order: the caption drawn at the source's size, the frame then scaled.
  const fs::path full = render(source, name + "-full", TargetResolution::original, std::nullopt,
                               settings);
  const fs::path before = dir / (name + "-before.mkv");
  ffmpeg({"-i", full.string(), "-vf", "scale=1920:1080:flags=lanczos", "-c:v", "ffv1",
          before.string()});

  EXPECT_EQ(readCaption(written, dir), "Muster2026");
  EXPECT_EQ(readCaption(written, dir), readCaption(before, dir));
  const Box now = brightBox(decodedFrame(written, 1920, 1080, dir));
  const Box then = brightBox(decodedFrame(before, 1920, 1080, dir));
  ASSERT_GE(now.right, now.left) << "no caption found";
  EXPECT_NEAR(now.left, then.left, 2);
  EXPECT_NEAR(now.top, then.top, 2);
  EXPECT_NEAR(now.right, then.right, 3);
  EXPECT_NEAR(now.bottom, then.bottom, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WrittenSizeCaptionTest,
                         ::testing::Values(CaptionCase{"standard", CaptionSize::standard},
                                           CaptionCase{"large", CaptionSize::large}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PreviewCase {
  const char* name;
  const char* sourceSize;
  TargetResolution resolution;
};

class PreviewMatchesRenderTest : public WrittenSizeGradingTest,
                                 public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewMatchesRenderTest, AfterPictureAtOneToOneIsTheWrittenFrame) {
  const PreviewCase& c = GetParam();
  const fs::path source = naturalClip(c.sourceSize, dir);
  const std::optional<CubeLUT> lut = CubeLUT::load(writeLook(dir));
  FilterSettings settings;
  settings.lutStrength = 0.8f;
  settings.dither = true;
  settings.burnInText = "Muster {timecode}";
  settings.watermark = Watermark{WatermarkKind::text, "Vorschau"};

  const Planes written =
      decodedFrame(render(source, c.name, c.resolution, lut, settings), 1920, 1080, dir);
  PreviewRenderer renderer(image::RenderContext::makeUnmanaged(), 1);
  const FramePreview preview = renderer.preview(source, 0, lut, settings);
  ASSERT_EQ(preview.graded.width, 1920);
  ASSERT_EQ(preview.graded.height, 1080);
  const Planes shown = planesOf(
      image::Image::fromBitmap(std::make_shared<image::RGBA8Bitmap>(preview.graded)), 1920, 1080);

  const double db = psnr(written, shown);
  RecordProperty("psnr_db", std::to_string(db));
  std::cout << c.name << ": PSNR of the preview's after against the written frame: " << db
            << " dB\n";
  EXPECT_GE(db, 45.0);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PreviewMatchesRenderTest,
    ::testing::Values(PreviewCase{"downscaled", "3840x2160", TargetResolution::hd1080},
                      PreviewCase{"unscaled", "1920x1080", TargetResolution::original}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonaldock
