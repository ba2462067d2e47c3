// What the command line is handed from outside and must not trust: files that are not what they
// claim to be (a device, a FIFO, a 100 GB sparse file, a folder, JSON nested 70,000 deep) as a
// plan, as a plan's LUT and as a shard's result; values outside what a render accepts, from
// options, presets and plans. Each command must answer with a German message and its exit
// status, within a fixed memory budget and without waiting on a writer that never comes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "tests/support/limited_cli.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::cliPath;
using testing::CommandResult;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

// Address space of the command: far more than any of these files needs when read with care,
// far less than reading /dev/zero or a 100 GB file into memory.
CommandResult cliLimited(const std::vector<std::string>& args) {
  return testing::cliLimited(args, "1500000");
}

constexpr const char* kWarmLUT =
    "TITLE \"Warm\"\nLUT_3D_SIZE 2\n"
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// Where a value nested 70,000 deep goes into a file that is otherwise what it claims to be.
constexpr const char* kDeep = "\"@@DEEP@@\"";

struct Hostile {
  std::string name;
  // Puts the hostile thing at `at`; `shape` is the JSON text of a genuine file of that kind
  // with kDeep where a deep value may go (empty for files that are not JSON).
  std::function<fs::path(const fs::path& at, const std::string& shape)> make;
};

const std::vector<Hostile>& hostileFiles() {
  static const std::vector<Hostile> all = {
      {"/dev/zero",
       [](const fs::path& at, const std::string&) {
         fs::create_symlink("/dev/zero", at);
         return at;
       }},
      {"FIFO",
       [](const fs::path& at, const std::string&) {
         EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0);
         return at;
       }},
      {"100 GB sparse",
       [](const fs::path& at, const std::string&) {
         writeFile(at, "");
         fs::resize_file(at, std::uintmax_t{100} << 30);
         return at;
       }},
      {"folder",
       [](const fs::path& at, const std::string&) {
         fs::create_directories(at);
         return at;
       }},
      {"nested 70000 deep",
       [](const fs::path& at, const std::string& shape) {
         const std::string deep = std::string(70000, '[') + std::string(70000, ']');
         std::string text = shape.empty() ? deep : shape;
         if (const auto where = text.find(kDeep); where != std::string::npos) {
           text.replace(where, std::string_view(kDeep).size(), deep);
         }
         writeFile(at, text);
         return at;
       }},
  };
  return all;
}

// A one-clip plan with a LUT, planned once; each case works on copies of it.
class UntrustedInputsCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new TempDir;
    fs::create_directories(media_->path() / "clips");
    // Sound that is not AAC, so that the audio bit rate is used.
    testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=0.4", "-f",
                     "lavfi", "-i", "sine=duration=0.4", "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest",
                     (media_->path() / "clips" / "a.mov").string()});
    writeFile(media_->path() / "warm.cube", kWarmLUT);
    const auto made = testing::run({cliPath().string(), "plan",
                                    (media_->path() / "clips").string(), "--dest",
                                    (media_->path() / "out").string(), "--lut",
                                    (media_->path() / "warm.cube").string(), "--out",
                                    (media_->path() / "plan.json").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    plan_ = new nlohmann::json(nlohmann::json::parse(readFile(media_->path() / "plan.json")));
  }
  static void TearDownTestSuite() {
    delete plan_;
    delete media_;
  }

  // The suite's plan, written into this test's folder with `change` applied.
  fs::path writePlan(const std::function<void(nlohmann::json&)>& change = {}) const {
    nlohmann::json plan = *plan_;
    plan["destination"] = (dir.path() / "out").string();
    for (auto& job : plan["jobs"]) {
      job["destination"] = (dir.path() / "out" / fs::path(job["destination"].get<std::string>())
                                                     .filename())
                               .string();
    }
    if (change) change(plan);
    const fs::path file = dir / "plan.json";
    writeFile(file, plan.dump(2));
    return file;
  }

  TempDir dir;

 private:
  static inline TempDir* media_ = nullptr;
  static inline nlohmann::json* plan_ = nullptr;
};

// The command ended on its own (not killed by the time limit or a failed allocation) with
// `status` and a German message naming the file.
void expectRefused(const CommandResult& result, int status, const std::string& mentions) {
  EXPECT_EQ(result.exitStatus, status) << result.err;
  EXPECT_NE(result.err.find(mentions), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("std::"), std::string::npos) << result.err;
}

TEST_F(UntrustedInputsCliTest, AsThePlan) {
  for (const auto& hostile : hostileFiles()) {
    SCOPED_TRACE(hostile.name);
    TempDir here;
    // Deep where a walk over the parsed value recursed: inside a job's settings.
    std::string shape;
    writePlan([&](nlohmann::json& json) {
      json["jobs"][0]["filterSettings"]["levels"] = "@@DEEP@@";
      shape = json.dump();
    });
    const fs::path plan = hostile.make(here / "plan.json", shape);
    expectRefused(cliLimited({"run-plan", plan.string(), "--shard", "0/1", "--dest-root", dir.path().string()}), 2, "Plan");
    expectRefused(cliLimited({"summarize", plan.string()}), 2, "Plan");
  }
}

TEST_F(UntrustedInputsCliTest, AsThePlansLUT) {
  for (const auto& hostile : hostileFiles()) {
    SCOPED_TRACE(hostile.name);
    TempDir here;
    const fs::path lut = hostile.make(here / "look.cube", {});
    const fs::path plan = writePlan([&](nlohmann::json& json) {
      for (auto& job : json["jobs"]) job["lut"]["path"] = lut.string();
    });
    expectRefused(cliLimited({"run-plan", plan.string(), "--shard", "0/1", "--dest-root", dir.path().string()}), 1, "LUT");
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing may be rendered";
    // The same file given to the commands that read a LUT themselves.
    const auto checked = cliLimited({"lut", lut.string()});
    EXPECT_GT(checked.exitStatus, 0);
    EXPECT_LT(checked.exitStatus, 128) << checked.err;
    expectRefused(cliLimited({"render", (here / "nothing").string(), "--dest",
                              (here / "out").string(), "--lut", lut.string()}),
                  1, "");
  }
}

TEST_F(UntrustedInputsCliTest, AsAShardResult) {
  for (const auto& hostile : hostileFiles()) {
    SCOPED_TRACE(hostile.name);
    fs::remove_all(dir / "plan.results");
    const fs::path plan = writePlan();
    fs::create_directories(dir / "plan.results");
    hostile.make(dir / "plan.results" / "shard-0-of-1.json",
                 R"({"format": "tonal-dock-shard-result", "version": 1, "jobs": )" +
                     std::string(kDeep) + "}");
    // Nothing usable reported: the shard counts as not rendered.
    const auto summary = cliLimited({"summarize", plan.string()});
    EXPECT_EQ(summary.exitStatus, 1) << summary.err;
    // The shard itself renders; the leftover only keeps it from trusting an earlier attempt.
    const auto rendered = cliLimited({"run-plan", plan.string(), "--shard", "0/1", "--dest-root", dir.path().string()});
    EXPECT_LT(rendered.exitStatus, 128) << rendered.err;
  }
}

TEST_F(UntrustedInputsCliTest, PresetFileNestedTooDeep) {
  writeFile(dir / "presets.json", R"([{"name": "x", "outputSettings": {"codec": )" +
                                      std::string(70000, '[') + std::string(70000, ']') + "}}]");
  expectRefused(cliLimited({"render", (dir / "nothing").string(), "--dest",
                            (dir / "out").string(), "--preset-file",
                            (dir / "presets.json").string(), "--preset", "x"}),
                2, "keine lesbaren Presets");
}

TEST_F(UntrustedInputsCliTest, ValuesOutsideTheirRangeFromOptions) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::string video = "muss zwischen 100000 und 500000000 Bit/s liegen (angegeben: ";
  const std::string audio = "muss zwischen 32000 und 512000 Bit/s liegen (angegeben: ";
  const std::string rate =
      "muss 0 (wie die Quelle) oder zwischen 1 und 240 Bildern/s liegen (angegeben: ";
  const std::vector<Case> cases = {
      {{"--bitrate", "1"}, "--bitrate " + video + "1)."},
      {{"--bitrate", "100"}, "--bitrate " + video + "100)."},
      {{"--bitrate", "9223372036854775807"}, "--bitrate " + video + "9223372036854775807)."},
      {{"--bitrate", "-5000000"}, "--bitrate " + video + "-5000000)."},
      {{"--audio-bitrate", "8"}, "--audio-bitrate " + audio + "8)."},
      {{"--audio-bitrate", "10000000"}, "--audio-bitrate " + audio + "10000000)."},
      {{"--max-frame-rate", "241"}, "--max-frame-rate " + rate + "241)."},
      {{"--max-frame-rate", "-25"}, "--max-frame-rate " + rate + "-25)."},
  };
  // The options are refused before anything is looked at.
  const fs::path clip = dir / "a.mov";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    std::vector<std::string> render{"render", (dir / "clips").string(), "--dest",
                                    (dir / "out").string()};
    std::vector<std::string> transcode{"transcode", clip.string(), (dir / "x.mp4").string()};
    for (auto* args : {&render, &transcode}) {
      args->insert(args->end(), c.options.begin(), c.options.end());
      expectRefused(cliLimited(*args), 2, c.message);
    }
  }
}

TEST_F(UntrustedInputsCliTest, ValuesOutsideTheirRangeFromPresetsAndPlans) {
  struct Case {
    std::string name;
    const char* group;
    const char* key;
    nlohmann::json value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"strength 1e30", "filterSettings", "lutStrength", 1e30,
       "Die LUT-Stärke muss zwischen 0 und 1 liegen (angegeben: 1e+30)."},
      {"negative strength", "filterSettings", "lutStrength", -0.5,
       "Die LUT-Stärke muss zwischen 0 und 1 liegen (angegeben: -0.5)."},
      {"negative bit rate", "outputSettings", "bitrate", -1,
       "Die Video-Bitrate muss zwischen 100000 und 500000000 Bit/s liegen (angegeben: -1)."},
      {"audio bit rate 1", "outputSettings", "audioBitrate", 1,
       "Die Audio-Bitrate muss zwischen 32000 und 512000 Bit/s liegen (angegeben: 1)."},
      {"frame-rate limit 1000", "outputSettings", "maxFrameRate", 1000,
       "Die höchste Bildrate muss 0 (wie die Quelle) oder zwischen 1 und 240 Bildern/s liegen "
       "(angegeben: 1000)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path plan =
        writePlan([&](nlohmann::json& json) { json["jobs"][0][c.group][c.key] = c.value; });
    expectRefused(cliLimited({"run-plan", plan.string(), "--shard", "0/1", "--dest-root", dir.path().string()}), 2, c.message);
    EXPECT_FALSE(fs::exists(dir / "out"));

    nlohmann::json preset = {{"id", "5C1B5B4E-3E55-4E8C-9B3A-2B1F6C1D2E3F"},
                             {"name", "Kunde"},
                             {c.group, {{c.key, c.value}}}};
    writeFile(dir / "presets.json", nlohmann::json::array({preset}).dump());
    expectRefused(cliLimited({"render", (dir / "nothing").string(), "--dest",
                              (dir / "out").string(), "--preset-file",
                              (dir / "presets.json").string(), "--preset", "Kunde"}),
                  1, c.message);
  }
}

// ProRes and DNxHR set their own rate and write PCM: a plan that names one of them with rates
// no encoder would take still renders, the rates unused.
TEST_F(UntrustedInputsCliTest, StoredRatesOfProxyCodecsAreIgnored) {
  std::string destination;
  const fs::path plan = writePlan([&](nlohmann::json& json) {
    json["jobs"] = nlohmann::json::array({json["jobs"][0]});
    auto& output = json["jobs"][0]["outputSettings"];
    output["codec"] = "prores-lt";
    output["container"] = "mov";
    output["preserveTimecode"] = true;
    output["bitrate"] = -1;
    output["audioBitrate"] = 1;
    destination = json["jobs"][0]["destination"].get<std::string>();
  });
  const auto result = cliLimited(
      {"run-plan", plan.string(), "--shard", "0/1", "--dest-root", dir.path().string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(testing::ffprobe({"-select_streams", "v", "-show_entries",
                              "stream=codec_tag_string", "-of", "csv=p=0", destination}),
            "apcs\n");
}

// An editing proxy relinks only at the source's own rate: a limit for it is a mistake to
// name, not a setting to drop silently.
TEST_F(UntrustedInputsCliTest, FrameRateLimitIsRefusedForEditingProxies) {
  const fs::path clip = dir / "a.mov";
  expectRefused(cliLimited({"render", (dir / "clips").string(), "--dest", (dir / "out").string(),
                            "--purpose", "editingProxy", "--max-frame-rate", "25"}),
                2, "--max-frame-rate gilt nur für Kunden-Vorschauen");
  expectRefused(cliLimited({"transcode", clip.string(), (dir / "x.mov").string(), "--timecode",
                            "--max-frame-rate", "25"}),
                2, "ein Schnitt-Proxy behält die Bildrate der Quelle");
}

// The ends of the ranges are real settings: the encoders take them.
TEST_F(UntrustedInputsCliTest, EndsOfTheRangesRender) {
  const fs::path plan = writePlan();
  const fs::path clip = nlohmann::json::parse(readFile(plan))["jobs"][0]["source"];
  const std::vector<std::vector<std::string>> ends = {
      {"--bitrate", "100000", "--audio-bitrate", "32000"},
      {"--bitrate", "500000000", "--audio-bitrate", "512000"},
  };
  for (const auto& options : ends) {
    SCOPED_TRACE(options[1]);
    std::vector<std::string> args{cliPath().string(), "transcode", clip.string(),
                                  (dir / ("x" + options[1] + ".mp4")).string()};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = testing::run(args);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
  }
}

}  // namespace
}  // namespace tonaldock
