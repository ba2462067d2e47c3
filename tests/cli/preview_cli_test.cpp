#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::cliPath;
using testing::ffmpeg;
using testing::run;
using testing::TempDir;

testing::CommandResult preview(std::vector<std::string> args) {
  args.insert(args.begin(), {cliPath().string(), "preview"});
  return run(args);
}

std::vector<std::uint8_t> pixelsOf(const fs::path& picture, const TempDir& dir) {
  const fs::path raw = dir / "pixels.raw";
  ffmpeg({"-i", picture.string(), "-f", "rawvideo", "-pix_fmt", "rgba", raw.string()});
  std::string bytes = testing::readFile(raw);
  fs::remove(raw);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> folderContents(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PreviewCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=2", "-c:v", "libx264", "-qp", "0",
            clip.string()});
  }
  TempDir dir;
  const fs::path clip = dir / "clip.mp4";
  const fs::path before = dir / "vorher.png";
  const fs::path after = dir / "nachher.png";
};

TEST_F(PreviewCommandTest, WritesTheFrameBeforeAndAfterGrading) {
  std::ostringstream inverting;
  inverting << "LUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b) {
    for (int g = 0; g < 2; ++g) {
      for (int r = 0; r < 2; ++r) inverting << 1 - r << ' ' << 1 - g << ' ' << 1 - b << '\n';
    }
  }
  testing::writeFile(dir / "invert.cube", inverting.str());

  auto result = preview({clip.string(), "--time", "1.01", "--lut", (dir / "invert.cube").string(),
                         "--before", before.string(), "--after", after.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "Frame bei 1.00 s (320×180) geschrieben: vorher.png, nachher.png\n");
  const auto original = pixelsOf(before, dir);
  const auto graded = pixelsOf(after, dir);
  ASSERT_EQ(original.size(), 320u * 180 * 4);
  ASSERT_EQ(graded.size(), original.size());
  int worst = 0;
  for (size_t i = 0; i < original.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(255 - graded[i + c] - original[i + c]));
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(folderContents(dir.path()),
            (std::vector<std::string>{"clip.mp4", "invert.cube", "nachher.png", "vorher.png"}));
}

TEST_F(PreviewCommandTest, FailuresLeaveNoPictures) {
  const fs::path sound = dir / "Ton.m4a";
  ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", sound.string()});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{clip.string(), "--time", "9"},
       "Frame bei 9.00 s aus clip.mp4 konnte nicht gelesen werden.\n"},
      {{sound.string(), "--time", "0"}, "Ton.m4a enthält keine Videospur.\n"},
      {{(dir / "fehlt.mp4").string(), "--time", "0"},
       "fehlt.mp4 konnte nicht gelesen werden: Datei oder Ordner nicht gefunden.\n"},
      {{clip.string(), "--time", "1", "--lut", (dir / "fehlt.cube").string()}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--before", before.string(), "--after", after.string()});
    auto result = preview(args);
    EXPECT_EQ(result.exitStatus, 1);
    if (!c.message.empty()) {
      EXPECT_EQ(result.err, c.message);
    }
    EXPECT_FALSE(result.err.empty());
    EXPECT_EQ(folderContents(dir.path()), (std::vector<std::string>{"Ton.m4a", "clip.mp4"}));
  }
}

TEST_F(PreviewCommandTest, UsageErrorsExitWithTwo) {
  const std::string b = before.string(), a = after.string(), c = clip.string();
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"--time", "1", "--before", b, "--after", a}, "Einen Clip angeben."},
      {{c, "--before", b, "--after", a}, "Zeitpunkt mit --time angeben."},
      {{c, "--time", "1", "--after", a}, "Bilddatei mit --before angeben."},
      {{c, "--time", "1", "--before", b, "--after", b},
       "--before und --after müssen verschiedene Dateien sein."},
      {{c, "--time", "1", "--before", b, "--after", (dir / "x.gif").string()},
       "Das Bildformat von x.gif wird nicht unterstützt (erlaubt: PNG, TIFF, JPEG)."},
      {{c, "--time", "1", "--before", b, "--after", a, "--strength", "2"},
       "Die Stärke muss zwischen 0 und 1 liegen: 2"},
      {{c, "--time", "1", "--before", b, "--after", a, "--levels", "video"},
       "Ungültiger Wert für --levels: video"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.firstLine);
    auto result = preview(k.args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), k.firstLine);
    EXPECT_NE(result.err.find("Aufruf: tonal-dock-cli preview"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(before));
}

}  // namespace
}  // namespace tonaldock
