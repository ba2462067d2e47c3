#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TonalDockCore/batch/lut_library.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

// Loads and cache clears from several threads at once must neither race nor mix up tables.
TEST(LUTLibraryConcurrency, LoadsAndClearsFromManyThreads) {
  testing::TempDir dir;
  constexpr int kFiles = 4;
  for (int f = 0; f < kFiles; ++f) {
    std::string text = "TITLE t" + std::to_string(f) + "\nLUT_3D_SIZE 4\n";
    for (int i = 0; i < 64; ++i) text += "0.25 0.5 0.75\n";
    testing::writeFile(dir / ("l" + std::to_string(f) + ".cube"), text);
  }
  testing::writeFile(dir / "bad.cube", "LUT_3D_SIZE 4\n");

  LUTLibrary library;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        const int f = (t + round) % kFiles;
        CubeLUT lut = library.lut(dir / ("l" + std::to_string(f) + ".cube"));
        if (lut.title != "t" + std::to_string(f) || lut.cubeData.size() != 256) ++wrong;
        try {
          library.lut(dir / "bad.cube");
          ++wrong;
        } catch (const CubeLUTError&) {
        }
        if (t == 0 && round % 10 == 0) library.clearCache();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tonaldock
