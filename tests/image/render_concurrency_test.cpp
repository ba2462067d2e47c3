#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/render_context.h"
#include "tests/image/image_test_support.h"

// fontconfig keeps a small allocation of its own past the last caption (seen with the leak
// checker in the sanitizer runs); it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tonaldock::image {
namespace {

using testing::RGBA;

// The render engine and the preview share one context and one chain per clip: several threads
// build graphs and render them at the same time, and every result is the one a lone render gives.
TEST(RenderConcurrency, SharedContextAndChainGiveTheSameResultsAsALoneRender) {
  CubeLUT lut = testing::cubeFrom(9, [](float r, float g, float b) {
    return RGBA{g, b, r, 1};
  });
  const FilterChain chain(lut, FilterSettings{DataLevels::limited, 0.6f, true, "Parallel"});
  Image source = testing::floatPicture(333, 121, [](int x, int y) {
    return RGBA{x / 333.0f, y / 121.0f, 0.5f, 1};
  });
  auto context = RenderContext::make(3, 8);
  auto expected = RenderContext::make(1)->renderRGBA8(
      chain.apply(source).lanczosScaled(0.75), source.lanczosScaled(0.75).extent());
  ASSERT_TRUE(expected);

  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        Image graded = chain.apply(source).lanczosScaled(0.75);
        auto result = context->renderRGBA8(graded, graded.extent());
        if (!result || result->pixels != expected->pixels) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace tonaldock::image
