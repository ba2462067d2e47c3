#include "TonalDockCore/transcode/watermark_picture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/outside_pictures.h"
#include "tests/support/test_support.h"

namespace tonaldock::media {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(WatermarkPicture, PngAndSvgDecodeWithTheirTransparencyPremultiplied) {
  TempDir dir;
  // Half-transparent red: premultiplied, red is as strong as the alpha.
  const fs::path png = dir / "mark.png";
  testing::ffmpeg({"-f", "lavfi", "-i", "color=c=red@0.5:s=40x20,format=rgba", "-frames:v", "1",
                   png.string()});
  const auto picture = loadWatermarkPicture(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 40);
  EXPECT_EQ(picture->height, 20);
  EXPECT_NEAR(picture->pixels[3], 0.5f, 0.01f);
  EXPECT_NEAR(picture->pixels[0], picture->pixels[3], 0.01f);
  EXPECT_NEAR(picture->pixels[1], 0.0f, 0.01f);
  EXPECT_EQ(loadWatermarkPicture(png), picture) << "kept, not decoded again";

  const fs::path svg = dir / "mark.svg";
  testing::writeFile(svg, R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">)"
                          R"(<rect x="0" y="0" width="50" height="50" fill="white"/></svg>)");
  const auto drawn = loadWatermarkPicture(svg);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->width, 2048) << "drawn large, so shrinking keeps it sharp";
  EXPECT_EQ(drawn->height, 1024);
  const auto alphaAt = [&](int x) { return drawn->pixels[(512 * 2048 + x) * 4 + 3]; };
  EXPECT_NEAR(alphaAt(100), 1.0f, 0.01f);
  EXPECT_NEAR(alphaAt(2000), 0.0f, 0.01f) << "the right half stays transparent";
}

TEST(WatermarkPicture, WhatCannotBeUsedIsAGermanErrorNamingTheFile) {
  TempDir dir;
  const fs::path text = dir / "notes.png";
  testing::writeFile(text, "kein Bild");
  const fs::path clip = dir / "clip.mov";
  testing::ffmpeg({"-f", "lavfi", "-i", "color=s=32x32:d=0.2", clip.string()});
  const fs::path pipe = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    WatermarkError::Kind kind;
  };
  for (const Case& c : {Case{dir / "missing.png", WatermarkError::Kind::unreadable},
                        Case{text, WatermarkError::Kind::notAnImage},
                        Case{clip, WatermarkError::Kind::notAnImage},
                        Case{dir.path(), WatermarkError::Kind::notAnImage},
                        Case{pipe, WatermarkError::Kind::notAnImage},
                        Case{{}, WatermarkError::Kind::noImage}}) {
    try {
      loadWatermarkPicture(c.path);
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const WatermarkError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.path;
      if (!c.path.empty()) {
        EXPECT_NE(error.message().find(c.path.string()), std::string::npos) << error.message();
      }
    }
  }
  EXPECT_EQ(WatermarkError::notAnImage("/a/b.png").message(),
            "„/a/b.png“ ist kein PNG- oder SVG-Bild und taugt nicht als Wasserzeichen.");
  EXPECT_EQ(WatermarkError::noImage().message(), "Für das Wasserzeichen ist kein Bild gewählt.");
}

// Every reader of a watermark goes through the loader: a picture made to cost gigabytes or
// minutes is refused in German from what little of it is read, a valid one is used.
TEST(WatermarkPicture, PicturesFromOutsideAreReadWithinBounds) {
  TempDir dir;
  for (const auto& picture : testing::outsidePictures()) {
    SCOPED_TRACE(picture.name);
    const fs::path file = picture.make(dir.path());
    try {
      const auto loaded = loadWatermarkPicture(file);
      EXPECT_TRUE(picture.refusal.empty()) << "used";
      ASSERT_TRUE(loaded);
      EXPECT_GT(loaded->width, 0);
    } catch (const WatermarkError& error) {
      EXPECT_NE(error.message().find(picture.refusal), std::string::npos) << error.message();
      EXPECT_FALSE(picture.refusal.empty()) << error.message();
      EXPECT_NE(error.message().find(file.string()), std::string::npos) << error.message();
    }
  }
}

TEST(WatermarkPicture, LargePicturesAreKeptNoLargerThanTheyAreDrawn) {
  TempDir dir;
  const fs::path wide = dir / "wide.png";
  testing::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=7680x200,format=rgba", "-frames:v", "1",
                   wide.string()});
  const auto picture = loadWatermarkPicture(wide);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 3840) << "as wide as an Ultra HD frame at most";
  EXPECT_EQ(picture->height, 100);
  EXPECT_NEAR(picture->pixels[(50 * 3840 + 1000) * 4], 1.0f, 0.01f) << "still red";

  const fs::path tall = dir / "tall.svg";
  testing::writeFile(tall, R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="400">)"
                           R"(<rect width="10" height="400" fill="white"/></svg>)");
  const auto drawn = loadWatermarkPicture(tall);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->height, 2048) << "drawn by its longer side";
  EXPECT_EQ(drawn->width, 51);
}

}  // namespace
}  // namespace tonaldock::media
