#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::cliPath;
using testing::CommandResult;
using testing::ffmpeg;
using testing::ffprobe;
using testing::hasTemporaryOutputs;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

constexpr const char* kWarmLUT =
    "TITLE \"Warm\"\nLUT_3D_SIZE 2\n"
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

void makeClip(const fs::path& file, double seconds, bool sound,
              const std::string& size = "160x90") {
  std::vector<std::string> args{"-f", "lavfi", "-i",
                                "testsrc2=size=" + size + ":rate=25:duration=" +
                                    std::to_string(seconds)};
  if (sound) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=duration=" + std::to_string(seconds),
                             "-c:a", "aac", "-shortest"});
  }
  args.insert(args.end(),
              {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file.string()});
  ffmpeg(args);
}

// One folder of short clips of different lengths, one in a sub-folder, made once.
class PlanCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new TempDir;
    const fs::path clips = media_->path() / "clips";
    fs::create_directories(clips / "day2");
    makeClip(clips / "a.mov", 1, true);
    makeClip(clips / "b.mov", 0.5, false);
    makeClip(clips / "c.mp4", 0.8, true);
    makeClip(clips / "d.mov", 0.6, false);
    makeClip(clips / "day2" / "e.mov", 0.7, true);
    writeFile(media_->path() / "warm.cube", kWarmLUT);
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }

  static fs::path clips() { return media_->path() / "clips"; }
  static fs::path lut() { return media_->path() / "warm.cube"; }

  static CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), cliPath().string());
    return testing::run(args);
  }

  // Plans the suite's folder into `dest` with the options every test uses.
  CommandResult plan(const fs::path& dest, std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"plan", clips().string(), "--dest", dest.string(),
                                  "--lut",  lut().string(), "--mirror", "--out",
                                  planFile().string()};
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }

  // run-plan on the suite's plan, with the test's folder as the machine's destination root.
  CommandResult runPlan(std::vector<std::string> more) const {
    std::vector<std::string> args{"run-plan", planFile().string(), "--dest-root", root()};
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }

  std::string root() const { return dir.path().string(); }
  fs::path planFile() const { return dir / "batch.json"; }
  fs::path results() const { return dir / "batch.results"; }

  static std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::recursive_directory_iterator(folder, error)) {
      if (e.is_regular_file()) names.push_back(e.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static int frameCount(const fs::path& file) {
    return std::stoi(ffprobe({"-select_streams", "v:0", "-count_packets", "-show_entries",
                              "stream=nb_read_packets", "-of", "csv=p=0", file.string()}));
  }

  static nlohmann::json planJSON(const fs::path& file) {
    return nlohmann::json::parse(readFile(file));
  }

  TempDir dir;

 private:
  static inline TempDir* media_ = nullptr;
};

TEST_F(PlanCliTest, ThreeShardsInParallelGiveWhatOneRenderGives) {
  const fs::path rendered = dir / "rendered";
  auto result = cli({"render", clips().string(), "--dest", rendered.string(), "--lut",
                     lut().string(), "--mirror", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto renderSummary = nlohmann::json::parse(result.out);

  const fs::path sharded = dir / "sharded";
  result = plan(sharded);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("Plan geschrieben: " + planFile().string() +
                                     "\n5 Clips · Laufzeit "))
      << result.out;
  EXPECT_NE(result.out.find(" · Ausgabe ca. "), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(sharded)) << "planning writes nothing but the plan";

  {
    std::vector<std::unique_ptr<testing::StartedProcess>> shards;
    for (int i = 0; i < 3; ++i) {
      shards.push_back(std::make_unique<testing::StartedProcess>(std::vector<std::string>{
          cliPath().string(), "run-plan", planFile().string(), "--dest-root", root(), "--shard",
          std::to_string(i) + "/3", "--json"}));
    }
    for (int i = 0; i < 3; ++i) {
      const auto shard = shards[static_cast<std::size_t>(i)]->wait();
      EXPECT_EQ(shard.exitStatus, 0) << shard.err;
      EXPECT_EQ(nlohmann::json::parse(shard.out)["shard"], i) << shard.out;
      EXPECT_TRUE(fs::exists(results() / ("shard-" + std::to_string(i) + "-of-3.json")));
    }
  }

  const auto names = filesIn(rendered);
  ASSERT_EQ(names, (std::vector<std::string>{"a_preview.mp4", "b_preview.mp4", "c_preview.mp4",
                                             "d_preview.mp4", "day2/e_preview.mp4"}));
  EXPECT_EQ(filesIn(sharded), names);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(frameCount(sharded / name), frameCount(rendered / name));
    const auto a = static_cast<double>(fs::file_size(rendered / name));
    const auto b = static_cast<double>(fs::file_size(sharded / name));
    EXPECT_NEAR(b / a, 1, 0.05);
  }

  result = cli({"summarize", planFile().string(), "--json"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  const auto summary = nlohmann::json::parse(result.out);
  EXPECT_EQ(summary["finished"], 5);
  EXPECT_EQ(summary["failed"], 0);
  EXPECT_EQ(summary["skipped"], 0);
  EXPECT_EQ(summary["inputBytes"], renderSummary["inputBytes"]);
  EXPECT_EQ(summary["shards"], 3);
  EXPECT_EQ(summary["unreportedShards"], nlohmann::json::array());

  result = cli({"summarize", planFile().string()});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("Fertig: 5 fertig, 0 übersprungen, 0 Fehler\nVerarbeitet "))
      << result.out;
}

TEST_F(PlanCliTest, ExistingOutputsAreDecidedInThePlanNeverPerShard) {
  const fs::path dest = dir / "out";
  fs::create_directories(dest);
  writeFile(dest / "a_preview.mp4", "alt");

  auto result = plan(dest);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("1 von 5 Dateien liegt im Zielordner bereits vor:\n  " +
                            (dest / "a_preview.mp4").string() + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(planFile()));

  result = plan(dest, {"--existing", "number"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto json = planJSON(planFile());
  EXPECT_EQ(json["jobs"][0]["destination"], (dest / "a_preview_2.mp4").string());
  EXPECT_EQ(json["jobs"][1]["destination"], (dest / "b_preview.mp4").string());
  EXPECT_EQ(json["options"]["existing"], "number");

  // A file that turns up after planning changes no name, and it stays: that one clip fails.
  writeFile(dest / "b_preview.mp4", "später");
  int failedShards = 0;
  std::string reports;
  for (const char* shard : {"0/2", "1/2"}) {
    result = runPlan({"--shard", shard});
    EXPECT_NE(result.exitStatus, 2) << result.err;
    failedShards += result.exitStatus == 1 ? 1 : 0;
    reports += result.out;
  }
  EXPECT_EQ(failedShards, 1);
  EXPECT_NE(reports.find("b.mov: Ziel konnte nicht geschrieben werden: Während des Renderns ist "
                         "dort die Datei b_preview.mp4 entstanden; sie wird nicht überschrieben."),
            std::string::npos)
      << reports;
  EXPECT_EQ(readFile(dest / "a_preview.mp4"), "alt");
  EXPECT_EQ(filesIn(dest), (std::vector<std::string>{"a_preview.mp4", "a_preview_2.mp4",
                                                     "b_preview.mp4", "c_preview.mp4",
                                                     "d_preview.mp4", "day2/e_preview.mp4"}));
  EXPECT_EQ(readFile(dest / "b_preview.mp4"), "später");

  // Skipping is decided in the plan too, and summarize counts those clips as skipped.
  result = plan(dest, {"--existing", "skip"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find("0 Clips · "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("5 vorhandene Ausgaben werden übersprungen."), std::string::npos);
  // Nothing to render: nothing is missing, whether or not a shard has run.
  for (const bool shardRan : {false, true}) {
    if (shardRan) {
      result = runPlan({"--shard", "0/2"});
      EXPECT_EQ(result.exitStatus, 0) << result.err;
    }
    result = cli({"summarize", planFile().string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "Nichts zu tun: 0 fertig, 5 übersprungen, 0 Fehler\n");
  }
}

TEST_F(PlanCliTest, CancelledOrKilledShardsCompleteWhenStartedAgain) {
  // One short clip that finishes first and one long enough to be caught mid-render.
  const fs::path src = dir / "src";
  fs::create_directories(src);
  makeClip(src / "a_short.mov", 0.5, false);
  makeClip(src / "b_long.mov", 6, false, "320x180");
  const fs::path dest = dir / "out";
  auto result = cli({"plan", src.string(), "--dest", dest.string(), "--jobs", "1", "--out",
                     planFile().string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // Starts the shard and signals it once the long clip is being written.
  const auto interrupted = [&](int signalNumber) {
    testing::StartedProcess shard(
        {cliPath().string(), "run-plan", planFile().string(), "--dest-root", root(), "--shard",
         "0/1", "--json"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(fs::exists(dest / "a_short_preview.mp4") && hasTemporaryOutputs(dest)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(hasTemporaryOutputs(dest)) << "the long render never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shard.signal(signalNumber);
    return shard.wait();
  };

  // A scheduler cancels with SIGTERM: a clean stop that says what it did.
  result = interrupted(SIGTERM);
  EXPECT_EQ(result.exitStatus, 130) << result.err;
  EXPECT_FALSE(hasTemporaryOutputs(dest));
  const auto cancelled = nlohmann::json::parse(result.out);
  EXPECT_EQ(cancelled["wasCancelled"], true);
  EXPECT_EQ(cancelled["finished"], 1);
  EXPECT_EQ(cancelled["skipped"], 1);
  EXPECT_EQ(cancelled["cancelled"], 1);
  result = cli({"summarize", planFile().string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(result.out.starts_with("Abgebrochen: 1 fertig, 1 übersprungen, 0 Fehler\n"))
      << result.out;
  EXPECT_NE(result.out.find("Nicht gerendert: 1 von 2 Clips\n"), std::string::npos)
      << result.out;
  const auto firstOutput = fs::last_write_time(dest / "a_short_preview.mp4");

  // A node that dies leaves its temporary file and an unfinished result behind.
  result = interrupted(SIGKILL);
  EXPECT_EQ(result.exitStatus, 128 + SIGKILL);
  ASSERT_TRUE(hasTemporaryOutputs(dest)) << "a killed process cannot clean up";
  result = cli({"summarize", planFile().string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.out.find("Nicht zu Ende gelaufen: Shard 0/1\n"), std::string::npos)
      << result.out;

  result = runPlan({"--shard", "0/1", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(nlohmann::json::parse(result.out)["finished"], 2);
  EXPECT_FALSE(hasTemporaryOutputs(dest));
  EXPECT_EQ(filesIn(dest), (std::vector<std::string>{"a_short_preview.mp4", "b_long_preview.mp4"}));
  EXPECT_EQ(fs::last_write_time(dest / "a_short_preview.mp4"), firstOutput)
      << "the finished clip was rendered again";
  EXPECT_EQ(frameCount(dest / "b_long_preview.mp4"), 150);

  result = cli({"summarize", planFile().string()});
  EXPECT_EQ(result.exitStatus, 0) << result.out;
}

TEST_F(PlanCliTest, AChangedLUTIsRefusedBeforeAnythingRenders) {
  const fs::path luts = dir / "luts";
  fs::create_directories(luts);
  writeFile(luts / "warm.cube", kWarmLUT);
  const fs::path dest = dir / "out";
  auto result = cli({"plan", (clips() / "a.mov").string(), "--dest", dest.string(), "--lut",
                     (luts / "warm.cube").string(), "--out", planFile().string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // The same look with one more comment line is other content all the same.
  writeFile(luts / "warm.cube", std::string("# neu\n") + kWarmLUT);
  result = runPlan({"--shard", "0/1"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "Die LUT „" + (luts / "warm.cube").string() +
                            "“ hat sich seit dem Plan geändert (anderer Inhalt). Nichts wurde "
                            "gerendert; bitte den Plan neu erstellen.\n");
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_FALSE(fs::exists(results()));

  fs::remove(luts / "warm.cube");
  result = runPlan({"--shard", "0/1"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("kann nicht gelesen werden. Datei oder Ordner nicht gefunden. "
                            "Nichts wurde gerendert."),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(dest));
}

// The watermark is named absolutely and by content, as the LUT: a node whose working folder
// differs finds it, and one that finds another picture under its name renders nothing.
TEST_F(PlanCliTest, AChangedWatermarkIsRefusedBeforeAnythingRenders) {
  const fs::path mark = dir / "mark.png";
  ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=64x32", "-frames:v", "1", mark.string()});
  const fs::path dest = dir / "out";
  auto result = cli({"plan", (clips() / "a.mov").string(), "--dest", dest.string(), "--watermark",
                     fs::relative(mark).string(), "--out", planFile().string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto job = planJSON(planFile())["jobs"][0];
  EXPECT_EQ(job["filterSettings"]["watermark"]["content"], mark.string());
  EXPECT_EQ(job["watermarkSha256"].get<std::string>().size(), 64u);

  ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x32", "-frames:v", "1", mark.string()});
  result = runPlan({"--shard", "0/1"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "Das Wasserzeichen „" + mark.string() +
                            "“ hat sich seit dem Plan geändert (anderer Inhalt). Nichts wurde "
                            "gerendert; bitte den Plan neu erstellen.\n");
  EXPECT_FALSE(fs::exists(dest));

  // Grown past what a plan reads whole: refused by its size, in sentences that read as one.
  fs::resize_file(mark, std::uintmax_t{2} << 30);
  result = runPlan({"--shard", "0/1"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "Das Wasserzeichen „" + mark.string() +
                            "“ lässt sich nicht lesen: Die Datei ist mit 2048 MB zu groß; erlaubt "
                            "sind höchstens 128 MB. Nichts wurde gerendert.\n");
  EXPECT_FALSE(fs::exists(dest));
}

// The colour after the LUT travels in the plan only when it is not the default, so plans from
// before read the same.
TEST_F(PlanCliTest, ColourAfterTheLUTIsStoredOnlyWhenChosen) {
  const fs::path dest = dir / "out";
  for (const char* choice : {"", "source"}) {
    std::vector<std::string> args{"plan", (clips() / "a.mov").string(), "--dest", dest.string(),
                                  "--out", planFile().string(), "--existing", "replace"};
    if (*choice) args.insert(args.end(), {"--colour-after-lut", choice});
    const auto result = cli(args);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto settings = planJSON(planFile())["jobs"][0]["filterSettings"];
    if (*choice) {
      EXPECT_EQ(settings["colourAfterLUT"], choice);
    } else {
      EXPECT_FALSE(settings.contains("colourAfterLUT"));
    }
  }
}

TEST_F(PlanCliTest, PathMapFindsTheShareMountedElsewhere) {
  // The planning machine sees the share at /…/here, the rendering one at /…/there.
  const fs::path here = dir / "here";
  fs::create_directories(here / "clips");
  fs::copy_file(clips() / "b.mov", here / "clips" / "b.mov");
  writeFile(here / "warm.cube", kWarmLUT);
  ffmpeg({"-f", "lavfi", "-i", "color=c=white@0.5:s=64x32,format=rgba", "-frames:v",
          "1", (here / "mark.png").string()});
  auto result = cli({"plan", (here / "clips").string(), "--dest", (here / "out").string(),
                     "--lut", (here / "warm.cube").string(), "--watermark",
                     (here / "mark.png").string(), "--out", planFile().string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const fs::path there = dir / "there";
  fs::rename(here, there);

  result = runPlan({"--shard", "0/1"});
  EXPECT_EQ(result.exitStatus, 1) << "without the map the LUT is not there";
  const std::string map = here.string() + "=" + there.string();
  // The watermark is looked for on the share as well, and nothing renders without it.
  fs::rename(there / "mark.png", dir / "mark.png");
  result = runPlan({"--shard", "0/1", "--path-map", map});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find((there / "mark.png").string()), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Nichts wurde gerendert."), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(there / "out"));
  fs::rename(dir / "mark.png", there / "mark.png");
  result = runPlan({"--shard", "0/1", "--path-map", map, "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(filesIn(there / "out"), std::vector<std::string>{"b_preview.mp4"});
  // The results keep the plan's own paths; summarize looks for the outputs through the map.
  result = cli({"summarize", planFile().string(), "--json", "--path-map", map});
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_EQ(nlohmann::json::parse(result.out)["finished"], 1);
}

TEST_F(PlanCliTest, AMissingShardMakesSummarizeFailAndNameIt) {
  auto result = plan(dir / "out");
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  result = cli({"summarize", planFile().string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "Noch kein Shard hat ein Ergebnis gemeldet (5 Clips im Plan).\n");

  result = runPlan({"--shard", "1/3"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  result = cli({"summarize", planFile().string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.out.find("Ohne Ergebnis: Shard 0/3 ("), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Ohne Ergebnis: Shard 2/3 ("), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Nicht gerendert: "), std::string::npos) << result.out;

  result = cli({"summarize", planFile().string(), "--json"});
  EXPECT_EQ(result.exitStatus, 1);
  const auto summary = nlohmann::json::parse(result.out);
  EXPECT_EQ(summary["unreportedShards"], nlohmann::json::array({0, 2}));
  EXPECT_EQ(summary["notRendered"].size() + summary["finished"].get<std::size_t>(), 5u);

  // Results of two different splits are not mixed up.
  result = runPlan({"--shard", "0/2"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  result = cli({"summarize", planFile().string()});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("verschiedenen Aufteilungen (2, 3 Shards)"), std::string::npos)
      << result.err;
  result = cli({"summarize", planFile().string(), "--shards", "2", "--json"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(nlohmann::json::parse(result.out)["unreportedShards"], nlohmann::json::array({1}));
}

TEST_F(PlanCliTest, ShardFromTheSchedulersEnvironment) {
  // One clip is enough to see which shard a process takes.
  auto result = cli({"plan", (clips() / "b.mov").string(), "--dest", (dir / "out").string(),
                     "--out", planFile().string(), "--bitrate", "2000000", "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // The estimate is the window's: video and sound bit rates times the running time.
  const auto figures = nlohmann::json::parse(result.out);
  const double duration = planJSON(planFile())["jobs"][0]["duration"];
  EXPECT_NEAR(duration, 0.5, 0.05);
  EXPECT_EQ(figures["clips"], 1);
  EXPECT_EQ(figures["estimatedBytes"],
            static_cast<std::int64_t>(duration * (2'000'000 + 192'000) / 8));
  struct EnvCase {
    const char* label;
    std::vector<std::string> environment;
    std::vector<std::string> options;
    int exitStatus;
    const char* resultFile;  // written on success
  };
  const EnvCase cases[] = {
      {"Slurm array from 1",
       {"SLURM_ARRAY_TASK_ID=2", "SLURM_ARRAY_TASK_COUNT=3", "SLURM_ARRAY_TASK_MIN=1"},
       {},
       0,
       "shard-1-of-3.json"},
      {"Slurm array in steps",
       {"SLURM_ARRAY_TASK_ID=4", "SLURM_ARRAY_TASK_COUNT=2", "SLURM_ARRAY_TASK_MIN=0",
        "SLURM_ARRAY_TASK_STEP=4"},
       {},
       0,
       "shard-1-of-2.json"},
      {"Kubernetes indexed job", {"JOB_COMPLETION_INDEX=0"}, {"--shards", "4"}, 0,
       "shard-0-of-4.json"},
      {"index without count", {"JOB_COMPLETION_INDEX=0"}, {}, 2, nullptr},
      {"index past the count", {"JOB_COMPLETION_INDEX=4"}, {"--shards", "4"}, 2, nullptr},
      {"not a number", {"JOB_COMPLETION_INDEX=eins"}, {"--shards", "4"}, 2, nullptr},
      {"nothing set", {}, {}, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the variables of the case, whatever this test runs under.
    std::vector<std::string> argv{"/usr/bin/env",           "-u", "SLURM_ARRAY_TASK_ID",
                                  "-u", "SLURM_ARRAY_TASK_COUNT", "-u", "SLURM_ARRAY_TASK_MIN",
                                  "-u", "SLURM_ARRAY_TASK_STEP",  "-u", "JOB_COMPLETION_INDEX"};
    argv.insert(argv.end(), c.environment.begin(), c.environment.end());
    argv.insert(argv.end(), {cliPath().string(), "run-plan", planFile().string(), "--dest-root",
                             root(), "--shard", "env"});
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    result = testing::run(argv);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    if (c.resultFile) {
      EXPECT_TRUE(fs::exists(results() / c.resultFile));
    } else {
      EXPECT_NE(result.err.find("Aufruf: tonal-dock-cli run-plan"), std::string::npos);
    }
  }
}

TEST_F(PlanCliTest, TheSameShardTwiceAtOnceIsRefused) {
  auto result = plan(dir / "out");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  fs::create_directories(results());
  // What a first process holds while it renders.
  const int fd = ::open((results() / "shard-0-of-2.lock").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  result = runPlan({"--shard", "0/2"});
  ::close(fd);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("Dieser Shard läuft bereits in einem anderen Prozess"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_FALSE(fs::exists(results() / "shard-0-of-2.json"));
}

TEST_F(PlanCliTest, UnusablePlansGetAGermanReason) {
  writeFile(dir / "broken.json", "{\"format\": \"tonal-dock-plan\", \"version\": 1, ");
  writeFile(dir / "other.json", "[1, 2]");
  auto future = planJSON([&] {
    EXPECT_EQ(plan(dir / "out").exitStatus, 0);
    return planFile();
  }());
  future["version"] = 2;
  writeFile(dir / "future.json", future.dump());
  const std::vector<std::pair<std::string, std::string>> cases{
      {"missing.json", "Der Plan „" + (dir / "missing.json").string() +
                           "“ kann nicht gelesen werden. Datei oder Ordner nicht gefunden.\n"},
      {"broken.json", "Der Plan „" + (dir / "broken.json").string() +
                          "“ ist beschädigt oder kein Plan von tonal.dock: kein gültiges JSON.\n"},
      {"other.json", "Der Plan „" + (dir / "other.json").string() +
                         "“ ist beschädigt oder kein Plan von tonal.dock: kein JSON-Objekt.\n"},
      {"future.json", "Der Plan „" + (dir / "future.json").string() +
                          "“ hat das Format 2; dieses Programm kennt nur Format 1. Bitte den "
                          "Plan mit dieser Version neu erstellen oder eine neuere Version von "
                          "tonal-dock-cli verwenden.\n"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"run-plan", (dir / name).string(), "--dest-root", root(),
                                   "--shard", "0/1"},
          std::vector<std::string>{"summarize", (dir / name).string()}}) {
      const auto result = cli(command);
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.err, message);
      EXPECT_EQ(result.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(PlanCliTest, OptionErrorsGiveTheUsage) {
  const std::string p = planFile().string();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"plan", clips().string(), "--dest", (dir / "out").string()}, "plan"},
      {{"plan", clips().string(), "--out", p}, "plan"},
      {{"plan", clips().string(), "--dest", (dir / "out").string(), "--out", p, "--codec", "vp9"},
       "plan"},
      {{"plan", clips().string(), "--dest", (dir / "out").string(), "--out", p,
        "--colour-after-lut", "p3"},
       "plan"},
      {{"run-plan", p}, "run-plan"},
      {{"run-plan", p, "--dest-root", root(), "--shard", "3/3"}, "run-plan"},
      {{"run-plan", p, "--dest-root", root(), "--shard", "-1/3"}, "run-plan"},
      {{"run-plan", p, "--dest-root", root(), "--shard", "1"}, "run-plan"},
      {{"run-plan", p, "--dest-root", root(), "--shard", "0/0"}, "run-plan"},
      {{"run-plan", p, "--dest-root", root(), "--shard", "0/2", "--shards", "3"}, "run-plan"},
      {{"run-plan", p, "--dest-root", root(), "--shard", "0/2", "--path-map", "/a"}, "run-plan"},
      {{"run-plan", p, "--dest-root", root(), "--shard", "0/2", "--jobs", "0"}, "run-plan"},
      {{"run-plan", "--dest-root", root(), "--shard", "0/2"}, "run-plan"},
      {{"run-plan", p, "--shard", "0/2"}, "run-plan"},
      {{"run-plan", p, "--shard", "0/2", "--dest-root", ""}, "run-plan"},
      {{"summarize"}, "summarize"},
      {{"summarize", p, "--shards", "0"}, "summarize"},
  };
  for (const auto& [args, command] : cases) {
    const auto result = cli(args);
    EXPECT_EQ(result.exitStatus, 2) << ::testing::PrintToString(args) << result.err;
    EXPECT_NE(result.err.find("Aufruf: tonal-dock-cli " + command), std::string::npos)
        << ::testing::PrintToString(args) << result.err;
  }
  EXPECT_FALSE(fs::exists(planFile()));
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace tonaldock
