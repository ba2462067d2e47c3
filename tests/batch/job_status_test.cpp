#include <gtest/gtest.h>

#include <thread>

#include "TonalDockCore/batch/batch_coordinator.h"
#include "TonalDockCore/batch/processor_count.h"

namespace tonaldock {
namespace {

TEST(JobState, EqualityComparesCaseAndPayload) {
  EXPECT_EQ(JobState::running(0.5), JobState::running(0.5));
  EXPECT_NE(JobState::running(0.5), JobState::running(0.6));
  EXPECT_NE(JobState::failed("a"), JobState::skipped("a"));
  EXPECT_NE(JobState::failed("a"), JobState::failed("b"));
  EXPECT_NE(JobState::waiting(), JobState::running(0.0));
  EXPECT_FALSE(JobState::waiting().isFinal());
  EXPECT_FALSE(JobState::running(1.0).isFinal());
  EXPECT_TRUE(JobState::finished().isFinal());
  EXPECT_TRUE(JobState::failed("x").isFinal());
  EXPECT_TRUE(JobState::skipped("x").isFinal());
}

TEST(JobState, CompletedFractionCountsEndedJobsWhole) {
  struct Case {
    JobState state;
    double fraction;
  };
  const Case cases[] = {{JobState::waiting(), 0.0},      {JobState::running(0.25), 0.25},
                        {JobState::finished(), 1.0},     {JobState::failed("x"), 1.0},
                        {JobState::skipped("x"), 1.0}};
  for (const Case& c : cases) EXPECT_EQ(c.state.completedFraction(), c.fraction);
}

TEST(BatchSummary, SavedFractionNeedsBothByteCounts) {
  struct Case {
    std::int64_t input;
    std::int64_t output;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {1'000'000, 250'000, 0.75},
      {100, 200, -1.0},
      {100, 100, 0.0},
      {0, 0, std::nullopt},
      {0, 100, std::nullopt},
      {100, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    BatchSummary summary;
    summary.inputBytes = c.input;
    summary.outputBytes = c.output;
    const auto fraction = summary.savedFraction();
    ASSERT_EQ(fraction.has_value(), c.expected.has_value()) << c.input << "/" << c.output;
    if (fraction) {
      EXPECT_DOUBLE_EQ(*fraction, *c.expected);
    }
  }
}

TEST(BatchConcurrency, HalfTheProcessorsAtMostFour) {
  const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2},
                                       {5, 2},  {6, 3}, {7, 3}, {8, 4}, {9, 4}, {64, 4}};
  for (const auto& [processors, expected] : cases) {
    EXPECT_EQ(BatchCoordinator::concurrencyFor(processors), expected) << processors;
  }
  EXPECT_EQ(BatchCoordinator::defaultConcurrency(),
            BatchCoordinator::concurrencyFor(activeProcessorCount()));
  BatchCoordinator withoutLimit(nullptr);
  EXPECT_EQ(withoutLimit.concurrency(), BatchCoordinator::defaultConcurrency());
}

TEST(BatchConcurrency, UsableProcessorsRespectAffinityAndQuota) {
  const int count = activeProcessorCount();
  EXPECT_GE(count, 1);
  const unsigned machine = std::thread::hardware_concurrency();
  if (machine > 0) {
    EXPECT_LE(count, static_cast<int>(machine));
  }

  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt}, {"150000 100000\n", 1.5}, {"200000 100000", 2.0},
      {"50000", 0.5},                 {"0 100000", std::nullopt}, {"x 100000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cpuLimitFromCpuMax(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tonaldock
