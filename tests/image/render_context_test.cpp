#include "TonalDockCore/image/render_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/pixel_kernels.h"
#include "tests/image/image_test_support.h"

namespace tonaldock::image {
namespace {

using testing::RGBA;

// Planes of a YCbCr frame held in vectors, with random codes over the whole range.
struct PlanarFrame {
  YCbCrFormat format;
  int width = 0, height = 0;
  std::vector<std::uint8_t> planes[3];
  std::ptrdiff_t strides[3] = {0, 0, 0};

  PlanarFrame(YCbCrFormat f, int w, int h, unsigned seed = 1) : format(f), width(w), height(h) {
    const int bytes = f.bitDepth > 8 ? 2 : 1;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> code(0, (1 << f.bitDepth) - 1);
    for (int p = 0; p < 3; ++p) {
      const int pw = p == 0 ? w : (w + (1 << f.chromaShiftX) - 1) >> f.chromaShiftX;
      const int ph = p == 0 ? h : (h + (1 << f.chromaShiftY) - 1) >> f.chromaShiftY;
      strides[p] = static_cast<std::ptrdiff_t>(pw * bytes + 16);  // padded rows
      planes[p].assign(static_cast<size_t>(strides[p]) * ph, 0);
      for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x) set(p, x, y, code(random));
      }
    }
  }
  PlanarFrame(const PlanarFrame&) = delete;

  void set(int p, int x, int y, int value) {
    std::uint8_t* row = planes[p].data() + strides[p] * y;
    if (format.bitDepth > 8) {
      const std::uint16_t v = static_cast<std::uint16_t>(value);
      std::memcpy(row + 2 * x, &v, 2);
    } else {
      row[x] = static_cast<std::uint8_t>(value);
    }
  }
  int get(int p, int x, int y) const {
    const std::uint8_t* row = planes[p].data() + strides[p] * y;
    if (format.bitDepth > 8) {
      std::uint16_t v;
      std::memcpy(&v, row + 2 * x, 2);
      return v;
    }
    return row[x];
  }
  PlanarFrameView view() const {
    PlanarFrameView v;
    for (int p = 0; p < 3; ++p) v.planes[p] = planes[p].data(), v.strides[p] = strides[p];
    v.width = width, v.height = height, v.format = format;
    return v;
  }
  MutablePlanarFrameView mutableView() {
    MutablePlanarFrameView v;
    for (int p = 0; p < 3; ++p) v.planes[p] = planes[p].data(), v.strides[p] = strides[p];
    v.width = width, v.height = height, v.format = format;
    return v;
  }
  bool samePixels(const PlanarFrame& other, std::string& difference) const {
    for (int p = 0; p < 3; ++p) {
      const int pw = p == 0 ? width : (width + (1 << format.chromaShiftX) - 1) >> format.chromaShiftX;
      const int ph = p == 0 ? height : (height + (1 << format.chromaShiftY) - 1) >> format.chromaShiftY;
      for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x) {
          if (get(p, x, y) != other.get(p, x, y)) {
            std::ostringstream s;
            s << "plane " << p << " at " << x << "," << y << ": " << get(p, x, y) << " became "
              << other.get(p, x, y);
            difference = s.str();
            return false;
          }
        }
      }
    }
    return true;
  }
};

TEST(RenderPlanar, UntouchedFrameSurvivesDecodingAndEncodingExactly) {
  struct Case {
    int depth;
    int shiftY;  // 1: 4:2:0, 0: 4:2:2
    bool fullRange;
    YCbCrMatrix matrix;
  };
  std::vector<Case> cases;
  for (int depth : {8, 10}) {
    for (int shiftY : {1, 0}) {
      for (bool full : {false, true}) {
        for (YCbCrMatrix m : {YCbCrMatrix::bt601, YCbCrMatrix::bt709}) {
          cases.push_back({depth, shiftY, full, m});
        }
      }
    }
  }
  auto context = RenderContext::make(2, 6);
  for (const Case& c : cases) {
    YCbCrFormat format{c.matrix, c.fullRange, c.depth, 1, c.shiftY};
    // Odd sizes: the last chroma sample covers a single column or row.
    for (auto [w, h] : {std::pair{64, 32}, std::pair{37, 21}}) {
      PlanarFrame source(format, w, h, static_cast<unsigned>(w * 31 + c.depth));
      Image picture = Image::fromPlanarFrame(source.view(), DisplayRotation::none, nullptr);
      ASSERT_EQ(picture.extent(), (Rect{0, 0, double(w), double(h)}));
      PlanarFrame output(format, w, h, 99);
      ASSERT_TRUE(context->renderPlanar(picture, picture.extent(), output.mutableView()));
      std::string difference;
      EXPECT_TRUE(source.samePixels(output, difference))
          << c.depth << "-bit, 4:2:" << (c.shiftY ? 0 : 2) << ", "
          << (c.fullRange ? "full" : "limited") << ", "
          << (c.matrix == YCbCrMatrix::bt601 ? "BT.601" : "BT.709") << ", " << w << "×" << h
          << ": " << difference;
    }
  }
}

TEST(RenderPlanar, TenBitValuesKeepTheirPrecisionInFloat) {
  // Neighbouring 10-bit codes must stay apart after decoding.
  YCbCrFormat format{YCbCrMatrix::bt709, false, 10, 1, 1};
  PlanarFrame frame(format, 4, 2);
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 2; ++y) frame.set(0, x, y, 500 + x);
  }
  for (int p = 1; p < 3; ++p) {
    for (int x = 0; x < 2; ++x) frame.set(p, x, 0, 512);
  }
  Image picture = Image::fromPlanarFrame(frame.view(), DisplayRotation::none, nullptr);
  auto out = RenderContext::make(1)->renderFloatRGBA(picture, picture.extent());
  ASSERT_TRUE(out);
  for (int x = 0; x < 4; ++x) {
    const float expected = (500.0f + x - 64.0f) / 876.0f;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out->pixels[4 * x + c], expected, 1e-6);
    EXPECT_EQ(out->pixels[4 * x + 3], 1.0f);
  }
}

TEST(RenderPlanar, ChromaIsTheAverageOfTheCoveredPixels) {
  // 4:2:0: the first chroma sample covers a red and a blue column, the second two grey ones.
  Image picture = testing::floatPicture(4, 2, [](int x, int) {
    return x < 1 ? RGBA{1, 0, 0, 1} : x < 2 ? RGBA{0, 0, 1, 1} : RGBA{0.5f, 0.5f, 0.5f, 1};
  });
  YCbCrFormat format{YCbCrMatrix::bt709, true, 8, 1, 1};
  PlanarFrame out(format, 4, 2);
  ASSERT_TRUE(RenderContext::make(1)->renderPlanar(picture, picture.extent(), out.mutableView()));
  // Cb of red is −0.2126/1.8556·255 + 128, of blue +0.5·255 + 128; their mean:
  const double cbRed = -0.2126 / 1.8556 * 255, cbBlue = 0.5 * 255;
  EXPECT_EQ(out.get(1, 0, 0), static_cast<int>(std::floor((cbRed + cbBlue) / 2 + 128 + 0.5)));
  EXPECT_EQ(out.get(1, 1, 0), 128);  // grey
  EXPECT_EQ(out.get(2, 1, 0), 128);
  EXPECT_EQ(out.get(0, 2, 0), 128);  // luma of 0.5 in full range: 127.5 → 128
}

TEST(RenderPlanar, RefusesMismatchedSizesAndEmptyImages) {
  YCbCrFormat format;
  PlanarFrame out(format, 8, 8);
  auto context = RenderContext::make(1);
  Image picture = testing::uniformPicture(8, 8, {0.5f, 0.5f, 0.5f, 1});
  EXPECT_FALSE(context->renderPlanar(picture, Rect{0, 0, 8, 6}, out.mutableView()));
  EXPECT_FALSE(context->renderPlanar(Image(), Rect{0, 0, 8, 8}, out.mutableView()));
  EXPECT_TRUE(context->renderPlanar(picture, Rect{0, 0, 8, 8}, out.mutableView()));
}

TEST(PlanarFrameSource, RotationTurnsTheStoredPictureUpright) {
  // Luma only (full range, neutral chroma) so every pixel's grey value names its position.
  YCbCrFormat format{YCbCrMatrix::bt709, true, 8, 0, 0};
  PlanarFrame frame(format, 3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      frame.set(0, x, y, 10 * (y * 3 + x + 1));  // stored rows from the top: 10 20 30 / 40 50 60
      frame.set(1, x, y, 128);
      frame.set(2, x, y, 128);
    }
  }
  struct Case {
    DisplayRotation rotation;
    int width, height;
    std::vector<int> rowsFromTop;
  };
  const Case cases[] = {
      {DisplayRotation::none, 3, 2, {10, 20, 30, 40, 50, 60}},
      {DisplayRotation::clockwise90, 2, 3, {40, 10, 50, 20, 60, 30}},
      {DisplayRotation::upsideDown, 3, 2, {60, 50, 40, 30, 20, 10}},
      {DisplayRotation::counterClockwise90, 2, 3, {30, 60, 20, 50, 10, 40}},
  };
  for (const Case& c : cases) {
    Image picture = Image::fromPlanarFrame(frame.view(), c.rotation, nullptr);
    ASSERT_EQ(picture.extent(), (Rect{0, 0, double(c.width), double(c.height)}));
    auto bitmap = RenderContext::make(1)->renderRGBA8(picture, picture.extent());
    ASSERT_TRUE(bitmap);
    std::vector<int> grey;
    for (size_t i = 0; i < bitmap->pixels.size(); i += 4) grey.push_back(bitmap->pixels[i]);
    EXPECT_EQ(grey, c.rowsFromTop) << static_cast<int>(c.rotation);
  }
}

// Everything the graph can do in one picture, to compare renderings.
Image busyGraph() {
  YCbCrFormat format{YCbCrMatrix::bt709, false, 8, 1, 1};
  static PlanarFrame frame(format, 301, 203, 5);
  Image source = Image::fromPlanarFrame(frame.view(), DisplayRotation::none, nullptr);
  CubeLUT lut = testing::cubeFrom(17, [](float r, float g, float b) {
    return RGBA{r * r, std::sqrt(g), 0.5f * (b + r), 1};
  });
  FilterChain chain(lut, FilterSettings{DataLevels::limited, 0.7f, true, "Abnahme"});
  return chain.apply(source).lanczosScaled(2.0 / 3.0);
}

TEST(RenderContextTest, ResultDoesNotDependOnThreadsOrBands) {
  Image picture = busyGraph();
  Rect extent = picture.extent();
  auto reference = RenderContext::make(1)->renderFloatRGBA(picture, extent);
  auto reference8 = RenderContext::make(1)->renderRGBA8(picture, extent);
  ASSERT_TRUE(reference && reference8);
  struct Case {
    unsigned threads;
    int bandRows;
  };
  for (Case c : {Case{1, 1}, Case{1, 7}, Case{2, 3}, Case{2, 0}, Case{3, 16}, Case{4, 0}}) {
    auto context = RenderContext::make(c.threads, c.bandRows);
    auto result = context->renderFloatRGBA(picture, extent);
    auto result8 = context->renderRGBA8(picture, extent);
    ASSERT_TRUE(result && result8);
    EXPECT_EQ(0, std::memcmp(result->pixels.data(), reference->pixels.data(),
                             reference->pixels.size() * sizeof(float)))
        << c.threads << " threads, " << c.bandRows << " rows a band";
    EXPECT_EQ(result8->pixels, reference8->pixels);
  }
  // The same for planar output, whose bands must keep chroma rows whole.
  YCbCrFormat format{YCbCrMatrix::bt709, false, 10, 1, 1};
  const int w = static_cast<int>(extent.width), h = static_cast<int>(extent.height);
  PlanarFrame first(format, w, h, 1), second(format, w, h, 2);
  ASSERT_TRUE(RenderContext::make(1)->renderPlanar(picture, extent, first.mutableView()));
  ASSERT_TRUE(RenderContext::make(3, 5)->renderPlanar(picture, extent, second.mutableView()));
  std::string difference;
  EXPECT_TRUE(first.samePixels(second, difference)) << difference;
}

TEST(RenderContextTest, VectorAndPortableLoopsGiveIdenticalResults) {
  if (!kernels::usesAVX2()) GTEST_SKIP() << "this processor has no AVX2";
  Image picture = busyGraph();
  Rect extent = picture.extent();
  YCbCrFormat format{YCbCrMatrix::bt709, false, 10, 1, 0};
  const int w = static_cast<int>(extent.width), h = static_cast<int>(extent.height);
  PlanarFrame vectorPlanes(format, w, h, 1), portablePlanes(format, w, h, 2);
  auto context = RenderContext::make(1);
  auto vector = context->renderFloatRGBA(picture, extent);
  ASSERT_TRUE(context->renderPlanar(picture, extent, vectorPlanes.mutableView()));
  kernels::forcePortable(true);
  auto portable = context->renderFloatRGBA(picture, extent);
  const bool planarOK = context->renderPlanar(picture, extent, portablePlanes.mutableView());
  kernels::forcePortable(false);
  ASSERT_TRUE(vector && portable && planarOK);
  EXPECT_EQ(0, std::memcmp(vector->pixels.data(), portable->pixels.data(),
                           vector->pixels.size() * sizeof(float)));
  std::string difference;
  EXPECT_TRUE(vectorPlanes.samePixels(portablePlanes, difference)) << difference;
}

TEST(RenderContextTest, RendersIntoTheCallersBuffer) {
  Image picture = testing::floatPicture(5, 3, [](int x, int y) {
    return RGBA{x / 255.0f, y / 255.0f, 1, 1};
  });
  const std::ptrdiff_t stride = 5 * 4 + 12;
  std::vector<std::uint8_t> buffer(static_cast<size_t>(stride) * 3, 77);
  ASSERT_TRUE(RenderContext::make(1)->renderRGBA8(picture, picture.extent(), buffer.data(), stride));
  EXPECT_EQ(buffer[0 * stride + 4 * 4 + 0], 4);   // top row, last pixel: x = 4
  EXPECT_EQ(buffer[0 * stride + 4 * 4 + 1], 2);   // y = 2
  EXPECT_EQ(buffer[2 * stride + 1], 0);           // bottom row: y = 0
  EXPECT_EQ(buffer[0 * stride + 20], 77);         // the padding is left alone
  EXPECT_FALSE(RenderContext::make(1)->renderRGBA8(picture, picture.extent(), nullptr, stride));
}

TEST(RenderContextTest, RendersASubRegionWithItsTopRowFirst) {
  Image picture = testing::floatPicture(10, 10, [](int x, int y) {
    return RGBA{x / 255.0f, y / 255.0f, 0, 1};
  });
  auto bitmap = RenderContext::make(1)->renderRGBA8(picture, Rect{2, 3, 4, 5});
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->width, 4);
  ASSERT_EQ(bitmap->height, 5);
  EXPECT_EQ(bitmap->row(0)[0], 2);  // x
  EXPECT_EQ(bitmap->row(0)[1], 7);  // the top row is y = 3 + 5 − 1
  EXPECT_EQ(bitmap->row(4)[1], 3);
  // Outside the picture: transparent.
  auto outside = RenderContext::make(1)->renderRGBA8(picture, Rect{8, 0, 4, 1});
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->row(0)[4 * 3 + 3], 0);
  EXPECT_EQ(outside->row(0)[4 * 1 + 3], 255);
}

TEST(RenderContextTest, RefusesEmptyOrInfiniteRegionsAndEmptyImages) {
  auto context = RenderContext::make(1);
  Image picture = testing::uniformPicture(4, 4, {1, 1, 1, 1});
  EXPECT_FALSE(context->renderRGBA8(picture, Rect{0, 0, 0, 4}));
  EXPECT_FALSE(context->renderRGBA8(picture, Rect::infinite()));
  EXPECT_FALSE(context->renderRGBA8(Image(), Rect{0, 0, 4, 4}));
  EXPECT_FALSE(context->renderFloatRGBA(Image::randomNoise(), Rect::infinite()));
}

TEST(RenderContextTest, EightBitPicturesComeBackUnchanged) {
  auto bitmap = std::make_shared<RGBA8Bitmap>();
  bitmap->width = 300;
  bitmap->height = 7;
  std::mt19937 random(3);
  for (int i = 0; i < 300 * 7 * 4; ++i) bitmap->pixels.push_back(static_cast<std::uint8_t>(random()));
  Image picture = Image::fromBitmap(bitmap);
  auto out = RenderContext::makeUnmanaged()->renderRGBA8(picture, picture.extent());
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, *bitmap);
}

TEST(RenderContextTest, UnmanagedContextUsesTheAvailableProcessors) {
  EXPECT_GE(RenderContext::makeUnmanaged()->threadCount(), 1u);
  EXPECT_EQ(RenderContext::make(1)->threadCount(), 1u);
}

}  // namespace
}  // namespace tonaldock::image
