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

testing::CommandResult grade(std::vector<std::string> args) {
  args.insert(args.begin(), {cliPath().string(), "grade"});
  return run(args);
}

// The picture's pixels as 8-bit RGBA, decoded by the ffmpeg command line.
std::vector<std::uint8_t> pixelsOf(const fs::path& picture, const TempDir& dir) {
  const fs::path raw = dir / "pixels.raw";
  ffmpeg({"-i", picture.string(), "-f", "rawvideo", "-pix_fmt", "rgba", raw.string()});
  std::string bytes = testing::readFile(raw);
  fs::remove(raw);
  return {bytes.begin(), bytes.end()};
}

// A ".cube" file that inverts every channel.
void writeInvertingLUT(const fs::path& path) {
  std::ostringstream text;
  text << "TITLE \"Invert\"\nLUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b) {
    for (int g = 0; g < 2; ++g) {
      for (int r = 0; r < 2; ++r) text << 1 - r << ' ' << 1 - g << ' ' << 1 - b << '\n';
    }
  }
  testing::writeFile(path, text.str());
}

// Only the expected files remain in the folder: no temporary leftovers.
std::vector<std::string> folderContents(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GradeCommand, WithoutOptionsTheOutputEqualsTheInput) {
  TempDir dir;
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x90", "-frames:v", "1", "-pix_fmt", "rgba",
          (dir / "in.png").string()});
  auto result = grade({(dir / "in.png").string(), (dir / "out.png").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(pixelsOf(dir / "out.png", dir), pixelsOf(dir / "in.png", dir));
}

TEST(GradeCommand, AppliesLUTStrengthAndLevels) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int expected;  // for an input grey of 16
  };
  const Case cases[] = {
      {"inverted", {"--lut", "LUT"}, 239},
      {"half strength", {"--lut", "LUT", "--strength", "0.5"}, 128},  // (239 + 16) / 2 = 127.5
      {"limited levels", {"--levels", "limited"}, 0},
      {"full levels", {"--levels", "full"}, 16},
      {"limited then inverted", {"--levels", "limited", "--lut", "LUT"}, 255},
  };
  TempDir dir;
  writeInvertingLUT(dir / "invert.cube");
  ffmpeg({"-f", "lavfi", "-i", "color=c=0x101010:size=32x16", "-frames:v", "1",
          (dir / "in.png").string()});
  for (const Case& c : cases) {
    std::vector<std::string> args = {(dir / "in.png").string(), (dir / "out.png").string()};
    for (const auto& option : c.options) {
      args.push_back(option == "LUT" ? (dir / "invert.cube").string() : option);
    }
    auto result = grade(args);
    ASSERT_EQ(result.exitStatus, 0) << c.name << ": " << result.err;
    auto pixels = pixelsOf(dir / "out.png", dir);
    ASSERT_EQ(pixels.size(), 32u * 16 * 4);
    EXPECT_NEAR(pixels[4 * 40], c.expected, 1) << c.name;
    EXPECT_EQ(pixels[4 * 40 + 3], 255) << c.name;
  }
}

TEST(GradeCommand, SixteenBitInputKeepsItsPrecision) {
  // 100.55/255 stretched by the levels is 98.45/255 → 98; rounded to 8 bits first (101) it
  // would become 99.
  TempDir dir;
  const std::uint16_t code = 25841;  // 100.55 · 257
  std::string raw;
  for (int i = 0; i < 8 * 8 * 3; ++i) {
    raw.push_back(static_cast<char>(code & 0xFF));
    raw.push_back(static_cast<char>(code >> 8));
  }
  testing::writeFile(dir / "in.rgb48", raw);
  ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgb48le", "-s", "8x8", "-i", (dir / "in.rgb48").string(),
          "-pix_fmt", "rgb48be", (dir / "in.png").string()});
  auto result = grade({(dir / "in.png").string(), (dir / "out.png").string(), "--levels",
                       "limited"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  auto pixels = pixelsOf(dir / "out.png", dir);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[0], 98);
  // Written with 8 bits per channel.
  EXPECT_EQ(testing::ffprobe({"-show_entries", "stream=pix_fmt", "-of", "csv=p=0",
                              (dir / "out.png").string()}),
            "rgba\n");
}

TEST(GradeCommand, WritesTIFFAndJPEGAndDrawsTheCaption) {
  TempDir dir;
  ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=320x120", "-frames:v", "1",
          (dir / "in.jpg").string()});
  for (const char* name : {"out.tif", "out.jpeg", "out.png"}) {
    auto result = grade({(dir / "in.jpg").string(), (dir / name).string(), "--caption",
                         "Freigabe", "--dither"});
    ASSERT_EQ(result.exitStatus, 0) << name << ": " << result.err;
    EXPECT_EQ(testing::ffprobe({"-show_entries", "stream=width,height", "-of", "csv=p=0",
                                (dir / name).string()}),
              "320,120\n")
        << name;
  }
  // The caption's white ink is in the lower left, not in the upper half.
  auto pixels = pixelsOf(dir / "out.png", dir);
  int whiteBelow = 0, whiteAbove = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (pixels[4 * (y * 320 + x)] > 240) (y >= 60 ? whiteBelow : whiteAbove)++;
    }
  }
  EXPECT_GT(whiteBelow, 50);
  EXPECT_EQ(whiteAbove, 0);
}

TEST(GradeCommand, FailuresExplainThemselvesAndLeaveNoOutput) {
  TempDir dir;
  ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=16x16", "-frames:v", "1",
          (dir / "in.png").string()});
  testing::writeFile(dir / "broken.png", "kein Bild");
  testing::writeFile(dir / "bad.cube", "LUT_3D_SIZE 200\n");
  testing::writeFile(dir / "existing.png", "alter Inhalt");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string in = (dir / "in.png").string(), out = (dir / "out.png").string();
  const Case cases[] = {
      {"missing input", {(dir / "nope.png").string(), out}, "Die Datei nope.png wurde nicht gefunden."},
      {"not a picture", {(dir / "broken.png").string(), out},
       "Das Bild broken.png konnte nicht gelesen werden."},
      {"bad LUT", {in, out, "--lut", (dir / "bad.cube").string()},
       "LUT-Größe 200 wird nicht unterstützt (erlaubt: 2–129)."},
      {"missing LUT", {in, out, "--lut", (dir / "nope.cube").string()},
       "Die Datei nope.cube konnte nicht gelesen werden."},
      {"missing folder", {in, (dir / "no" / "out.png").string()},
       "Der Ordner für out.png existiert nicht."},
      {"unknown format", {in, (dir / "out.bmp").string()},
       "Das Ausgabeformat von out.bmp wird nicht unterstützt (erlaubt: PNG, TIFF, JPEG)."},
      {"existing output stays", {(dir / "broken.png").string(), (dir / "existing.png").string()},
       "Das Bild broken.png konnte nicht gelesen werden."},
  };
  const auto before = folderContents(dir.path());
  for (const Case& c : cases) {
    auto result = grade(c.args);
    EXPECT_EQ(result.exitStatus, 1) << c.name;
    EXPECT_EQ(result.err, c.message + "\n") << c.name;
    EXPECT_EQ(folderContents(dir.path()), before) << c.name;
  }
  EXPECT_EQ(testing::readFile(dir / "existing.png"), "alter Inhalt");
}

TEST(GradeCommand, UsageErrors) {
  TempDir dir;
  const std::string in = (dir / "in.png").string(), out = (dir / "out.png").string();
  const std::vector<std::vector<std::string>> cases = {
      {in},
      {in, out, "extra.png"},
      {in, out, "--strength", "1.5"},
      {in, out, "--strength", "-0.1"},
      {in, out, "--strength", "viel"},
      {in, out, "--levels", "video"},
      {in, out, "--lut"},
      {in, out, "--gamma", "2"},
  };
  for (const auto& args : cases) {
    auto result = grade(args);
    EXPECT_EQ(result.exitStatus, 2) << args.back();
    EXPECT_NE(result.err.find("Aufruf: tonal-dock-cli grade"), std::string::npos);
  }
}

}  // namespace
}  // namespace tonaldock
