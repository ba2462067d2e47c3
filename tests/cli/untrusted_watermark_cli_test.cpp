// Watermark pictures handed to the command line from outside, in every command that reads one:
// each gives a German refusal before anything is rendered, or is used, within an address space
// of 1 GB and a time limit (killed otherwise, which fails the test).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/limited_cli.h"
#include "tests/support/outside_pictures.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::CommandResult;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

CommandResult cliLimited(const std::vector<std::string>& args) {
  return testing::cliLimited(args, "1048576");  // 1 GB
}

class UntrustedWatermarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(clips());
    testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=0.4", "-c:v",
                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                     (clips() / "a.mov").string()});
  }
  fs::path clips() const { return dir / "clips"; }
  fs::path out() const { return dir / "out"; }
  TempDir dir;
};

void expectOutcome(const std::string& refusal, const CommandResult& result) {
  if (refusal.empty()) {
    EXPECT_EQ(result.exitStatus, 0) << result.err;
  } else {
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
  }
  for (const char* english : {"std::", "Invalid", "Consider increasing", "analyzeduration"}) {
    EXPECT_EQ(result.err.find(english), std::string::npos) << result.err;
  }
}

TEST_F(UntrustedWatermarkTest, TranscodePlanAndRunPlan) {
  for (const auto& picture : testing::outsidePictures()) {
    SCOPED_TRACE(picture.name);
    const fs::path file = picture.make(dir.path());
    fs::remove_all(out());

    const auto transcoded = cliLimited({"transcode", (clips() / "a.mov").string(),
                                        (dir / "t.mp4").string(), "--watermark", file.string()});
    expectOutcome(picture.refusal, transcoded);
    EXPECT_EQ(fs::exists(dir / "t.mp4"), picture.refusal.empty());
    fs::remove(dir / "t.mp4");

    const fs::path plan = dir / "plan.json";
    fs::remove(plan);
    const auto planned = cliLimited({"plan", clips().string(), "--dest", out().string(),
                                     "--watermark", file.string(), "--out", plan.string()});
    expectOutcome(picture.refusalWhenPlanned, planned);
    EXPECT_EQ(fs::exists(plan), picture.refusalWhenPlanned.empty()) << "no plan without the picture";

    // A plan edited on the share to name the picture, without a recorded content: run-plan
    // reads the picture itself.
    const auto made = cliLimited({"plan", clips().string(), "--dest", out().string(),
                                  "--watermark-text", "X", "--out", plan.string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    auto json = nlohmann::json::parse(readFile(plan));
    json["jobs"][0]["filterSettings"]["watermark"] = {
        {"kind", "image"}, {"content", file.string()}, {"opacity", 0.3}, {"width", 0.25},
        {"position", "centre"}};
    json["jobs"][0].erase("watermarkSha256");
    writeFile(plan, json.dump());
    fs::remove_all(dir / "plan.results");
    const auto ran = cliLimited(
        {"run-plan", plan.string(), "--shard", "0/1", "--dest-root", out().string()});
    expectOutcome(picture.refusal, ran);
    EXPECT_EQ(fs::exists(out() / "a_preview.mp4"), picture.refusal.empty()) << ran.err;
    fs::remove(file);
  }
}

}  // namespace
}  // namespace tonaldock
