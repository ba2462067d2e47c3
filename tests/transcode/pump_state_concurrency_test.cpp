#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "TonalDockCore/transcode/pump_state.h"
#include "TonalDockCore/transcode/sample_pump.h"

namespace tonaldock {
namespace {

using namespace std::chrono_literals;

TEST(PumpStateTest, FirstOutcomeWinsAndTheWaiterIsResumedOnce) {
  for (int round = 0; round < 200; ++round) {
    PumpState state;
    std::atomic<int> resumptions{0};
    std::optional<RenderError> delivered;
    std::atomic<int> winner{-1};
    const std::vector<std::optional<RenderError>> outcomes{
        std::nullopt, RenderError::cancelled(), RenderError::writerFailed()};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
      state.install([&](std::optional<RenderError> e) {
        delivered = std::move(e);
        ++resumptions;
      });
    });
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&, i] {
        if (state.finish(outcomes[i])) winner = i;
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(resumptions, 1);
    ASSERT_GE(winner, 0);
    EXPECT_EQ(delivered, outcomes[winner]);
  }
}

TEST(PumpStateTest, OutcomeBeforeInstallationResumesAtOnceAndNotAgain) {
  PumpState state;
  EXPECT_TRUE(state.finish(std::nullopt));
  EXPECT_FALSE(state.finish(RenderError::cancelled()));  // a late cancellation changes nothing
  int resumptions = 0;
  std::optional<RenderError> delivered = RenderError::writerFailed();
  EXPECT_FALSE(state.install([&](std::optional<RenderError> e) {
    delivered = std::move(e);
    ++resumptions;
  }));
  EXPECT_EQ(resumptions, 1);
  EXPECT_EQ(delivered, std::nullopt);
  EXPECT_FALSE(state.finish(RenderError::writerFailed()));
  EXPECT_EQ(resumptions, 1);
}

// A track of `total` numbered samples; records what reached the writer side.
class FakeTrack : public PumpTrack {
 public:
  explicit FakeTrack(int total) : total_(total) {}

  bool isReadyForMoreData() override {
    ++readinessQueries;
    return ready;
  }
  bool appendNextSample() override {
    ++pulls;
    if (next_ == failAt) throw RenderError::writerFailed();
    if (total_ >= 0 && next_ >= total_) return false;
    std::lock_guard guard(lock);
    appended.push_back(next_++);
    if (afterAppend) afterAppend(next_);
    return true;
  }
  void markAsFinished() override { ++finishedMarks; }

  std::atomic<bool> ready{true};
  std::atomic<int> readinessQueries{0};
  std::atomic<int> pulls{0};
  std::atomic<int> finishedMarks{0};
  int failAt = -1;
  std::function<void(int)> afterAppend;
  std::mutex lock;
  std::vector<int> appended;

 private:
  int total_;  // negative: endless
  int next_ = 0;
};

TEST(SamplePumpTest, CancelledBeforeStartNeverTakesASample) {
  FakeTrack track(10);
  SamplePump pump("video", track);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(pump.run(stop.get_token()), RenderError::cancelled());
  EXPECT_EQ(track.pulls, 0);
  EXPECT_EQ(track.finishedMarks, 0);
}

TEST(SamplePumpTest, EmptyTrackEndsNormallyAtTheFirstCall) {
  FakeTrack track(0);
  SamplePump pump("audio", track);
  EXPECT_EQ(pump.run({}), std::nullopt);
  EXPECT_EQ(track.pulls, 1);
  EXPECT_EQ(track.finishedMarks, 1);
}

TEST(SamplePumpTest, CancellationAfterExhaustionChangesNothing) {
  FakeTrack track(20);
  SamplePump pump("video", track);
  std::stop_source stop;
  EXPECT_EQ(pump.run(stop.get_token()), std::nullopt);
  stop.request_stop();
  EXPECT_EQ(track.appended.size(), 20u);
  EXPECT_EQ(track.finishedMarks, 1);
}

TEST(SamplePumpTest, WriterNotReadyWaitsAndLosesNoSample) {
  FakeTrack track(200);
  SamplePump pump("video", track);
  // The writer side flips between busy and ready; it announces every change.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      track.ready = !track.ready;
      pump.readinessChanged();
      std::this_thread::sleep_for(50us);
    }
  });
  track.ready = false;
  EXPECT_EQ(pump.run({}), std::nullopt);
  done = true;
  writer.join();
  ASSERT_EQ(track.appended.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(track.appended[i], i);
  EXPECT_EQ(track.finishedMarks, 1);
}

TEST(SamplePumpTest, CancellationReachesAPumpWaitingForTheWriter) {
  FakeTrack track(10);
  track.ready = false;
  SamplePump pump("video", track);
  std::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  EXPECT_EQ(pump.run(stop.get_token()), RenderError::cancelled());
  canceller.join();
  EXPECT_TRUE(track.appended.empty());
  EXPECT_EQ(track.finishedMarks, 0);
}

TEST(SamplePumpTest, CancellationMidTrackStopsAtTheNextSample) {
  FakeTrack track(-1);
  SamplePump pump("video", track);
  std::stop_source stop;
  std::atomic<int> appendedAtStop{-1};
  track.afterAppend = [&](int count) {
    if (count == 50) {
      appendedAtStop = count;
      stop.request_stop();
    }
  };
  EXPECT_EQ(pump.run(stop.get_token()), RenderError::cancelled());
  EXPECT_EQ(track.appended.size(), 50u);
  EXPECT_EQ(track.finishedMarks, 0);
}

// A failing pump stops the others; the result is its error, not their cancellation.
TEST(SamplePumpTest, FirstErrorWinsOverTheCancellationItCauses) {
  for (int round = 0; round < 20; ++round) {
    FakeTrack failing(100);
    failing.failAt = 30;
    FakeTrack endless(-1);
    SamplePump audio("audio", failing);
    SamplePump video("video", endless);
    std::stop_source group;
    EXPECT_EQ(runPumps({&video, &audio}, group), RenderError::writerFailed());
    EXPECT_TRUE(group.stop_requested());
    EXPECT_EQ(failing.appended.size(), 30u);
  }
  // Pumps that all succeed leave the group alone.
  FakeTrack a(5), b(7);
  SamplePump pa("video", a), pb("audio", b);
  std::stop_source group;
  EXPECT_EQ(runPumps({&pa, &pb}, group), std::nullopt);
  EXPECT_FALSE(group.stop_requested());
  EXPECT_EQ(a.appended.size() + b.appended.size(), 12u);
}

}  // namespace
}  // namespace tonaldock
