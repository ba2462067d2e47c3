#include <gtest/gtest.h>

#include "TonalDockCore/transcode/render_size.h"

namespace tonaldock {
namespace {

struct TargetCase {
  Size source;
  TargetResolution resolution;
  Size expected;
};

class RenderSizeTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RenderSizeTarget, ReducesToTheShortEdgeWithEvenSides) {
  const auto& c = GetParam();
  EXPECT_EQ(RenderSize::target(c.source, c.resolution), c.expected)
      << c.source.width << "x" << c.source.height << " at " << storedValue(c.resolution);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RenderSizeTarget,
    ::testing::Values(
        TargetCase{{1920, 1080}, TargetResolution::hd720, {1280, 720}},
        TargetCase{{4096, 2160}, TargetResolution::hd1080, {2048, 1080}},
        // 3840·1080/1606 = 2582.31…
        TargetCase{{3840, 1606}, TargetResolution::hd1080, {2582, 1080}},
        TargetCase{{1080, 1920}, TargetResolution::hd720, {720, 1280}},
        TargetCase{{1281, 721}, TargetResolution::original, {1280, 720}},
        // never enlarged
        TargetCase{{1280, 720}, TargetResolution::hd1080, {1280, 720}},
        // a square scales by its width
        TargetCase{{2000, 2000}, TargetResolution::hd1080, {1080, 1080}},
        // rotated tracks report negative sizes; the result is positive
        TargetCase{{-1920, -1080}, TargetResolution::hd720, {1280, 720}},
        TargetCase{{1920, -1080}, TargetResolution::original, {1920, 1080}},
        // halves round away from zero before the step down to even: 1080.5 → 1081 → 1080,
        // 1081.5 → 1082
        TargetCase{{1080.5, 1081.5}, TargetResolution::original, {1080, 1082}},
        // 1441·720/1080 = 960.67 → 961 → 960
        TargetCase{{1441, 1080}, TargetResolution::hd720, {960, 720}},
        // too small to mean anything: returned unchanged, signs included
        TargetCase{{0, 0}, TargetResolution::hd1080, {0, 0}},
        TargetCase{{0.5, 1080}, TargetResolution::hd720, {0.5, 1080}},
        TargetCase{{-0.5, 1080}, TargetResolution::original, {-0.5, 1080}},
        // never below 2
        TargetCase{{1, 1}, TargetResolution::original, {2, 2}},
        TargetCase{{3, 3}, TargetResolution::original, {2, 2}},
        TargetCase{{10000, 1}, TargetResolution::hd720, {10000, 2}},
        TargetCase{{7680, 3}, TargetResolution::hd720, {7680, 2}}));

TEST(RenderSizeFactor, IsAbsentNearOneOrWithoutAUsableSourceWidth) {
  struct Case {
    Size from;
    Size to;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {{1920, 1080}, {1280, 720}, 1280.0 / 1920.0},
      {{-1920, 1080}, {1280, 720}, 1280.0 / 1920.0},
      {{1920, 1080}, {1921, 1080}, std::nullopt},   // 1.00052: within 0.001
      {{1920, 1080}, {1919, 1080}, std::nullopt},   // 0.99948: within 0.001
      {{1920, 1080}, {1918, 1080}, 1918.0 / 1920.0},  // 0.99896
      {{1920, 1080}, {1922, 1080}, 1922.0 / 1920.0},  // 1.00104
      {{1920, 1080}, {1920, 1080}, std::nullopt},
      {{0.5, 1080}, {2, 1080}, std::nullopt},
      {{0, 0}, {2, 2}, std::nullopt},
      {{1, 1}, {2, 2}, 2.0},
  };
  for (const auto& c : cases) {
    const auto result = RenderSize::factor(c.from, c.to);
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.from.width << " → " << c.to.width;
    if (result) {
      EXPECT_DOUBLE_EQ(*result, *c.expected) << c.from.width << " → " << c.to.width;
    }
  }
}

}  // namespace
}  // namespace tonaldock
