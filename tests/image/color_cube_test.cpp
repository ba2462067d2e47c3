/*
 * Checks a colour cube's lookup against tables whose right answers can be worked out
 * independently. A test fills a table through a generator function, makeCube turns it into a cube,
 * and lookUp sends pixels through it and hands back the results for comparison. Grid points must
 * come back bit for bit, while points between them may differ by a small rounding tolerance.
 * Inputs outside 0…1 and tables of the wrong length are covered as well.
 */
#include "TonalDockCore/image/color_cube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/image/image_test_support.h"

namespace tonaldock::image {
namespace {

using testing::RGBA;

std::shared_ptr<const ColorCube> makeCube(const CubeLUT& lut) {
  auto cube = ColorCube::make(lut.size, lut.cubeData);
  EXPECT_TRUE(cube);
  return cube;
}

struct Pixel {
  float r, g, b;
};

// The lookup works in place on three separate channel arrays, so the pixels are split up first and
// reassembled afterwards. The parameter is a copy, which leaves the caller's inputs intact for
// computing expected values.
std::vector<Pixel> lookUp(const ColorCube& cube, std::vector<Pixel> in) {
  std::vector<float> r, g, b;
  for (const Pixel& p : in) r.push_back(p.r), g.push_back(p.g), b.push_back(p.b);
  cube.lookup(r.data(), g.data(), b.data(), in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = {r[i], g[i], b[i]};
  return in;
}

TEST(ColorCube, IsExactOnGridPoints) {
  // Each size minus one is a power of two, so every grid coordinate is an exact float and the
  // comparison can demand equality. A size such as 7 would bring in rounding from its step of 1/6.
  for (int size : {2, 3, 5, 17, 33}) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    CubeLUT lut = testing::cubeFrom(size, [&](float, float, float) {
      return RGBA{value(random), value(random), value(random), 1};
    });
    auto cube = makeCube(lut);
    std::vector<Pixel> in;
    std::vector<Pixel> expected;
    for (int b = 0; b < size; ++b) {
      for (int g = 0; g < size; ++g) {
        for (int r = 0; r < size; ++r) {
          const float step = 1.0f / static_cast<float>(size - 1);
          in.push_back({static_cast<float>(r) * step, static_cast<float>(g) * step,
                        static_cast<float>(b) * step});
          // Red runs fastest and blue slowest, four floats to an entry: at size 3, (1, 2, 0)
          // begins at 4 · (1 + 3 · 2) = 28.
          const float* e = &lut.cubeData[4 * (static_cast<size_t>(r) + size * g + size * size * b)];
          expected.push_back({e[0], e[1], e[2]});
        }
      }
    }
    auto out = lookUp(*cube, in);
    for (size_t i = 0; i < in.size(); ++i) {
      ASSERT_EQ(out[i].r, expected[i].r) << "size " << size << " entry " << i;
      ASSERT_EQ(out[i].g, expected[i].g) << "size " << size << " entry " << i;
      ASSERT_EQ(out[i].b, expected[i].b) << "size " << size << " entry " << i;
    }
  }
}

TEST(ColorCube, ReproducesLinearTablesBetweenGridPoints) {
  // Interpolation between corners reproduces a linear function up to rounding, so the formula
  // itself gives the expected value at any point.
  auto linear = [](float r, float g, float b) {
    return RGBA{0.1f + 0.5f * r + 0.3f * g + 0.1f * b, 0.7f * g + 0.2f * b,
                0.9f - 0.4f * r - 0.1f * g + 0.2f * b, 1};
  };
  for (int size : {2, 7, 33}) {
    auto cube = makeCube(testing::cubeFrom(size, linear));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<Pixel> in;
    // Many pixels, so that every lane of a vectorised loop and its remainder are covered.
    for (int i = 0; i < 1001; ++i) in.push_back({value(random), value(random), value(random)});
    // The top corner lies on the last grid point, with no further entry beyond it to interpolate
    // towards.
    in.push_back({1, 1, 1});
    in.push_back({0, 0, 0});
    in.push_back({0.5f, 0.5f, 0.5f});
    auto out = lookUp(*cube, in);
    // The table leaves 0…1 near (0, 0, 1); only the result is clamped.
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    for (size_t i = 0; i < in.size(); ++i) {
      RGBA e = linear(in[i].r, in[i].g, in[i].b);
      ASSERT_NEAR(out[i].r, unit(e.r), 2e-6) << i;
      ASSERT_NEAR(out[i].g, unit(e.g), 2e-6) << i;
      ASSERT_NEAR(out[i].b, unit(e.b), 2e-6) << i;
    }
  }
}

TEST(ColorCube, InterpolatesInsideTheTetrahedronOfTheFractionOrder) {
  // Only the corner (1, 1, 0) is lit. Tetrahedral interpolation reaches it along the cell's
  // faces; trilinear interpolation would give a quarter at (½, ½, 0).
  CubeLUT lut = testing::cubeFrom(2, [](float r, float g, float b) {
    float v = (r == 1 && g == 1 && b == 0) ? 1.0f : 0.0f;
    return RGBA{v, v, v, 1};
  });
  auto cube = makeCube(lut);
  struct Case {
    Pixel in;
    float expected;
  };
  // For (0.8, 0.3, 0.1) the walk adds red, then green, then blue, and (1,1,0) weighs 0.3 − 0.1 =
  // 0.2. Trilinear weighting would give 0.8 · 0.3 · 0.9 = 0.216, far outside the tolerance.
  const Case cases[] = {
      {{0.5f, 0.5f, 0.0f}, 0.5f},   // r = g > b: weight of (1,1,0) is g − b
      {{0.8f, 0.3f, 0.1f}, 0.2f},   // r > g > b: g − b
      {{0.3f, 0.8f, 0.1f}, 0.2f},   // g > r > b: r − b
      {{0.3f, 0.8f, 0.5f}, 0.0f},   // g > b > r: the walk goes through (0,1,1)
      {{0.9f, 0.2f, 0.5f}, 0.0f},   // r > b > g
      {{0.5f, 0.5f, 0.5f}, 0.0f},   // on the diagonal
  };
  for (const Case& c : cases) {
    auto out = lookUp(*cube, {c.in});
    EXPECT_NEAR(out[0].r, c.expected, 1e-6) << c.in.r << "," << c.in.g << "," << c.in.b;
  }
}

TEST(ColorCube, ClampsInputsAndTreatsNaNAsZero) {
  auto cube = makeCube(testing::cubeFrom(5, [](float r, float g, float b) {
    return RGBA{0.2f + 0.6f * r, 0.1f + 0.5f * g, 0.3f + 0.4f * b, 1};
  }));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each channel has its own offset and slope, so a mix-up between channels would show. Green 1.7
  // is held at 1 and gives 0.1 + 0.5 = 0.6; the NaN in blue gives the value at 0, 0.3.
  auto out = lookUp(*cube, {{-0.5f, 1.7f, nan}, {inf, -inf, 2.0f}});
  EXPECT_FLOAT_EQ(out[0].r, 0.2f);
  EXPECT_FLOAT_EQ(out[0].g, 0.6f);
  EXPECT_FLOAT_EQ(out[0].b, 0.3f);
  EXPECT_FLOAT_EQ(out[1].r, 0.8f);
  EXPECT_FLOAT_EQ(out[1].g, 0.1f);
  EXPECT_FLOAT_EQ(out[1].b, 0.7f);
}

TEST(ColorCube, RefusesTablesThatDoNotMatchTheirSize) {
  std::vector<float> eight(2 * 2 * 2 * 4, 0.5f);
  EXPECT_TRUE(ColorCube::make(2, eight));
  // Four floats do match a size of 1, but a single entry spans no cell to interpolate in.
  EXPECT_FALSE(ColorCube::make(1, std::vector<float>(4, 0.5f)));
  EXPECT_FALSE(ColorCube::make(3, eight));
  // One float short of the 32 that size 2 needs.
  EXPECT_FALSE(ColorCube::make(2, std::span<const float>(eight).first(31)));
}

}  // namespace
}  // namespace tonaldock::image
