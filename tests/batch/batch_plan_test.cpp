#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TonalDockCore/batch/batch_plan.h"
#include "TonalDockCore/batch/content_hash.h"
#include "TonalDockCore/batch/shard_result.h"

namespace tonaldock {
namespace {

BatchPlan samplePlan() {
  BatchPlan plan;
  plan.id = Uuid::random();
  plan.created = "2026-03-05T14:07:00Z";
  plan.source = "/share/day1";
  plan.destinationFolder = "/share/out";
  plan.arguments = {"/share/day1", "--dest", "/share/out", "--existing", "replace"};
  plan.existing = ExistingOutputPolicy::replace;
  plan.concurrency = 2;
  PlannedJob graded;
  graded.source = "/share/day1/A001.mov";
  graded.destination = "/share/out/A001_Warm.mp4";
  graded.duration = 12.48;
  graded.lut = PlannedLUT{"/share/luts/warm.cube", sha256Hex("LUT_3D_SIZE 2\n"), "Warm"};
  graded.clipName = "GX010042.MP4";
  graded.filterSettings.lutStrength = 0.7f;
  graded.filterSettings.dither = true;
  graded.filterSettings.burnInText = "Kunde A / Entwurf";
  graded.filterSettings.watermark = Watermark{WatermarkKind::image, "/share/logo.png"};
  graded.watermarkSha256 = sha256Hex("PNG");
  graded.outputSettings.codec = OutputCodec::hevc;
  graded.outputSettings.resolution = TargetResolution::hd720;
  graded.outputSettings.maxFrameRate = 30;
  PlannedJob plain;
  plain.source = "/share/day1/B002.mov";
  plain.destination = "/share/out/B002.mov";
  plain.duration = 3;
  plain.outputSettings.container = OutputContainer::mov;
  plain.outputSettings.preserveTimecode = true;
  plan.jobs = {graded, plain};
  PlannedSkip skipped;
  skipped.source = "/share/day1/C003.mov";
  skipped.destination = "/share/out/C003.mp4";
  skipped.lutName = "Warm";
  skipped.lutStrength = 0.7f;
  plan.skipped = {skipped};
  plan.reviewPage = true;
  return plan;
}

TEST(BatchPlan, ReadsBackWhatItWrites) {
  const BatchPlan plan = samplePlan();
  EXPECT_EQ(decodeBatchPlan(encodeBatchPlan(plan), "plan.json"), plan);
  BatchPlan empty;
  empty.id = Uuid::random();
  empty.created = "x";
  empty.source = "/a";
  empty.destinationFolder = "/b";
  EXPECT_EQ(decodeBatchPlan(encodeBatchPlan(empty), "plan.json"), empty);
}

TEST(BatchPlan, Sha256OfKnownTexts) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

struct BadPlan {
  const char* label;
  std::function<void(nlohmann::json&)> damage;
  const char* messagePart;
};

TEST(BatchPlan, DamagedPlansAreRefusedWithAGermanReason) {
  const BadPlan cases[] = {
      {"not a plan", [](nlohmann::json& j) { j.erase("format"); }, "die Formatangabe fehlt."},
      {"other format", [](nlohmann::json& j) { j["format"] = "tonal-dock-preset"; },
       "die Formatangabe fehlt."},
      {"version text", [](nlohmann::json& j) { j["version"] = "1"; },
       "die Versionsangabe ist ungültig."},
      {"version zero", [](nlohmann::json& j) { j["version"] = 0; },
       "die Versionsangabe ist ungültig."},
      {"no id", [](nlohmann::json& j) { j.erase("id"); }, "Der Plan fehlt „id“."},
      {"jobs not a list", [](nlohmann::json& j) { j["jobs"] = 3; }, "„jobs“ ist keine Liste."},
      {"job without source", [](nlohmann::json& j) { j["jobs"][1].erase("source"); },
       "Auftrag 2 fehlt „source“."},
      {"empty destination", [](nlohmann::json& j) { j["jobs"][0]["destination"] = ""; },
       "Auftrag 1: „destination“ ist leer."},
      {"negative duration", [](nlohmann::json& j) { j["jobs"][0]["duration"] = -1; },
       "Auftrag 1: „duration“ ist keine Dauer."},
      {"a duration no clip has", [](nlohmann::json& j) { j["jobs"][0]["duration"] = 1e308; },
       "Auftrag 1: „duration“ ist mit 1e+308 s länger als ein Jahr."},
      {"settings not an object", [](nlohmann::json& j) { j["jobs"][0]["outputSettings"] = 1; },
       "Auftrag 1: „outputSettings“ ist kein Objekt."},
      {"LUT without hash", [](nlohmann::json& j) { j["jobs"][0]["lut"].erase("sha256"); },
       "Auftrag 1 fehlt „sha256“."},
      // Two jobs of one clip share one result slot, two of one output overwrite each other.
      {"one source twice",
       [](nlohmann::json& j) { j["jobs"][1]["source"] = "/share/day1/A001.mov"; },
       "Auftrag 2: Die Quelle /share/day1/A001.mov steht mehrfach im Plan."},
      {"one source twice, written differently",
       [](nlohmann::json& j) { j["jobs"][1]["source"] = "/share/./day1//A001.mov"; },
       "Auftrag 2: Die Quelle /share/./day1//A001.mov steht mehrfach im Plan."},
      {"one destination twice",
       [](nlohmann::json& j) { j["jobs"][1]["destination"] = "/share/out/A001_Warm.mp4"; },
       "Auftrag 2: Das Ziel /share/out/A001_Warm.mp4 steht mehrfach im Plan."},
      {"a skipped output rendered too",
       [](nlohmann::json& j) { j["skipped"][0]["destination"] = "/share/out/B002.mov"; },
       "Übersprungene Ausgabe: Das Ziel /share/out/B002.mov steht mehrfach im Plan."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto json = nlohmann::json::parse(encodeBatchPlan(samplePlan()));
    c.damage(json);
    try {
      decodeBatchPlan(json.dump(), "/share/plan.json");
      ADD_FAILURE() << "accepted";
    } catch (const BatchPlanError& e) {
      EXPECT_EQ(e.kind(), BatchPlanError::Kind::malformed);
      EXPECT_EQ(e.message(),
                std::string("Der Plan „/share/plan.json“ ist beschädigt oder kein Plan von "
                            "tonal.dock: ") +
                    c.messagePart);
    }
  }
  for (const char* text : {"", "{", "[1]", "null"}) {
    EXPECT_THROW(decodeBatchPlan(text, "p"), BatchPlanError) << text;
  }
}

TEST(BatchPlan, ANewerLayoutAsksForANewerProgram) {
  auto json = nlohmann::json::parse(encodeBatchPlan(samplePlan()));
  json["version"] = kBatchPlanFormatVersion + 1;
  json["jobs"] = "whatever a later layout keeps here";
  try {
    decodeBatchPlan(json.dump(), "p.json");
    ADD_FAILURE() << "accepted";
  } catch (const BatchPlanError& e) {
    EXPECT_EQ(e.kind(), BatchPlanError::Kind::newerFormat);
    EXPECT_EQ(e.message(),
              "Der Plan „p.json“ hat das Format 2; dieses Programm kennt nur Format 1. Bitte den "
              "Plan mit dieser Version neu erstellen oder eine neuere Version von tonal-dock-cli "
              "verwenden.");
  }
}

// A Latin-1 name from an old share: written with a replacement character, every node would
// look for a file that does not exist.
TEST(BatchPlan, NamesThatAreNotUtf8AreRefusedInsteadOfMangled) {
  BatchPlan plan = samplePlan();
  plan.jobs.front().source = plan.jobs.front().source.parent_path() / "Caf\xe9.mov";
  try {
    encodeBatchPlan(plan);
    FAIL() << "encoded a name that JSON cannot carry";
  } catch (const BatchPlanError& e) {
    EXPECT_EQ(e.kind(), BatchPlanError::Kind::pathNotText);
    EXPECT_NE(e.message().find("kein UTF-8-Text"), std::string::npos) << e.message();
  }
}

TEST(BatchPlan, ResultsFolderBesideThePlan) {
  EXPECT_EQ(resultsFolder("/x/batch.json"), std::filesystem::path("/x/batch.results"));
  EXPECT_EQ(resultsFolder("/x/batch"), std::filesystem::path("/x/batch.results"));
}

// Three jobs over two shards: job 0 (5 s) in shard 0, jobs 1 and 2 (4 s and 1 s) in shard 1.
BatchPlan threeJobPlan() {
  BatchPlan plan = samplePlan();
  plan.jobs.push_back(plan.jobs[1]);
  plan.jobs[0].duration = 5;
  plan.jobs[1].duration = 4;
  plan.jobs[2].duration = 1;
  plan.jobs[2].source = "/share/day1/D004.mov";
  return plan;
}

TEST(ShardResults, MergeIntoOneSummaryAndNameWhatIsMissing) {
  const BatchPlan plan = threeJobPlan();
  ShardResult first{plan.id, {0, 2}, true, false, 100, 160, {}};
  first.jobs = {{0, JobState::finished(), 1000, 250}};
  ShardResult second{plan.id, {1, 2}, true, false, 110, 150, {}};
  second.jobs = {{1, JobState::finished(), 3000, 500}, {2, JobState::failed("Kaputt."), 0, 0}};
  // Round trip through the file form on the way.
  first = *decodeShardResult(encodeShardResult(first));
  second = *decodeShardResult(encodeShardResult(second));

  auto merged = mergeShardResults(plan, 2, {first, second});
  EXPECT_EQ(merged.summary.finished, 2);
  EXPECT_EQ(merged.summary.failed, 1);
  EXPECT_EQ(merged.summary.skipped, 1);  // the plan's own skip
  EXPECT_EQ(merged.summary.inputBytes, 4000);
  EXPECT_EQ(merged.summary.outputBytes, 750);
  EXPECT_DOUBLE_EQ(merged.summary.elapsed, 60);
  EXPECT_EQ(merged.summary.failures,
            (std::vector<BatchFailure>{{"/share/day1/D004.mov", "Kaputt."}}));
  EXPECT_TRUE(merged.unreported.empty());
  EXPECT_TRUE(merged.notRendered.empty());

  // Without the second shard, or with a result of another plan or split in its place.
  ShardResult stranger = second;
  stranger.planId = Uuid::random();
  ShardResult otherSplit = second;
  otherSplit.shard = {1, 3};
  for (const auto& results : {std::vector<ShardResult>{first},
                              std::vector<ShardResult>{first, stranger},
                              std::vector<ShardResult>{first, otherSplit}}) {
    merged = mergeShardResults(plan, 2, results);
    EXPECT_EQ(merged.unreported, std::vector<int>{1});
    EXPECT_EQ(merged.notRendered, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(merged.summary.finished, 1);
    EXPECT_EQ(merged.summary.failed, 0);
  }

  // A shard that died after its first clip: its result says so.
  second.complete = false;
  second.jobs[1].state = JobState::waiting();
  merged = mergeShardResults(plan, 2, {first, second});
  EXPECT_EQ(merged.unfinished, std::vector<int>{1});
  EXPECT_EQ(merged.notRendered, std::vector<std::size_t>{2});

  // An entry for a job the split gives another shard does not count.
  first.jobs.push_back({2, JobState::finished(), 1, 1});
  merged = mergeShardResults(plan, 2, {first, second});
  EXPECT_EQ(merged.summary.finished, 2);
}

TEST(ShardResults, UnreadableResultsAreIgnored) {
  for (const char* text : {"", "{}", R"({"format":"tonal-dock-shard-result","version":2})",
                           R"({"format":"tonal-dock-shard-result","version":1,"plan":"x"})"}) {
    EXPECT_FALSE(decodeShardResult(text)) << text;
  }
}

}  // namespace
}  // namespace tonaldock
