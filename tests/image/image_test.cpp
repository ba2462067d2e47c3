#include "TonalDockCore/image/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TonalDockCore/image/color_cube.h"
#include "TonalDockCore/image/pixel_kernels.h"
#include "TonalDockCore/image/render_context.h"
#include "tests/image/image_test_support.h"

// fontconfig keeps a small allocation of its own past the last caption (seen with the leak
// checker in the sanitizer runs); it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tonaldock::image {
namespace {

using testing::at;
using testing::RGBA;

FloatRGBAImage render(const Image& picture, Rect region) {
  auto result = RenderContext::make(1)->renderFloatRGBA(picture, region);
  EXPECT_TRUE(result);
  return result ? *result : FloatRGBAImage{};
}

TEST(ImageGraph, ExtentsOfTheOperations) {
  Image a = testing::uniformPicture(10, 6, {1, 0, 0, 1});
  Image b = testing::uniformPicture(4, 4, {0, 1, 0, 1}).translated(8, -2);
  struct Case {
    const char* name;
    Image image;
    Rect extent;
  };
  const Case cases[] = {
      {"source", a, {0, 0, 10, 6}},
      {"translated", a.translated(3, 4), {3, 4, 10, 6}},
      {"cropped", a.cropped({2, 1, 100, 3}), {2, 1, 8, 3}},
      {"matrix keeps", a.colorMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {}),
       {0, 0, 10, 6}},
      {"mix is the union", a.mix(b, 0.5f), {0, -2, 12, 8}},
      {"addition is the union", b.addedOnto(a), {0, -2, 12, 8}},
      {"source-over is the union", b.compositedOver(a), {0, -2, 12, 8}},
      {"noise is unbounded", Image::randomNoise(), Rect::infinite()},
      {"cropped noise", Image::randomNoise().cropped({1, 2, 3, 4}), {1, 2, 3, 4}},
      {"scaled by two thirds", testing::uniformPicture(1920, 1080, {}).lanczosScaled(2.0 / 3),
       {0, 0, 1280, 720}},
      {"scaled with aspect", testing::uniformPicture(100, 50, {}).lanczosScaled(0.5, 2.0),
       {0, 0, 100, 25}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.image.extent(), c.extent) << c.name;
  EXPECT_TRUE(Image::randomNoise().lanczosScaled(0.5).isEmpty());
  EXPECT_TRUE(Image().colorCube(nullptr).isEmpty());
  EXPECT_TRUE(a.colorCube(nullptr).isEmpty());
}

TEST(ImageGraph, PerPixelArithmetic) {
  const RGBA top{0.2f, 0.4f, 0.1f, 0.5f};
  const RGBA below{0.6f, 0.2f, 0.8f, 1.0f};
  Image t = testing::uniformPicture(3, 2, top), u = testing::uniformPicture(3, 2, below);
  struct Case {
    const char* name;
    Image image;
    RGBA expected;
  };
  const Case cases[] = {
      {"mix", t.mix(u, 0.25f),
       {0.25f * 0.2f + 0.75f * 0.6f, 0.25f * 0.4f + 0.75f * 0.2f, 0.25f * 0.1f + 0.75f * 0.8f,
        0.25f * 0.5f + 0.75f * 1.0f}},
      {"addition", t.addedOnto(u), {0.8f, 0.6f, 0.9f, 1.5f}},
      {"source-over", t.compositedOver(u), {0.2f + 0.3f, 0.4f + 0.1f, 0.1f + 0.4f, 1.0f}},
      {"matrix", t.colorMatrix({0, 1, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 2},
                               {0.1f, 0, -0.1f, 0}),
       {0.5f, 0.2f, 0.25f, 1.0f}},
  };
  for (const Case& c : cases) {
    auto out = render(c.image, {0, 0, 3, 2});
    const float expected[4] = {c.expected.r, c.expected.g, c.expected.b, c.expected.a};
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(at(out, 2, 1, ch), expected[ch], 1e-6) << c.name;
  }
}

// A LUT at a strength on the source it reads is graded and blended in one pass; that pass
// must give exactly what the separate range expansion, lookup and mix give.
TEST(ImageGraph, LookupBlendedWithItsOwnSourceEqualsTheSeparateFilters) {
  const CubeLUT lut = testing::cubeFrom(9, [](float r, float g, float b) {
    return RGBA{std::sqrt(r) * 0.9f + 0.1f * b, g * g, 1.0f - b * 0.7f + 0.05f * r, 1.0f};
  });
  auto cube = ColorCube::make(lut.size, lut.cubeData);
  ASSERT_TRUE(cube);
  // 37 columns: whole vectors and a remainder; values outside 0…1 and a partial alpha too.
  Image source = testing::floatPicture(37, 5, [](int x, int y) {
    return RGBA{x / 30.0f - 0.1f, y / 4.0f, (x * 7 % 13) / 12.0f, x % 3 == 0 ? 0.5f : 1.0f};
  });
  const float s = 1.1643835f, b = -0.073059358f;
  struct Case {
    const char* name;
    bool levels;
    float amount;
  };
  for (Case c : {Case{"lookup", false, 0.8f}, Case{"range expansion and lookup", true, 0.3f}}) {
    auto graded = [&](const Image& from) {
      Image in = c.levels ? from.colorMatrix({s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0},
                                             {0, 0, 0, 1}, {b, b, b, 0})
                          : from;
      return in.colorCube(cube);
    };
    // A crop of the whole extent is a different node, so the blend cannot see its source.
    const Image separate = graded(source).mix(source.cropped(source.extent()), c.amount);
    const Image onePass = graded(source).mix(source, c.amount);
    for (bool portable : {false, true}) {
      kernels::forcePortable(portable);
      auto expected = render(separate, {-2, 0, 41, 5});
      auto actual = render(onePass, {-2, 0, 41, 5});
      kernels::forcePortable(false);
      ASSERT_EQ(expected.pixels.size(), actual.pixels.size());
      EXPECT_EQ(0, std::memcmp(expected.pixels.data(), actual.pixels.data(),
                               expected.pixels.size() * sizeof(float)))
          << c.name << (portable ? ", portable loops" : "");
    }
  }
}

TEST(ImageGraph, OutsideItsExtentAnImageIsTransparent) {
  Image red = testing::uniformPicture(2, 2, {1, 0, 0, 1});
  Image green = testing::uniformPicture(4, 1, {0, 1, 0, 1});
  // Mixing where only the background exists leaves (1 − amount) of it.
  auto mixed = render(red.mix(green, 0.25f), {0, 0, 4, 2});
  EXPECT_FLOAT_EQ(at(mixed, 3, 0, 1), 0.75f);
  EXPECT_FLOAT_EQ(at(mixed, 3, 1, 3), 0.0f);
  auto moved = render(red.translated(1, 1), {0, 0, 3, 3});
  EXPECT_EQ(at(moved, 0, 0, 3), 0.0f);
  EXPECT_EQ(at(moved, 1, 1, 0), 1.0f);
  EXPECT_EQ(at(moved, 2, 2, 0), 1.0f);
  auto cropped = render(Image::constantColor({0.5f, 0.5f, 0.5f, 1}).cropped({1, 0, 1, 1}),
                        {0, 0, 3, 1});
  EXPECT_EQ(at(cropped, 0, 0, 0), 0.0f);
  EXPECT_EQ(at(cropped, 1, 0, 0), 0.5f);
  EXPECT_EQ(at(cropped, 2, 0, 0), 0.0f);
}

TEST(ImageGraph, NoiseIsUniformPerChannelAndDependsOnlyOnThePosition) {
  Image noise = Image::randomNoise();
  auto out = render(noise, {-500, -300, 1000, 600});
  double sum[4] = {}, low[4] = {};
  float smallest = 1, largest = 0;
  for (size_t i = 0; i < out.pixels.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      const float v = out.pixels[i + c];
      smallest = std::min(smallest, v), largest = std::max(largest, v);
      sum[c] += v;
      low[c] += v < 0.1f ? 1 : 0;
    }
  }
  const double n = 600000.0;
  EXPECT_GT(smallest, 0.0f);
  EXPECT_LT(largest, 1.0f);
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(sum[c] / n, 0.5, 0.002) << c;
    EXPECT_NEAR(low[c] / n, 0.1, 0.002) << c;
  }
  // A window rendered on its own sees the same values.
  auto window = render(noise, {10, 20, 5, 5});
  EXPECT_EQ(at(window, 0, 0, 2), at(out, 510, 320, 2));
}

TEST(ImageGraph, LanczosKeepsFlatAreasAndAveragesFineDetail) {
  Image flat = testing::uniformPicture(200, 100, {0.3f, 0.6f, 0.9f, 1});
  auto scaled = render(flat.lanczosScaled(0.37), flat.lanczosScaled(0.37).extent());
  for (size_t i = 0; i < scaled.pixels.size(); ++i) {
    const float expected[4] = {0.3f, 0.6f, 0.9f, 1.0f};
    ASSERT_NEAR(scaled.pixels[i], expected[i % 4], 1e-5) << i;
  }
  // One-pixel stripes halved: every output pixel is the mean.
  Image stripes = testing::floatPicture(64, 8, [](int x, int) {
    float v = x % 2 ? 1.0f : 0.0f;
    return RGBA{v, v, v, 1};
  });
  Image half = stripes.lanczosScaled(0.5);
  auto out = render(half, half.extent());
  for (int x = 2; x < 30; ++x) EXPECT_NEAR(at(out, x, 2, 0), 0.5f, 0.02f) << x;
  // Up-scaling passes the grid points through.
  Image ramp = testing::floatPicture(8, 1, [](int x, int) {
    return RGBA{x / 7.0f, 0, 0, 1};
  });
  auto twice = render(ramp.lanczosScaled(3.0), {0, 0, 24, 3});
  EXPECT_NEAR(at(twice, 3 * 4 + 1, 1, 0), 4 / 7.0f, 1e-5);
}

TEST(ImageGraph, TextHasItsOriginAtTheBottomLeftAndWhiteInk) {
  Image text = Image::text("Hallo", "Helvetica", 28);
  ASSERT_FALSE(text.isEmpty());
  EXPECT_EQ(text.extent().x, 0);
  EXPECT_EQ(text.extent().y, 0);
  EXPECT_GT(text.extent().width, 50);
  EXPECT_GE(text.extent().height, 28);
  EXPECT_LE(text.extent().height, 40);
  auto out = render(text, text.extent());
  float brightest = 0;
  for (size_t i = 0; i < out.pixels.size(); i += 4) {
    ASSERT_LE(out.pixels[i], out.pixels[i + 3] + 1e-6f) << "premultiplied";
    brightest = std::max(brightest, out.pixels[i]);
  }
  EXPECT_EQ(brightest, 1.0f);
  EXPECT_TRUE(Image::text("", "Helvetica", 28).isEmpty());
  EXPECT_TRUE(Image::text("x", "Helvetica", 0).isEmpty());
}

TEST(ImageGraph, TextKeepsAccentsAboveCapitals) {
  // The dots of Ä and the accent of É reach above the font's ascender; they must be drawn.
  const auto ink = [](const char* utf8) {
    Image text = Image::text(utf8, "Helvetica", 28);
    auto out = render(text, text.extent());
    double sum = 0;
    for (size_t i = 3; i < out.pixels.size(); i += 4) sum += out.pixels[i];
    return sum;
  };
  const double plain = ink("AE");
  EXPECT_GT(ink("ÄÉ"), plain * 1.08);
}

}  // namespace
}  // namespace tonaldock::image
