// Frame-rate limits for client previews: which frames survive, and that proxies keep theirs.
#include "TonalDockCore/transcode/frame_rate_limit.h"

#include <gtest/gtest.h>

#include "TonalDockCore/transcode/output_purpose.h"

namespace tonaldock::media {
namespace {

// Checks the frame-rate limit in two steps: frameRateDivisor picks a whole divisor from a source
// rate and a limit, and reducedFrameRate gives the resulting rate and frame count for settings
// that were prepared by apply. A limit of 0 and a rate with a zero numerator or denominator both
// give divisor 1, so such frames all stay.
TEST(FrameRateLimit, DividesByTheSmallestWholeNumberThatReachesTheLimit) {
  struct Case {
    AVRational source;
    int limit;
    int divisor;
  };
  // 30 under 25 has to drop to 15, because only whole divisors count.
  const Case cases[] = {
      {{50, 1}, 30, 2},          {{60000, 1001}, 30, 2}, {{60, 1}, 30, 2},
      {{120, 1}, 30, 4},         {{30000, 1001}, 30, 1}, {{30, 1}, 30, 1},
      {{24, 1}, 30, 1},          {{30, 1}, 25, 2},       {{60000, 1001}, 60, 1},
      {{50, 1}, 0, 1},           {{0, 1}, 30, 1},        {{25, 0}, 30, 1},
      {{240, 1}, 1, 240},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frameRateDivisor(c.source, c.limit), c.divisor)
        << c.source.num << "/" << c.source.den << " under " << c.limit;
  }
}

TEST(FrameRateLimit, ReducedRateAndFrameCountOnlyForClientPreviews) {
  OutputSettings settings;
  settings.maxFrameRate = 30;
  apply(OutputPurpose::clientPreview, settings);
  auto reduced = reducedFrameRate(settings, {60000, 1001}, 101, 0);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(av_cmp_q(reduced->rate, AVRational{30000, 1001}), 0);
  EXPECT_EQ(reduced->frames, 51);  // frames 0, 2, …, 100
  // Without a frame count, from the length: 2.5 s at 25 frames a second.
  reduced = reducedFrameRate(settings, {50, 1}, 0, 2.5);
  ASSERT_TRUE(reduced);
  // 125 source frames halved leave 63, since frames 0 and 124 both survive.
  EXPECT_EQ(reduced->frames, 63);
  EXPECT_FALSE(reducedFrameRate(settings, {25, 1}, 100, 4));

  apply(OutputPurpose::editingProxy, settings);
  EXPECT_EQ(settings.maxFrameRate, 30);
  // The limit is still 30 here, so the purpose alone prevents halving.
  EXPECT_FALSE(reducedFrameRate(settings, {50, 1}, 100, 2));
}

}  // namespace
}  // namespace tonaldock::media
