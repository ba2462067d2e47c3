#include "TonalDockCore/image/filter_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "TonalDockCore/image/render_context.h"
#include "tests/image/image_test_support.h"

namespace tonaldock {
namespace {

using image::FloatRGBAImage;
using image::Image;
using image::RenderContext;
using testing::at;
using testing::Box;
using testing::changedPixels;
using testing::floatPicture;
using testing::RGBA;

// A picture with a different value in every pixel and channel, all inside 0…1.
Image gradient(int width = 48, int height = 20) {
  return floatPicture(width, height, [=](int x, int y) {
    return RGBA{static_cast<float>(x) / width, static_cast<float>(y) / height,
                static_cast<float>((x * 7 + y * 3) % 17) / 16.0f, 1.0f};
  });
}

FloatRGBAImage renderFloat(const Image& picture) {
  static auto context = RenderContext::make(1);
  auto result = context->renderFloatRGBA(picture, picture.extent());
  EXPECT_TRUE(result.has_value());
  return result ? *result : FloatRGBAImage{};
}

// Inverts every channel: linear, so the interpolated result is known everywhere.
CubeLUT invertingLUT() {
  return testing::cubeFrom(9, [](float r, float g, float b) {
    return RGBA{1.0f - r, 1.0f - g, 1.0f - b, 1.0f};
  });
}

TEST(FilterChain, WithoutAnythingToDoReturnsTheInputUnchanged) {
  for (DataLevels levels : {DataLevels::automatic, DataLevels::full}) {
    Image input = gradient();
    FilterChain chain(std::nullopt, FilterSettings{levels, 0.5f, false, std::string()});
    Image output = chain.apply(input);
    EXPECT_EQ(output.extent(), input.extent());
    auto a = renderFloat(input), b = renderFloat(output);
    EXPECT_EQ(a.pixels, b.pixels) << storedValue(levels);
  }
}

TEST(FilterChain, LimitedLevelsStretchVideoRangeToFullRange) {
  struct Case {
    float in;
    float expected;
  };
  const Case cases[] = {{16.0f / 255, 0.0f},
                        {235.0f / 255, 1.0f},
                        {0.0f, -16.0f / 219},
                        {1.0f, 239.0f / 219},
                        {125.5f / 255, 109.5f / 219}};
  for (const Case& c : cases) {
    Image input = testing::uniformPicture(4, 2, {c.in, c.in, c.in, 0.75f});
    FilterChain chain(std::nullopt, FilterSettings{DataLevels::limited, 1.0f, false, {}});
    auto out = renderFloat(chain.apply(input));
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(at(out, 1, 1, ch), c.expected, 1e-6) << c.in;
    EXPECT_EQ(at(out, 1, 1, 3), 0.75f) << "alpha stays";
  }
  // On the 8-bit preview the ends land exactly on 0 and 255.
  Image ends = floatPicture(2, 1, [](int x, int) {
    float v = x == 0 ? 16.0f / 255 : 235.0f / 255;
    return RGBA{v, v, v, 1};
  });
  FilterChain chain(std::nullopt, FilterSettings{DataLevels::limited, 1.0f, false, {}});
  auto bitmap = RenderContext::make(1)->renderRGBA8(chain.apply(ends), ends.extent());
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(FilterChain, StrengthBlendsTheLUTWithTheUntouchedInput) {
  struct Case {
    const char* name;
    float strength;
    DataLevels levels;
    float expectedShare;  // of the graded picture; the rest is the untouched input
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"full strength", 1.0f, DataLevels::automatic, 1.0f},
      {"0.999 is not blended", 0.999f, DataLevels::automatic, 1.0f},
      {"0.998 blends", 0.998f, DataLevels::automatic, 0.998f},
      {"half", 0.5f, DataLevels::automatic, 0.5f},
      {"zero gives the input", 0.0f, DataLevels::automatic, 0.0f},
      {"NaN applies fully", nan, DataLevels::automatic, 1.0f},
      {"limited blends against the unexpanded input", 0.5f, DataLevels::limited, 0.5f},
  };
  const float s = 1.1643835f, b = -0.073059358f;
  Image input = gradient();
  auto original = renderFloat(input);
  for (const Case& c : cases) {
    FilterChain chain(invertingLUT(), FilterSettings{c.levels, c.strength, false, {}});
    auto out = renderFloat(chain.apply(input));
    for (int y = 0; y < original.height; y += 3) {
      for (int x = 0; x < original.width; x += 5) {
        for (int ch = 0; ch < 3; ++ch) {
          const float v = at(original, x, y, ch);
          float l = c.levels == DataLevels::limited ? v * s + b : v;
          l = std::fmin(std::fmax(l, 0.0f), 1.0f);  // the cube clamps its input
          const float graded = 1.0f - l;
          const float expected = c.expectedShare * graded + (1.0f - c.expectedShare) * v;
          ASSERT_NEAR(at(out, x, y, ch), expected, 2e-6) << c.name << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(FilterChain, DitherAddsSmallZeroMeanNoiseThatIsTheSameEveryTime) {
  const int width = 1920, height = 1080;
  Image input = testing::uniformPicture(width, height, {0.5f, 0.25f, 0.75f, 1.0f});
  FilterChain chain(std::nullopt, FilterSettings{DataLevels::automatic, 1.0f, true, {}});
  auto context = RenderContext::makeUnmanaged();
  auto first = context->renderFloatRGBA(chain.apply(input), input.extent());
  auto second = context->renderFloatRGBA(chain.apply(input), input.extent());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->pixels, second->pixels);

  const float base[4] = {0.5f, 0.25f, 0.75f, 1.0f};
  double sum[3] = {0, 0, 0}, sumSquares[3] = {0, 0, 0};
  float largest = 0;
  for (size_t i = 0; i < first->pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      const double d = first->pixels[i + c] - base[c];
      largest = std::max(largest, static_cast<float>(std::fabs(d)));
      sum[c] += d;
      sumSquares[c] += d * d;
    }
    ASSERT_EQ(first->pixels[i + 3], 1.0f) << "the noise has no alpha";
  }
  const double n = static_cast<double>(width) * height;
  EXPECT_LE(largest, 1.0f / 255 + 1e-6f);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(sum[c] / n, 0.0, 1e-5) << "channel " << c;
    // Uniform over ±1/255: standard deviation (2/255)/√12.
    EXPECT_NEAR(std::sqrt(sumSquares[c] / n), (2.0 / 255) / std::sqrt(12.0), 2e-5);
  }
  // Independent channels: the noise of red says nothing about the noise of green.
  double covariance = 0;
  for (size_t i = 0; i < first->pixels.size(); i += 4) {
    covariance += (first->pixels[i] - base[0]) * (first->pixels[i + 1] - base[1]);
  }
  const double variance = (2.0 / 255) * (2.0 / 255) / 12;
  EXPECT_NEAR(covariance / n / variance, 0.0, 0.01);
}

TEST(FilterChain, CaptionSitsInTheLowerLeftCornerWithItsOriginAt24) {
  const std::uint8_t grey = 128;
  Image input = testing::uniformPicture(320, 120, {grey / 255.0f, grey / 255.0f, grey / 255.0f, 1});
  FilterChain chain(std::nullopt,
                    FilterSettings{DataLevels::automatic, 1.0f, false, std::string("Hg Kunde 01")});
  Image output = chain.apply(input);
  EXPECT_EQ(output.extent(), input.extent());
  auto bitmap = RenderContext::make(1)->renderRGBA8(output, input.extent());
  ASSERT_TRUE(bitmap);
  Box box = changedPixels(*bitmap, grey);
  ASSERT_FALSE(box.empty());
  // The text image's own origin is (0, 0); placed at (24, 24) its ink starts just inside.
  EXPECT_GE(box.minX, 24);
  EXPECT_LE(box.minX, 24 + 6);
  EXPECT_GE(box.minY, 24);
  EXPECT_LE(box.minY, 24 + 6);
  // 28-pixel text: about that tall, and wider than tall for this caption.
  EXPECT_GE(box.maxY - box.minY, 20);
  EXPECT_LE(box.maxY - box.minY, 40);
  EXPECT_GT(box.maxX - box.minX, 100);
  // Some glyph pixels are white.
  bool white = false;
  for (size_t i = 0; i < bitmap->pixels.size(); i += 4) white |= bitmap->pixels[i] == 255;
  EXPECT_TRUE(white);
}

TEST(FilterChain, EmptyCaptionDrawsNothing) {
  Image input = gradient();
  FilterChain chain(std::nullopt, FilterSettings{DataLevels::automatic, 1.0f, false, ""});
  EXPECT_EQ(renderFloat(chain.apply(input)).pixels, renderFloat(input).pixels);
}

TEST(FilterChain, CaptionFollowsAnExtentThatDoesNotStartAtZero) {
  Image input = testing::uniformPicture(300, 100, {0, 0, 0, 1}).translated(100, 50);
  FilterChain chain(std::nullopt, FilterSettings{DataLevels::automatic, 1.0f, false, "Xg"});
  Image output = chain.apply(input);
  EXPECT_EQ(output.extent(), input.extent());
  auto bitmap = RenderContext::make(1)->renderRGBA8(output, input.extent());
  ASSERT_TRUE(bitmap);
  Box box = changedPixels(*bitmap, 0);
  ASSERT_FALSE(box.empty());
  EXPECT_GE(box.minX, 24);
  EXPECT_LE(box.minX, 30);
  EXPECT_GE(box.minY, 24);
  EXPECT_LE(box.minY, 30);
}

TEST(DataLevels, StoredValuesAndLabels) {
  struct Case {
    DataLevels levels;
    const char* stored;
    const char* label;
  };
  const Case cases[] = {{DataLevels::automatic, "auto", "Automatisch"},
                        {DataLevels::limited, "limited", "Als Limited behandeln"},
                        {DataLevels::full, "full", "Als Full behandeln"}};
  size_t index = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(kAllDataLevels[index++], c.levels);
    EXPECT_EQ(storedValue(c.levels), c.stored);
    EXPECT_EQ(dataLevelsFromStoredValue(c.stored), c.levels);
    EXPECT_EQ(label(c.levels), c.label);
  }
  for (const char* other : {"", "Auto", "automatic", "limited ", "FULL"}) {
    EXPECT_EQ(dataLevelsFromStoredValue(other), std::nullopt) << other;
  }
}

// Stored only when it differs from the default, so settings written before it existed and
// settings without it read the same; anything unknown reads as the default.
TEST(ColourAfterLUT, StoredValuesLabelsAndJSON) {
  EXPECT_EQ(label(ColourAfterLUT::rec709), "Rec. 709");
  EXPECT_EQ(label(ColourAfterLUT::source), "wie die Quelle");
  FilterSettings settings;
  EXPECT_FALSE(encodeFilterSettings(settings).contains("colourAfterLUT"));
  settings.colourAfterLUT = ColourAfterLUT::source;
  EXPECT_EQ(encodeFilterSettings(settings).at("colourAfterLUT"), "source");
  EXPECT_EQ(decodeFilterSettings(encodeFilterSettings(settings)), settings);
  for (const char* json : {R"({})", R"({"colourAfterLUT":"rec709"})", R"({"colourAfterLUT":"P3"})",
                           R"({"colourAfterLUT":1})"}) {
    EXPECT_EQ(decodeFilterSettings(nlohmann::json::parse(json)).colourAfterLUT,
              ColourAfterLUT::rec709)
        << json;
  }
}

}  // namespace
}  // namespace tonaldock
