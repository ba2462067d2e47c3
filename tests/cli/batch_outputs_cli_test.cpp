// What a batch leaves in its destination when others write there too, when it is killed, when
// names are long or sources are cut short, and when the destination lies among the sources.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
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

void makeClip(const fs::path& file, double seconds, const std::string& size = "160x90",
              std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"-f", "lavfi", "-i",
                                "testsrc2=size=" + size + ":rate=25:duration=" +
                                    std::to_string(seconds),
                                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file.string());
  ffmpeg(args);
}

CommandResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), cliPath().string());
  return testing::run(args);
}

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) names.push_back(e.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

double duration(const fs::path& file) {
  return std::stod(ffprobe({"-show_entries", "format=duration", "-of", "csv=p=0", file.string()}));
}

bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::set<std::string> temporaryFiles(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".sb-") != std::string::npos) names.insert(name);
  }
  return names;
}

class BatchOutputsTest : public ::testing::Test {
 protected:
  // An empty folder <dir>/name, for one row of a table.
  fs::path emptyFolder(const std::string& name) const {
    fs::remove_all(dir / name);
    fs::create_directories(dir / name);
    return dir / name;
  }

  TempDir dir;
};

// Two runs into one destination at once: neither removes the other's temporary files, and a
// clip whose output the other run wrote first fails instead of replacing it.
TEST_F(BatchOutputsTest, ConcurrentRunsNeitherRemoveNorReplaceEachOthersFiles) {
  const fs::path src = dir / "src";
  fs::create_directories(src);
  for (const char* name : {"l1.mov", "l2.mov"}) makeClip(src / name, 4, "320x180");
  const fs::path dest = dir / "out";
  std::vector<std::string> args{cliPath().string(), "render", src.string(), "--dest",
                                dest.string(), "--jobs", "1", "--existing", "replace"};
  testing::StartedProcess first(args);
  ASSERT_TRUE(waitFor([&] { return fs::exists(dest) && hasTemporaryOutputs(dest); }));
  testing::StartedProcess second(args);
  const CommandResult results[] = {first.wait(), second.wait()};

  int failures = 0;
  for (const auto& result : results) {
    EXPECT_EQ(result.err.find("nicht gefunden"), std::string::npos) << result.err;
    for (std::size_t at = 0; (at = result.err.find("Fehler: ", at)) != std::string::npos; ++at) {
      ++failures;
      EXPECT_NE(result.err.find("entstanden; sie wird nicht überschrieben.", at),
                std::string::npos)
          << result.err;
    }
  }
  EXPECT_LE(failures, 2);
  EXPECT_EQ(filesIn(dest), (std::vector<std::string>{"l1_preview.mp4", "l2_preview.mp4"}));
  for (const auto& name : filesIn(dest)) EXPECT_NEAR(duration(dest / name), 4, 0.1) << name;
}

// Runs killed with SIGKILL cannot clean up; the next run removes what they left beside every
// destination, also beside outputs it skips.
TEST_F(BatchOutputsTest, LeftoversOfKilledRunsGoAlsoBesideSkippedOutputs) {
  const fs::path src = dir / "src";
  fs::create_directories(src);
  for (const char* name : {"l1.mov", "l2.mov"}) makeClip(src / name, 6, "320x180");
  const fs::path dest = dir / "out";
  ASSERT_EQ(cli({"render", src.string(), "--dest", dest.string()}).exitStatus, 0);
  for (int kill = 0; kill < 2; ++kill) {
    const auto before = temporaryFiles(dest);
    testing::StartedProcess run({cliPath().string(), "render", src.string(), "--dest",
                                 dest.string(), "--jobs", "2", "--existing", "replace"});
    // Both clips are being written.
    ASSERT_TRUE(waitFor([&] {
      std::set<std::string> fresh;
      std::ranges::set_difference(temporaryFiles(dest), before,
                                  std::inserter(fresh, fresh.begin()));
      return fresh.size() >= 2;
    }));
    run.signal(SIGKILL);
    EXPECT_EQ(run.wait().exitStatus, 128 + SIGKILL);
  }
  ASSERT_GE(temporaryFiles(dest).size(), 2u) << "a killed run cannot clean up";

  const auto result = cli({"render", src.string(), "--dest", dest.string(), "--existing",
                           "skip", "--json"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(nlohmann::json::parse(result.out)["skipped"], 2);
  EXPECT_EQ(filesIn(dest), (std::vector<std::string>{"l1_preview.mp4", "l2_preview.mp4"}));
}

// The temporary file's name must fit wherever the output's name does.
TEST_F(BatchOutputsTest, LongNamesRenderWhenTheOutputsNameFits) {
  const std::string ae = "\xC3\xA4";
  std::string umlauts;
  for (int i = 0; i < 120; ++i) umlauts += ae;
  const struct {
    const char* label;
    std::string base;
    bool fits;  // base + "_preview.mp4" within 255 bytes
  } cases[] = {
      {"240 bytes", std::string(240, 'a'), true},
      {"the longest that fits", std::string(243, 'b'), true},
      {"120 umlauts", umlauts, true},
      {"one byte too long", std::string(244, 'c'), false},
  };
  makeClip(dir / "clip.mov", 0.4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path src = emptyFolder("src");
    const fs::path dest = emptyFolder("out");
    fs::copy_file(dir / "clip.mov", src / (c.base + ".mov"));
    const auto result = cli({"render", src.string(), "--dest", dest.string()});
    if (c.fits) {
      EXPECT_EQ(result.exitStatus, 0) << result.err;
      EXPECT_EQ(filesIn(dest), std::vector<std::string>{c.base + "_preview.mp4"});
    } else {
      EXPECT_EQ(result.exitStatus, 1) << result.err;
      EXPECT_TRUE(fs::is_empty(dest));
    }
  }
}

// A source that is shorter when it is rendered than when it was listed, by container: the
// clip fails and leaves nothing.
TEST_F(BatchOutputsTest, TruncatedSourcesFailInsteadOfRenderingShort) {
  const struct {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"clip.mts", {"-f", "mpegts"}},
      {"clip.m2ts", {"-f", "mpegts"}},
      {"clip.avi", {}},
      {"clip.mp4", {"-movflags", "+faststart"}},
      {"clip.mov", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = emptyFolder("src");
    const fs::path dest = emptyFolder("out");
    fs::remove_all(dir / "plan.results");
    makeClip(src / c.name, 6, "160x90", c.options);
    ASSERT_EQ(cli({"plan", src.string(), "--dest", dest.string(), "--out",
                   (dir / "plan.json").string()})
                  .exitStatus,
              0);
    const std::string bytes = readFile(src / c.name);
    writeFile(src / c.name, bytes.substr(0, bytes.size() / 2));

    const auto result = cli({"run-plan", (dir / "plan.json").string(), "--shard", "0/1",
                             "--dest-root", dest.string()});
    EXPECT_EQ(result.exitStatus, 1) << result.out;
    EXPECT_NE(result.out.find(std::string(c.name) + ": Quelle konnte nicht gelesen werden: "),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(fs::is_empty(dest));
  }
}

// A transport stream cut short while it is read only shows as an early end of the file; the
// render must not come out "finished" with part of the pictures.
TEST_F(BatchOutputsTest, ASourceShrinkingWhileItRendersFails) {
  const fs::path source = dir / "growing.mts";
  makeClip(source, 20, "640x360", {"-f", "mpegts"});
  const fs::path out = dir / "out.mp4";
  testing::StartedProcess transcode({cliPath().string(), "transcode", source.string(),
                                     out.string()});
  ASSERT_TRUE(waitFor([&] { return hasTemporaryOutputs(dir.path()); }));
  fs::resize_file(source, fs::file_size(source) / 10);
  const auto result = transcode.wait();
  EXPECT_EQ(result.exitStatus, 1) << result.out;
  EXPECT_NE(result.err.find("Quelle konnte nicht gelesen werden: growing.mts endet nach "),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(" statt nach 20,0 s"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(hasTemporaryOutputs(dir.path()));
}

// An editing proxy keeps its source's name; written into the source folder it would replace
// the camera original beside the proxy it was made from, which the batch does not render.
TEST_F(BatchOutputsTest, OutputsNeverReplaceAnyFileOfTheSource) {
  const fs::path src = dir / "src";
  fs::create_directories(src);
  makeClip(src / "x.mp4", 0.4, "160x90");
  const struct {
    const char* label;
    std::function<void()> makeOriginal;
  } originals[] = {
      {"a camera original", [&] { makeClip(src / "x.mov", 0.2, "2048x1080"); }},
      {"an unreadable file", [&] { writeFile(src / "x.mov", "kein Film"); }},
  };
  for (const auto& original : originals) {
    SCOPED_TRACE(original.label);
    original.makeOriginal();
    const std::string before = readFile(src / "x.mov");
    for (const char* command : {"render", "plan"}) {
      std::vector<std::string> args{command,     src.string(),      "--dest", src.string(),
                                    "--purpose", "editingProxy",    "--existing",
                                    "replace",   "--out",           (dir / "p.json").string()};
      if (std::string(command) == "render") args.resize(args.size() - 2);
      const auto result = cli(args);
      EXPECT_EQ(result.exitStatus, 1) << command << ": " << result.err;
      EXPECT_NE(result.err.find("Die Ausgabe " + (src / "x.mov").string() +
                                " wäre ein Quell-Clip und würde ihn überschreiben."),
                std::string::npos)
          << result.err;
      EXPECT_EQ(readFile(src / "x.mov"), before);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "p.json"));
}

// A destination inside the source folder is not searched: the second run renders the same
// clips as the first, not the first one's outputs as well.
TEST_F(BatchOutputsTest, ADestinationInsideTheSourceIsLeftOutOfTheScan) {
  const fs::path src = dir / "src";
  fs::create_directories(src);
  makeClip(src / "x.mp4", 0.4);
  for (int run = 0; run < 2; ++run) {
    const auto result = cli({"render", src.string(), "--dest", (src / "graded").string(),
                             "--existing", "replace", "--json"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out)["finished"], 1) << "run " << run;
  }
  EXPECT_EQ(filesIn(src), (std::vector<std::string>{"graded/x_preview.mp4", "x.mp4"}));
}

}  // namespace
}  // namespace tonaldock
