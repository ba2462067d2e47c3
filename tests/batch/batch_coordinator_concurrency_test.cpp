#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "TonalDockCore/batch/batch_coordinator.h"
#include "TonalDockCore/transcode/render_error.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// What the fake engine does with one job, chosen by the job's source.
struct Script {
  enum class Ending { succeed, fail, waitForStop, ignoreStop, failAfterStop };
  Ending ending = Ending::succeed;
  std::string message;           // for `fail` and `failAfterStop`
  bool waitForRelease = false;   // block until the test releases this source
  std::vector<double> progress;  // reported before ending
  int outputBytes = 0;           // written to the destination on success
  bool writesOutput = true;

  Script& endsWith(Ending how, std::string text = {}) {
    ending = how;
    message = std::move(text);
    return *this;
  }
  Script& waitsForRelease() {
    waitForRelease = true;
    return *this;
  }
  Script& reports(std::vector<double> fractions) {
    progress = std::move(fractions);
    return *this;
  }
  Script& writes(int bytes) {
    outputBytes = bytes;
    return *this;
  }
  Script& writesNothing() {
    writesOutput = false;
    return *this;
  }
};

// A render engine driven by scripts. Records the order in which renders start and the most
// that ran at once.
class ScriptedEngine : public RenderEngineInterface {
 public:
  void script(const path& source, Script script) {
    const std::lock_guard lock(mutex_);
    scripts_[source] = std::move(script);
  }

  void release(const path& source) {
    {
      const std::lock_guard lock(mutex_);
      released_.insert(source);
    }
    changed_.notify_all();
  }

  void render(const RenderJob& job, std::function<void(double)> progress,
              std::stop_token stop) const override {
    Script script;
    {
      std::unique_lock lock(mutex_);
      started_.push_back(job.source);
      maxActive_ = std::max(maxActive_, ++active_);
      if (const auto it = scripts_.find(job.source); it != scripts_.end()) script = it->second;
    }
    changed_.notify_all();
    struct Leave {
      const ScriptedEngine& engine;
      ~Leave() {
        {
          const std::lock_guard lock(engine.mutex_);
          --engine.active_;
        }
        engine.changed_.notify_all();
      }
    } leave{*this};

    for (const double fraction : script.progress) progress(fraction);
    if (script.waitForRelease) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return released_.contains(job.source); });
    }
    if (script.ending == Script::Ending::waitForStop ||
        script.ending == Script::Ending::ignoreStop ||
        script.ending == Script::Ending::failAfterStop) {
      std::unique_lock lock(mutex_);
      std::condition_variable_any& wake = changed_;
      wake.wait(lock, stop, [] { return false; });
      if (script.ending == Script::Ending::waitForStop) throw RenderError::cancelled();
      if (script.ending == Script::Ending::failAfterStop) {
        throw std::runtime_error(script.message);
      }
    }
    if (script.ending == Script::Ending::fail) throw std::runtime_error(script.message);
    if (!script.writesOutput) return;
    testing::writeFile(job.destination, std::string(static_cast<std::size_t>(script.outputBytes),
                                                    'o'));
  }

  std::vector<path> started() const {
    const std::lock_guard lock(mutex_);
    return started_;
  }
  int active() const {
    const std::lock_guard lock(mutex_);
    return active_;
  }
  int maxActive() const {
    const std::lock_guard lock(mutex_);
    return maxActive_;
  }

  // Waits (bounded) until `condition` holds on the engine's state.
  bool waitUntil(const std::function<bool()>& condition) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return condition(); });
  }
  std::size_t startedCountLocked() const { return started_.size(); }
  int activeLocked() const { return active_; }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::map<path, Script> scripts_;
  std::set<path> released_;
  mutable std::vector<path> started_;
  mutable int active_ = 0;
  mutable int maxActive_ = 0;
};

// Every update the coordinator delivered, from whichever thread.
class UpdateLog {
 public:
  std::function<void(const JobStatus&)> callback() {
    return [this](const JobStatus& status) {
      const std::lock_guard lock(mutex_);
      updates_.push_back(status);
    };
  }
  std::vector<JobStatus> updates() const {
    const std::lock_guard lock(mutex_);
    return updates_;
  }
  std::vector<JobStatus> finals() const {
    std::vector<JobStatus> result;
    for (const auto& status : updates()) {
      if (status.state.isFinal()) result.push_back(status);
    }
    return result;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<JobStatus> updates_;
};

std::vector<RenderJob> makeJobs(const testing::TempDir& dir, int count, int sourceBytes = 0) {
  std::vector<RenderJob> jobs;
  for (int i = 1; i <= count; ++i) {
    RenderJob job;
    job.source = dir / ("clip" + std::to_string(i) + ".mov");
    job.destination = dir / ("clip" + std::to_string(i) + "_preview.mp4");
    testing::writeFile(job.source, std::string(static_cast<std::size_t>(sourceBytes), 's'));
    jobs.push_back(job);
  }
  return jobs;
}

// Each job ends with exactly one final update and nothing after it.
void expectOneFinalUpdatePerJob(const std::vector<JobStatus>& updates, std::size_t jobCount) {
  std::map<Uuid, int> finals;
  std::set<Uuid> ended;
  for (const auto& status : updates) {
    EXPECT_FALSE(ended.contains(status.id)) << "update after the final one: " << status.source;
    if (status.state.isFinal()) {
      ++finals[status.id];
      ended.insert(status.id);
    }
  }
  EXPECT_EQ(finals.size(), jobCount);
  for (const auto& [id, count] : finals) EXPECT_EQ(count, 1) << id.toString();
}

TEST(BatchCoordinatorRun, StartsInListOrderAndKeepsTheBound) {
  testing::TempDir dir;
  const auto jobs = makeJobs(dir, 5);
  auto engine = std::make_shared<ScriptedEngine>();
  for (const auto& job : jobs) engine->script(job.source, Script().waitsForRelease());
  BatchCoordinator coordinator(engine, 2);
  UpdateLog log;

  BatchSummary summary;
  std::thread runner([&] { summary = coordinator.run(jobs, log.callback()); });

  const auto startedCount = [&](std::size_t n) {
    return engine->waitUntil([&] { return engine->startedCountLocked() == n; });
  };
  ASSERT_TRUE(startedCount(2));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(engine->started().size(), 2u) << "a third job started while two were running";

  // While running, the stored states stay `waiting`.
  for (const auto& status : coordinator.allStatuses()) {
    EXPECT_EQ(status.state, JobState::waiting()) << status.source;
  }

  engine->release(jobs[1].source);  // the second ends first: the third takes its place
  ASSERT_TRUE(startedCount(3));
  engine->release(jobs[0].source);
  ASSERT_TRUE(startedCount(4));
  engine->release(jobs[2].source);
  ASSERT_TRUE(startedCount(5));
  engine->release(jobs[3].source);
  engine->release(jobs[4].source);
  runner.join();

  // The first two start together (their threads may reach the engine in either order); each
  // later one starts only when a running job has ended, in list order.
  const auto started = engine->started();
  ASSERT_EQ(started.size(), 5u);
  EXPECT_EQ((std::set<path>{started[0], started[1]}),
            (std::set<path>{jobs[0].source, jobs[1].source}));
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(started[i], jobs[i].source);
  EXPECT_EQ(engine->maxActive(), 2);
  EXPECT_EQ(summary.finished, 5);
  EXPECT_FALSE(summary.wasCancelled);
  expectOneFinalUpdatePerJob(log.updates(), jobs.size());
  EXPECT_EQ(log.finals()[0].source, jobs[1].source) << "finals arrive in the order jobs end";
}

TEST(BatchCoordinatorRun, LimitsBelowOneRunOneJobAtATime) {
  for (const int limit : {0, -3, 1}) {
    testing::TempDir dir;
    const auto jobs = makeJobs(dir, 4);
    auto engine = std::make_shared<ScriptedEngine>();
    for (const auto& job : jobs) engine->script(job.source, Script().reports({0.5}));
    BatchCoordinator coordinator(engine, limit);
    EXPECT_EQ(coordinator.concurrency(), 1);
    UpdateLog log;
    const BatchSummary summary = coordinator.run(jobs, log.callback());
    EXPECT_EQ(engine->maxActive(), 1) << "limit " << limit;
    EXPECT_EQ(summary.finished, 4);
  }
}

TEST(BatchCoordinatorRun, AFailureIsRecordedAndTheBatchGoesOn) {
  testing::TempDir dir;
  const auto jobs = makeJobs(dir, 3, 1000);
  auto engine = std::make_shared<ScriptedEngine>();
  engine->script(jobs[0].source, Script().reports({0.25, 1.0}).writes(200));
  engine->script(jobs[1].source,
                 Script().endsWith(Script::Ending::fail, "Die Datei ist kaputt."));
  engine->script(jobs[2].source, Script().writes(300));
  BatchCoordinator coordinator(engine, 2);
  UpdateLog log;

  const BatchSummary summary = coordinator.run(jobs, log.callback());

  EXPECT_EQ(summary.finished, 2);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(summary.skipped, 0);
  EXPECT_EQ(summary.failures,
            (std::vector<BatchFailure>{{jobs[1].source, "Die Datei ist kaputt."}}));
  EXPECT_EQ(summary.inputBytes, 2000);
  EXPECT_EQ(summary.outputBytes, 500);
  ASSERT_TRUE(summary.savedFraction());
  EXPECT_DOUBLE_EQ(*summary.savedFraction(), 0.75);
  EXPECT_GE(summary.elapsed, 0.0);

  expectOneFinalUpdatePerJob(log.updates(), jobs.size());
  std::map<path, JobState> finalStates;
  for (const auto& status : log.finals()) finalStates.emplace(status.source, status.state);
  EXPECT_EQ(finalStates.at(jobs[0].source), JobState::finished());
  EXPECT_EQ(finalStates.at(jobs[1].source), JobState::failed("Die Datei ist kaputt."));
  EXPECT_EQ(finalStates.at(jobs[2].source), JobState::finished());

  std::vector<JobState> firstJobStates;
  for (const auto& status : log.updates()) {
    if (status.source == jobs[0].source) firstJobStates.push_back(status.state);
  }
  EXPECT_EQ(firstJobStates, (std::vector<JobState>{JobState::running(0.25),
                                                   JobState::running(1.0),
                                                   JobState::finished()}));

  // Stored statuses, sorted by path, hold the final states.
  const auto stored = coordinator.allStatuses();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].source, jobs[0].source);
  EXPECT_EQ(stored[1].state, JobState::failed("Die Datei ist kaputt."));
  EXPECT_EQ(stored[2].state, JobState::finished());
}

TEST(BatchCoordinatorRun, UnreadableSizesCountAsZero) {
  testing::TempDir dir;
  const auto jobs = makeJobs(dir, 1, 100);
  std::filesystem::remove(jobs[0].source);
  auto engine = std::make_shared<ScriptedEngine>();
  engine->script(jobs[0].source, Script().writesNothing());
  BatchCoordinator coordinator(engine, 1);
  UpdateLog log;
  const BatchSummary summary = coordinator.run(jobs, log.callback());
  EXPECT_EQ(summary.finished, 1);
  EXPECT_EQ(summary.inputBytes, 0);
  EXPECT_EQ(summary.outputBytes, 0);
  EXPECT_EQ(summary.savedFraction(), std::nullopt);
}

TEST(BatchCoordinatorRun, AnEmptyListEndsAtOnceWithoutUpdates) {
  auto engine = std::make_shared<ScriptedEngine>();
  BatchCoordinator coordinator(engine, 2);
  UpdateLog log;
  const BatchSummary summary = coordinator.run({}, log.callback());
  EXPECT_EQ(summary.finished, 0);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(summary.skipped, 0);
  EXPECT_FALSE(summary.wasCancelled);
  EXPECT_TRUE(summary.failures.empty());
  EXPECT_TRUE(log.updates().empty());
  EXPECT_TRUE(engine->started().empty());
  EXPECT_TRUE(coordinator.allStatuses().empty());
}

TEST(BatchCoordinatorCancel, RunningJobsAreSkippedAndTheRestReportedAfterThem) {
  testing::TempDir dir;
  const auto jobs = makeJobs(dir, 5, 10);
  auto engine = std::make_shared<ScriptedEngine>();
  engine->script(jobs[0].source, Script().endsWith(Script::Ending::waitForStop).reports({0.1}));
  engine->script(jobs[1].source, Script().endsWith(Script::Ending::waitForStop));
  BatchCoordinator coordinator(engine, 2);
  UpdateLog log;

  BatchSummary summary;
  std::thread runner([&] { summary = coordinator.run(jobs, log.callback()); });
  ASSERT_TRUE(engine->waitUntil([&] { return engine->activeLocked() == 2; }));
  std::thread canceller([&] { coordinator.cancel(); });
  canceller.join();
  runner.join();

  EXPECT_TRUE(coordinator.isCancelled());
  EXPECT_TRUE(summary.wasCancelled);
  EXPECT_EQ(summary.skipped, 5);
  EXPECT_EQ(summary.cancelled, 5) << "all five were stopped, none found done";
  EXPECT_EQ(summary.finished, 0);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_TRUE(summary.failures.empty());
  EXPECT_EQ(engine->started().size(), 2u);

  const auto finals = log.finals();
  ASSERT_EQ(finals.size(), 5u);
  const std::set<path> firstTwo = {finals[0].source, finals[1].source};
  EXPECT_EQ(firstTwo, (std::set<path>{jobs[0].source, jobs[1].source}));
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(finals[i].source, jobs[i].source);
  for (const auto& status : finals) {
    EXPECT_EQ(status.state, JobState::skipped("Abgebrochen")) << status.source;
  }
  expectOneFinalUpdatePerJob(log.updates(), jobs.size());

  // A cancelled coordinator starts nothing any more.
  UpdateLog laterLog;
  const BatchSummary later = coordinator.run(makeJobs(dir, 2), laterLog.callback());
  EXPECT_EQ(later.skipped, 2);
  EXPECT_EQ(later.cancelled, 2);
  EXPECT_TRUE(later.wasCancelled);
  EXPECT_EQ(engine->started().size(), 2u);
  EXPECT_EQ(laterLog.finals().size(), 2u);
  EXPECT_EQ(coordinator.allStatuses().size(), 7u) << "statuses of earlier runs are kept";
}

TEST(BatchCoordinatorCancel, AJobThatCompletesAnywayCountsAsFinishedAndErrorsAsSkipped) {
  testing::TempDir dir;
  const auto jobs = makeJobs(dir, 3, 10);
  auto engine = std::make_shared<ScriptedEngine>();
  engine->script(jobs[0].source, Script().endsWith(Script::Ending::ignoreStop).writes(5));
  engine->script(jobs[1].source,
                 Script().endsWith(Script::Ending::failAfterStop, "Schreiben fehlgeschlagen."));
  BatchCoordinator coordinator(engine, 2);
  UpdateLog log;

  BatchSummary summary;
  std::thread runner([&] { summary = coordinator.run(jobs, log.callback()); });
  ASSERT_TRUE(engine->waitUntil([&] { return engine->activeLocked() == 2; }));
  coordinator.cancel();
  runner.join();

  EXPECT_EQ(summary.finished, 1);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(summary.skipped, 2);
  EXPECT_TRUE(summary.failures.empty());
  EXPECT_EQ(summary.outputBytes, 5);
  std::map<path, JobState> finalStates;
  for (const auto& status : log.finals()) finalStates.emplace(status.source, status.state);
  EXPECT_EQ(finalStates.at(jobs[0].source), JobState::finished());
  EXPECT_EQ(finalStates.at(jobs[1].source), JobState::skipped("Abgebrochen"));
  EXPECT_EQ(finalStates.at(jobs[2].source), JobState::skipped("Abgebrochen"));
}

}  // namespace
}  // namespace tonaldock
