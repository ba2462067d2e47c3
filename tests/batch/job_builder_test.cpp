#include <gtest/gtest.h>

#include "TonalDockCore/batch/job_builder.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

CubeLUT filmLook() {
  CubeLUT lut = CubeLUT::identity(2);
  lut.title = "Film: Look";
  return lut;
}

struct LUTCase {
  const char* label;
  OutputPurpose purpose;
  bool burnIn;
  bool lutLoaded;
  bool expectLUT;
  const char* expectedName;
};

TEST(JobBuilder, LUTOnlyWhenThePurposeOrBurnInAsksForIt) {
  const LUTCase cases[] = {
      {"client preview with LUT", OutputPurpose::clientPreview, false, true, true,
       "A001_Film- Look.mp4"},
      {"client preview without LUT", OutputPurpose::clientPreview, true, false, false,
       "A001_nolut.mp4"},
      {"proxy with burn-in", OutputPurpose::editingProxy, true, true, true,
       "A001_Film- Look.mov"},
      {"proxy without burn-in", OutputPurpose::editingProxy, false, true, false,
       "A001_nolut.mov"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BatchChoices choices;
    choices.destinationFolder = "/out";
    choices.sourceRoot = fs::path("/in");
    choices.outputPurpose = c.purpose;
    choices.burnInLUT = c.burnIn;
    if (c.lutLoaded) choices.loadedLUT = filmLook();
    choices.filterSettings.lutStrength = 0.5f;
    choices.namingRule.pattern = "{name}_{lut}";
    apply(c.purpose, choices.outputSettings);
    apply(c.purpose, choices.namingRule);

    const auto jobs = makeJobs({"/in/A001.mov"}, choices, ExistingOutputPolicy::replace);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].source, fs::path("/in/A001.mov"));
    EXPECT_EQ(jobs[0].destination, fs::path("/out") / c.expectedName);
    EXPECT_EQ(jobs[0].lut.has_value(), c.expectLUT);
    if (c.expectLUT) {
      EXPECT_EQ(*jobs[0].lut, filmLook());
    }
    EXPECT_EQ(jobs[0].filterSettings, choices.filterSettings);
    EXPECT_EQ(jobs[0].outputSettings, choices.outputSettings);
  }
}

TEST(JobBuilder, OneReservationSetPerListAndNumbersBesideExistingFiles) {
  TempDir dir;
  BatchChoices choices;
  choices.destinationFolder = dir.path();
  choices.namingRule.pattern = "{name}";
  const std::vector<fs::path> clips{"/in/a/Clip.mov", "/in/b/clip.MOV", "/in/c/Other.mov"};

  // Within one list the names never collide, whatever the policy.
  for (auto policy : kAllExistingOutputPolicies) {
    const auto jobs = makeJobs(clips, choices, policy);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].destination, dir / "Clip.mp4");
    EXPECT_EQ(jobs[1].destination, dir / "clip_2.mp4");
    EXPECT_EQ(jobs[2].destination, dir / "Other.mp4");
  }
  // A second list starts with a fresh set: building twice gives the same names.
  EXPECT_EQ(makeJobs(clips, choices, ExistingOutputPolicy::replace)[0].destination,
            dir / "Clip.mp4");

  // Only `number` also avoids what is on disk.
  writeFile(dir / "Other.mp4", "x");
  EXPECT_EQ(makeJobs(clips, choices, ExistingOutputPolicy::replace)[2].destination,
            dir / "Other.mp4");
  EXPECT_EQ(makeJobs(clips, choices, ExistingOutputPolicy::number)[2].destination,
            dir / "Other_2.mp4");
}

TEST(JobBuilder, ExistingDestinationsAreItemsOfAnyKind) {
  TempDir dir;
  BatchChoices choices;
  choices.destinationFolder = dir.path();
  const auto jobs = makeJobs({"/in/A.mov", "/in/B.mov", "/in/C.mov", "/in/D.mov"}, choices,
                             ExistingOutputPolicy::replace);
  writeFile(dir / "A_preview.mp4", "x");
  fs::create_directory(dir / "B_preview.mp4");
  fs::create_symlink(dir / "nowhere", dir / "C_preview.mp4");
  EXPECT_EQ(existingDestinations(jobs),
            (std::set<fs::path>{dir / "A_preview.mp4", dir / "B_preview.mp4",
                                dir / "C_preview.mp4"}));
}

TEST(JobBuilder, OutputFoldersAreCreatedOrTheWholeBatchFails) {
  TempDir dir;
  BatchChoices choices;
  choices.destinationFolder = dir / "out";
  choices.sourceRoot = fs::path("/in");
  choices.namingRule.mirrorSourceStructure = true;
  const std::vector<fs::path> clips{"/in/Day1/Proxy/A.mov", "/in/Day2/B.mov", "/in/C.mov"};

  auto jobs = makeJobs(clips, choices, ExistingOutputPolicy::replace);
  EXPECT_FALSE(createOutputFolders(jobs, choices.destinationFolder));
  EXPECT_TRUE(fs::is_directory(dir / "out" / "Day1"));
  EXPECT_TRUE(fs::is_directory(dir / "out" / "Day2"));

  // A file where a mirrored folder must go.
  choices.destinationFolder = dir / "out2";
  fs::create_directory(dir / "out2");
  writeFile(dir / "out2" / "Day2", "x");
  jobs = makeJobs(clips, choices, ExistingOutputPolicy::replace);
  const auto summary = createOutputFolders(jobs, choices.destinationFolder);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->finished, 0);
  EXPECT_EQ(summary->failed, 3);
  EXPECT_EQ(summary->skipped, 0);
  ASSERT_EQ(summary->failures.size(), 1u);
  EXPECT_EQ(summary->failures[0].source, dir / "out2");
  EXPECT_EQ(summary->failures[0].reason,
            "Der Ordner „" + (dir / "out2" / "Day2").string() +
                "“ konnte nicht angelegt werden. An seiner Stelle liegt eine Datei.");
  EXPECT_EQ(fs::file_size(dir / "out2" / "Day2"), 1u);
}

}  // namespace
}  // namespace tonaldock

namespace tonaldock {
namespace {

TEST(JobBuilder, WatermarkGoesWhereTheLookGoesAndIsCheckedBeforeTheBatch) {
  struct Case {
    OutputPurpose purpose;
    bool burnIn;
    bool expectWatermark;
  };
  for (const Case c : {Case{OutputPurpose::clientPreview, false, true},
                       Case{OutputPurpose::editingProxy, true, true},
                       Case{OutputPurpose::editingProxy, false, false}}) {
    BatchChoices choices;
    choices.destinationFolder = "/out";
    choices.outputPurpose = c.purpose;
    choices.burnInLUT = c.burnIn;
    choices.filterSettings.burnInText = "{timecode}";
    choices.filterSettings.watermark = Watermark{WatermarkKind::text, "VORSCHAU"};
    const auto jobs = makeJobs({"/in/A001.mov"}, choices, ExistingOutputPolicy::replace);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].filterSettings.watermark.has_value(), c.expectWatermark);
    EXPECT_EQ(jobs[0].filterSettings.burnInText, "{timecode}");
  }

  TempDir dir;
  BatchChoices choices;
  choices.destinationFolder = dir.path();
  choices.filterSettings.watermark =
      Watermark{WatermarkKind::image, (dir / "fehlt.png").string()};
  const auto jobs = makeJobs({"/in/A.mov", "/in/B.mov"}, choices, ExistingOutputPolicy::replace);
  const auto failed = checkWatermark(jobs);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->failed, 2);
  ASSERT_EQ(failed->failures.size(), 1u);
  EXPECT_EQ(failed->failures[0].source, dir / "fehlt.png");
  EXPECT_NE(failed->failures[0].reason.find("fehlt.png"), std::string::npos);

  choices.filterSettings.watermark->kind = WatermarkKind::text;
  EXPECT_FALSE(checkWatermark(makeJobs({"/in/A.mov"}, choices, ExistingOutputPolicy::replace)));
}

}  // namespace
}  // namespace tonaldock
