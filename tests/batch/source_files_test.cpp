// What a scan looks at: every file the guard against overwriting sources must know, the
// destination left out of it, and files that are no clip at all.
#include "TonalDockCore/batch/source_files.h"

#include <gtest/gtest.h>

#include <random>

#include "TonalDockCore/batch/job_builder.h"
#include "TonalDockCore/batch/media_scanner.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

void makeClip(const fs::path& file, const std::string& size) {
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=0.2",
                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                   file.string()});
}

std::string randomBytes(std::size_t count) {
  std::mt19937 generator(1);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(generator() & 0xFF));
  return bytes;
}

std::vector<std::string> names(const std::vector<MediaFile>& files, const fs::path& root) {
  std::vector<std::string> result;
  for (const auto& file : files) result.push_back(file.url.lexically_relative(root).string());
  return result;
}

class SourceFilesTest : public ::testing::Test {
 protected:
  // x.mp4 is the proxy the scan lists; x.mov, the camera original beside it, is left out as
  // not a proxy, broken.mov cannot be read, out/ holds the outputs of an earlier run.
  void SetUp() override {
    makeClip(dir / "x.mp4", "160x90");
    makeClip(dir / "x.mov", "2048x1080");
    writeFile(dir / "broken.mov", "not a clip");
    fs::create_directories(dir / "out");
    makeClip(dir / "out" / "x_preview.mp4", "160x90");
  }

  ScannerSettings settings() const {
    ScannerSettings s;
    s.leftOutFolders.push_back(dir / "out");
    return s;
  }

  TempDir dir;
};

TEST_F(SourceFilesTest, TheScanLeavesTheDestinationOut) {
  EXPECT_EQ(names(MediaScanner::scan(dir.path()), dir.path()),
            (std::vector<std::string>{"broken.mov", "out/x_preview.mp4", "x.mp4"}))
      << "without the destination left out, a second run grades its own outputs";
  EXPECT_EQ(names(MediaScanner::scan(dir.path(), settings()), dir.path()),
            (std::vector<std::string>{"broken.mov", "x.mp4"}));
  // Also when named another way (links to folders are never entered themselves).
  fs::create_directory_symlink(dir / "out", dir / "out-link");
  ScannerSettings linked;
  linked.leftOutFolders.push_back(dir / "out-link");
  EXPECT_EQ(names(MediaScanner::scan(dir.path(), linked), dir.path()),
            (std::vector<std::string>{"broken.mov", "x.mp4"}));
}

// A proxy named like its source, written into the source folder, must not replace the camera
// file beside it, whether the batch renders that file or not, readable or not.
TEST_F(SourceFilesTest, TheGuardKnowsEveryFileTheScanLookedAt) {
  const SourceFiles sources = SourceFiles::of(dir.path(), settings());
  const struct {
    const char* name;
    bool known;
  } cases[] = {
      {"x.mp4", true},        // listed
      {"x.mov", true},        // not listed: not a proxy
      {"broken.mov", true},   // not readable
      {"out/x_preview.mp4", false},  // an output of the destination, which may be replaced
      {"missing.mov", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sources.contains(dir / c.name), c.known) << c.name;
  fs::create_hard_link(dir / "x.mov", dir / "out" / "hard.mov");
  EXPECT_TRUE(sources.contains(dir / "out" / "hard.mov")) << "the same file under another name";

  std::vector<RenderJob> jobs{RenderJob{dir / "x.mp4", dir / "x.mov", std::nullopt, {}, {}}};
  const auto refused = refuseReplacingSources(jobs, sources);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->failed, 1);
  EXPECT_EQ(refused->failures.front().reason,
            "Die Ausgabe " + (dir / "x.mov").string() +
                " wäre ein Quell-Clip und würde ihn überschreiben. Bitte einen anderen "
                "Zielordner oder ein anderes Namensmuster wählen.");
  jobs.front().destination = dir / "out" / "x_preview.mp4";
  EXPECT_FALSE(refuseReplacingSources(jobs, sources));
}

// Bytes FFmpeg takes for a raw video stream it cannot give a size for.
TEST(ScannedJunk, AFileWithoutAPictureSizeIsUnavailable) {
  TempDir dir;
  writeFile(dir / "random.m4v", randomBytes(64 * 1024));
  const MediaFile file = MediaScanner::probe(dir / "random.m4v");
  EXPECT_FALSE(file.isUsable());
  EXPECT_EQ(file.unavailable, "Die Videospur hat keine lesbare Bildgröße.");
}

}  // namespace
}  // namespace tonaldock
