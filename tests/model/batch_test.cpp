// The batch run: jobs, the existing-outputs prompt, output folders, coalesced progress and
// the size estimate.
#include <QSignalSpy>

#include "tests/model/model_fixture.h"
#include "tests/support/outside_pictures.h"
#include "TonalDockCore/batch/status_texts.h"

namespace tonaldock::testing {
namespace {

using model::AppModel;
namespace fs = std::filesystem;

class BatchTest : public ModelTest {
 protected:
  // Three clips a, b, c in source/, destination out/.
  void prepareThreeClips() {
    source = temp / "source";
    destination = temp / "out";
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) makeClip(source, {.name = name});
    openAndScan(source);
    model->setDestinationFolder(destination);
  }

  bool waitForBatch() {
    return waitUntil([&] { return !model->isRunning(); }, std::chrono::seconds(40));
  }

  fs::path source;
  fs::path destination;
};

TEST_F(BatchTest, StartsAtOnceWhenNoOutputExists) {
  prepareThreeClips();
  ASSERT_TRUE(model->canRender());
  model->startRender();
  EXPECT_FALSE(model->pendingRun());
  EXPECT_TRUE(model->isRunning());
  EXPECT_FALSE(model->canRender());
  ASSERT_TRUE(model->coordinator());
  const auto& states = model->progress()->states();
  ASSERT_EQ(states.size(), 3u);
  for (const auto& [url, state] : states) EXPECT_EQ(state, JobState::waiting()) << url;
  EXPECT_EQ(model->progress()->overall(), 0);

  ASSERT_TRUE(waitForBatch());
  ASSERT_TRUE(model->lastSummary());
  EXPECT_EQ(model->lastSummary()->finished, 3);
  EXPECT_EQ(model->progress()->overall(), 1);
  EXPECT_FALSE(model->progress()->remainingSeconds());
  EXPECT_FALSE(model->coordinator());
  for (const auto& [url, state] : model->progress()->states()) EXPECT_EQ(state, JobState::finished());
  for (const char* name : {"a_preview.mp4", "b_preview.mp4", "c_preview.mp4"}) {
    EXPECT_TRUE(fs::is_regular_file(destination / name)) << name;
  }
}

// The summary belongs to the folder whose clips it counts: a rescan of that folder keeps it,
// another folder's list does not carry it.
TEST_F(BatchTest, TheSummaryGoesWhenAnotherFolderIsOpened) {
  prepareThreeClips();
  const fs::path other = temp / "other";
  makeClip(other, {.name = "d.mp4"});
  struct Case {
    const char* what;
    fs::path folder;
    bool keeps;
  };
  const Case cases[] = {
      {"the same folder again", source, true},
      {"a clip of the same folder", source / "a.mp4", true},
      {"another folder", other, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openAndScan(source);
    model->startRender();
    if (model->pendingRun()) model->resolvePendingRun(ExistingOutputPolicy::replace);
    ASSERT_TRUE(waitForBatch());
    ASSERT_TRUE(model->lastSummary());
    openAndScan(c.folder);
    EXPECT_EQ(model->lastSummary().has_value(), c.keeps);
  }
}

TEST_F(BatchTest, ExistingOutputsAreSkippedReplacedOrNumbered) {
  struct Case {
    ExistingOutputPolicy policy;
    long long finished;
    long long skipped;
    std::vector<std::string> filesAfter;
  };
  const std::vector<Case> cases = {
      {ExistingOutputPolicy::skip, 1, 2, {"a_preview.mp4", "b_preview.mp4", "c_preview.mp4"}},
      {ExistingOutputPolicy::replace, 3, 0, {"a_preview.mp4", "b_preview.mp4", "c_preview.mp4"}},
      {ExistingOutputPolicy::number, 3, 0,
       {"a_preview.mp4", "a_preview_2.mp4", "b_preview.mp4", "b_preview_2.mp4",
        "c_preview.mp4"}},
  };
  prepareThreeClips();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.policy)));
    fs::remove_all(destination);
    fs::create_directories(destination);
    writeFile(destination / "a_preview.mp4", "old a");
    writeFile(destination / "b_preview.mp4", "old b");

    model->startRender();
    ASSERT_TRUE(model->pendingRun());
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(model->pendingRun()->jobs.size(), 3u);
    EXPECT_EQ(model->pendingRun()->existing,
              (model::PathSet{destination / "a_preview.mp4", destination / "b_preview.mp4"}));

    model->resolvePendingRun(c.policy);
    EXPECT_FALSE(model->pendingRun());
    ASSERT_TRUE(waitForBatch());
    ASSERT_TRUE(model->lastSummary());
    EXPECT_EQ(model->lastSummary()->finished, c.finished);
    EXPECT_EQ(model->lastSummary()->failed, 0);
    EXPECT_EQ(model->lastSummary()->skipped, c.skipped);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(destination)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.filesAfter);
    const bool oldKept = c.policy != ExistingOutputPolicy::replace;
    EXPECT_EQ(readFile(destination / "a_preview.mp4") == "old a", oldKept);
  }
}

TEST_F(BatchTest, SkippingWhenEveryOutputExistsRunsNothing) {
  prepareThreeClips();
  fs::create_directories(destination);
  for (const char* name : {"a_preview.mp4", "b_preview.mp4", "c_preview.mp4"}) {
    writeFile(destination / name, "old");
  }
  model->startRender();
  ASSERT_TRUE(model->pendingRun());
  model->resolvePendingRun(ExistingOutputPolicy::skip);
  EXPECT_FALSE(model->isRunning());
  EXPECT_FALSE(model->coordinator());
  BatchSummary expected;
  expected.skipped = 3;
  EXPECT_EQ(model->lastSummary(), expected);
  model->resolvePendingRun(ExistingOutputPolicy::replace);  // nothing pending: nothing happens
  EXPECT_FALSE(model->isRunning());
}

TEST_F(BatchTest, CancellingThePromptRunsNothingAndDismissingHidesTheSummary) {
  prepareThreeClips();
  fs::create_directories(destination);
  writeFile(destination / "a_preview.mp4", "old a");
  model->startRender();
  ASSERT_TRUE(model->pendingRun());
  QSignalSpy pendingChanged(model.get(), &AppModel::pendingRunChanged);
  QSignalSpy summaryChanged(model.get(), &AppModel::lastSummaryChanged);

  model->cancelPendingRun();
  EXPECT_FALSE(model->pendingRun());
  EXPECT_EQ(pendingChanged.count(), 1);
  EXPECT_FALSE(model->isRunning());
  EXPECT_FALSE(model->lastSummary());
  EXPECT_EQ(summaryChanged.count(), 0);
  EXPECT_EQ(readFile(destination / "a_preview.mp4"), "old a");
  EXPECT_FALSE(fs::exists(destination / "b_preview.mp4"));

  // Every output there: skipping shows a summary at once, without rendering.
  writeFile(destination / "b_preview.mp4", "old b");
  writeFile(destination / "c_preview.mp4", "old c");
  model->startRender();
  model->resolvePendingRun(ExistingOutputPolicy::skip);
  ASSERT_TRUE(model->lastSummary());
  summaryChanged.clear();
  model->dismissSummary();
  EXPECT_FALSE(model->lastSummary());
  EXPECT_EQ(summaryChanged.count(), 1);
  EXPECT_FALSE(model->pendingRun());
}

TEST_F(BatchTest, OutputFolderThatCannotBeMadeFailsEveryJob) {
  source = temp / "source";
  destination = temp / "out";
  makeClip(source / "day1", {.name = "a.mp4"});
  makeClip(source / "day1", {.name = "b.mp4"});
  openAndScan(source);
  model->setDestinationFolder(destination);
  NamingRule rule = model->namingRule();
  rule.mirrorSourceStructure = true;
  model->setNamingRule(rule);
  fs::create_directories(destination);
  writeFile(destination / "day1", "a file where the mirrored folder must go");

  model->startRender();
  EXPECT_FALSE(model->pendingRun());
  EXPECT_FALSE(model->isRunning());
  EXPECT_FALSE(model->coordinator());
  ASSERT_TRUE(model->lastSummary());
  const BatchSummary& summary = *model->lastSummary();
  EXPECT_EQ(summary.finished, 0);
  EXPECT_EQ(summary.failed, 2);
  EXPECT_EQ(summary.skipped, 0);
  ASSERT_EQ(summary.failures.size(), 1u);
  EXPECT_EQ(summary.failures[0].source, destination);
  EXPECT_EQ(summary.failures[0].reason,
            "Der Ordner „" + (destination / "day1").string() +
                "“ konnte nicht angelegt werden. An seiner Stelle liegt eine Datei.");
  EXPECT_EQ(readFile(destination / "day1"), "a file where the mirrored folder must go");
  EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 1);
}

// The window reads the watermark through the same bounded loader as the command line: a
// picture made to cost gigabytes or minutes keeps Start off with its German reason, so nothing
// is written; a valid one renders.
TEST_F(BatchTest, WatermarkPicturesFromOutsideAreCheckedBeforeTheBatch) {
  source = temp / "source";
  destination = temp / "out";
  makeClip(source, {.name = "a.mp4"});
  openAndScan(source);
  model->setDestinationFolder(destination);
  for (const auto& picture : outsidePictures()) {
    SCOPED_TRACE(picture.name);
    fs::remove_all(destination);
    FilterSettings settings = model->filterSettings();
    settings.watermark = Watermark{WatermarkKind::image, picture.make(temp.path()).string()};
    model->dismissSummary();
    model->setFilterSettings(settings);
    model->startRender();
    ASSERT_TRUE(waitForBatch());
    if (picture.refusal.empty()) {
      ASSERT_TRUE(model->lastSummary());
      EXPECT_EQ(model->lastSummary()->finished, 1);
    } else {
      EXPECT_FALSE(model->canRender());
      EXPECT_FALSE(model->lastSummary()) << "no batch may start";
      ASSERT_TRUE(model->watermarkError());
      EXPECT_NE(model->watermarkError()->toStdString().find(picture.refusal), std::string::npos)
          << model->watermarkError()->toStdString();
      EXPECT_FALSE(fs::exists(destination / "a_preview.mp4"));
    }
    fs::remove(settings.watermark->content);
  }
}

TEST_F(BatchTest, CancelThroughTheCoordinatorSkipsTheRest) {
  prepareThreeClips();
  model->startRender();
  ASSERT_TRUE(model->coordinator());
  model->coordinator()->cancel();
  ASSERT_TRUE(waitForBatch());
  ASSERT_TRUE(model->lastSummary());
  EXPECT_TRUE(model->lastSummary()->wasCancelled);
  EXPECT_EQ(model->lastSummary()->finished + model->lastSummary()->skipped, 3);
  EXPECT_GE(model->lastSummary()->skipped, 2);  // at most one job can have started
  EXPECT_EQ(model->lastSummary()->cancelled, model->lastSummary()->skipped)
      << "no output existed, so every clip not rendered was stopped by the cancel";
  for (const auto& [url, state] : model->progress()->states()) EXPECT_TRUE(state.isFinal()) << url;
}

TEST_F(ModelTest, StatusUpdatesAreCoalescedAndFinalStatesKept) {
  const fs::path a = "/clips/a.mp4";
  const fs::path b = "/clips/b.mp4";
  model->progress()->reset({{a, JobState::waiting()}, {b, JobState::waiting()}});
  QSignalSpy statesChanged(model->progress(), &model::BatchProgress::statesChanged);

  for (int i = 1; i <= 50; ++i) model->recordStatus({Uuid::random(), a, JobState::running(i / 100.0)}, 2);
  model->recordStatus({Uuid::random(), b, JobState::finished()}, 2);
  model->recordStatus({Uuid::random(), b, JobState::running(0.9)}, 2);  // late, still buffered
  EXPECT_EQ(statesChanged.count(), 0);
  ASSERT_TRUE(statesChanged.wait(2000));
  EXPECT_EQ(statesChanged.count(), 1);
  EXPECT_EQ(model->progress()->states().at(a), JobState::running(0.5));
  EXPECT_EQ(model->progress()->states().at(b), JobState::finished());
  EXPECT_DOUBLE_EQ(model->progress()->overall(), 0.75);

  // Late after the flush: the shown final state wins too; a failure may still replace it.
  model->recordStatus({Uuid::random(), b, JobState::running(0.95)}, 2);
  model->flushStatuses(2);
  EXPECT_EQ(model->progress()->states().at(b), JobState::finished());
  model->recordStatus({Uuid::random(), a, JobState::failed("kaputt")}, 2);
  model->flushStatuses(2);
  EXPECT_EQ(model->progress()->states().at(a), JobState::failed("kaputt"));
  EXPECT_DOUBLE_EQ(model->progress()->overall(), 1.0);
}

TEST_F(ModelTest, RemainingTimeIsEstimatedFromTheStart) {
  using namespace std::chrono_literals;
  struct Case {
    std::vector<JobState> states;  // of four clips
    std::optional<double> remaining;
  };
  const std::vector<Case> cases = {
      {{JobState::running(0.04)}, std::nullopt},  // overall 0.01: no estimate yet
      {{JobState::finished()}, 90.0},              // 25 % after 30 s
      {{JobState::finished(), JobState::skipped("Abgebrochen"), JobState::failed("x"),
        JobState::finished()},
       0.0},
  };
  for (const auto& c : cases) {
    model = makeModel();
    model->setBatchStarted(std::chrono::steady_clock::now() - 30s);
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      model->recordStatus({Uuid::random(), "/clip" + std::to_string(i), c.states[i]}, 4);
    }
    model->flushStatuses(4);
    if (c.remaining) {
      ASSERT_TRUE(model->progress()->remainingSeconds());
      EXPECT_NEAR(*model->progress()->remainingSeconds(), *c.remaining, 1.0);
    } else {
      EXPECT_FALSE(model->progress()->remainingSeconds());
    }
  }
}

TEST_F(ModelTest, JobsCarryTheLUTOnlyWhereThePurposeWantsIt) {
  const auto source = temp / "source";
  makeClip(source, {.name = "a.mp4"});
  openAndScan(source);
  model->setDestinationFolder(temp / "out");
  EXPECT_EQ(model->makeJobs(ExistingOutputPolicy::replace).at(0).lut, std::nullopt);

  writeCube(temp / "LUTs" / "Warm.cube");
  model->setLutFolderPaths(QString::fromStdString((temp / "LUTs").string()));
  model->reloadLUTLibrary();
  waitForLUTs();
  model->setSelectedLUT(model->lutEntries().at(0));
  waitForLUTs();
  NamingRule rule;
  rule.pattern = "{name}_{lut}";
  model->setNamingRule(rule);
  auto jobs = model->makeJobs(ExistingOutputPolicy::replace);
  ASSERT_TRUE(jobs.at(0).lut);
  EXPECT_EQ(jobs[0].destination, temp / "out" / "a_Warm.mp4");

  model->setOutputPurpose(OutputPurpose::editingProxy);
  model->setBurnInLUT(false);
  jobs = model->makeJobs(ExistingOutputPolicy::replace);
  EXPECT_FALSE(jobs.at(0).lut);
  std::set<std::string> reserved;
  EXPECT_EQ(jobs[0].destination,
            model->namingRule().destination(source / "a.mp4", temp / "out", std::nullopt, source,
                                            ExistingOutputPolicy::replace, reserved));
  EXPECT_EQ(jobs[0].outputSettings.container, OutputContainer::mov);
  model->setBurnInLUT(true);
  EXPECT_TRUE(model->makeJobs(ExistingOutputPolicy::replace).at(0).lut);
}

TEST_F(ModelTest, CanRenderNeedsFoldersClipsAndAReadableLUT) {
  const auto source = temp / "source";
  makeClip(source, {.name = "a.mp4"});
  EXPECT_FALSE(model->canRender());
  openAndScan(source);
  EXPECT_FALSE(model->canRender());  // no destination
  model->setDestinationFolder(temp / "out");
  EXPECT_TRUE(model->canRender());   // no LUT is fine
  model->setAllIncluded(false);
  EXPECT_FALSE(model->canRender());
  model->setAllIncluded(true);
  fs::create_directories(temp / "LUTs");
  writeFile(temp / "LUTs" / "Bad.cube", "LUT_3D_SIZE 99\n");
  model->setLutFolderPaths(QString::fromStdString((temp / "LUTs").string()));
  model->reloadLUTLibrary();
  waitForLUTs();
  model->setSelectedLUT(model->lutEntries().at(0));
  waitForLUTs();
  ASSERT_TRUE(model->lutError());
  EXPECT_FALSE(model->canRender());
  QSignalSpy started(model.get(), &AppModel::isRunningChanged);
  model->startRender();
  EXPECT_EQ(started.count(), 0);
}

TEST_F(ModelTest, EstimateFollowsDurationsAndBitRates) {
  const auto source = temp / "source";
  makeClip(source, {.name = "a.mp4", .seconds = 0.4});
  makeClip(source, {.name = "b.mp4", .seconds = 0.8});
  openAndScan(source);
  double seconds = 0;
  for (const auto& file : model->selectedFiles()) seconds += file.duration;
  EXPECT_NEAR(seconds, 1.2, 0.05);
  OutputSettings settings;
  settings.bitrate = 1'000'000'000;
  settings.audioBitrate = 0;
  model->setOutputSettings(settings);
  EXPECT_EQ(model->estimatedOutputBytes(),
            static_cast<std::int64_t>(seconds * 1'000'000'000 * 0.125));

  EXPECT_FALSE(model->destinationFreeSpace());
  const QString estimate = QString::fromStdString(byteCountText(model->estimatedOutputBytes()));
  EXPECT_EQ(model->estimateText(), "ca. " + estimate);
  model->setDestinationFolder(temp.path());
  const auto free = model->destinationFreeSpace();
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0);
  EXPECT_EQ(model->estimateText(),
            "ca. " + estimate + " · " + QString::fromStdString(byteCountText(*free)) + " frei");
}

}  // namespace
}  // namespace tonaldock::testing
