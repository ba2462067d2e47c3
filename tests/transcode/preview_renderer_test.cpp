#include "TonalDockCore/transcode/preview_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg;
using testing::TempDir;

// Runs `call` and returns the PreviewError it throws; fails the test when it throws none.
PreviewError errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const PreviewError& error) {
    return error;
  }
  ADD_FAILURE() << "no PreviewError thrown";
  return PreviewError::renderFailed();
}

// A grey clip whose frame n has luma 16 + 4n, so that a preview tells which frame it shows.
// Lossless, 25 frames per second, a key frame every 10 frames and B-frames.
void makeCountingClip(const fs::path& path, double seconds, const std::string& size = "64x48") {
  ffmpeg({"-f", "lavfi", "-i",
          "nullsrc=s=" + size + ":r=25:d=" + std::to_string(seconds) +
              ",format=yuv420p,geq=lum='16+4*N':cb=128:cr=128",
          "-c:v", "libx264", "-qp", "0", "-g", "10", "-bf", "2", path.string()});
}

// The frame number a preview of a counting clip shows (its picture is video range grey).
int frameNumberOf(const image::RGBA8Bitmap& bitmap) {
  const std::uint8_t* centre = bitmap.row(bitmap.height / 2) + (bitmap.width / 2) * 4;
  return static_cast<int>(std::lround(centre[0] * 219.0 / 255.0 / 4.0));
}

class PreviewRendererTest : public ::testing::Test {
 protected:
  TempDir dir;
  PreviewRenderer renderer{image::RenderContext::makeUnmanaged()};
  FilterSettings plain;

  FramePreview preview(const fs::path& clip, double seconds) {
    return renderer.preview(clip, seconds, std::nullopt, plain);
  }
};

TEST(PreviewErrorTest, MessagesNameTheFileAndTheRequestedTime) {
  struct Case {
    PreviewError error;
    const char* message;
  };
  const Case cases[] = {
      {PreviewError::noVideoTrack("/a/b/Ton.m4a"), "Ton.m4a enthält keine Videospur."},
      {PreviewError::unreadable("/a/Clip 1.mov", "Datei oder Ordner nicht gefunden."),
       "Clip 1.mov konnte nicht gelesen werden: Datei oder Ordner nicht gefunden."},
      {PreviewError::frameUnavailable("/a/c.mp4", -3),
       "Frame bei -3.00 s aus c.mp4 konnte nicht gelesen werden."},
      {PreviewError::frameUnavailable("/a/c.mp4", 12.5),
       "Frame bei 12.50 s aus c.mp4 konnte nicht gelesen werden."},
      {PreviewError::renderFailed(), "Die Vorschau konnte nicht berechnet werden."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

// One renderer, one clip, requests in an order that seeks back, decodes on, repeats and runs
// past the end: each answer is the frame nearest the request, and its time is that frame's.
TEST_F(PreviewRendererTest, DeliversTheFrameNearestTheRequestedTime) {
  const fs::path clip = dir / "counting.mp4";
  makeCountingClip(clip, 2);  // frames 0…49 at 0.00…1.96 s
  struct Request {
    double seconds;
    int frame;  // -1: no frame within a quarter second
  };
  const Request requests[] = {
      {1.0, 25}, {1.0, 25},  {1.01, 25}, {1.03, 26}, {1.23, 31}, {1.51, 38}, {0.21, 5}, {0.0, 0},
      {-3.0, 0}, {0.63, 16}, {1.99, 49}, {2.2, 49},  {2.3, -1},  {1.11, 28}, {0.05, 1},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.seconds);
    if (r.frame < 0) {
      EXPECT_EQ(errorOf([&] { preview(clip, r.seconds); }),
                PreviewError::frameUnavailable(clip, r.seconds));
      continue;
    }
    const FramePreview result = preview(clip, r.seconds);
    EXPECT_EQ(frameNumberOf(result.original), r.frame);
    EXPECT_NEAR(result.time, r.frame / 25.0, 1e-6);
  }
}

// Its video starts a second after its sound, so there is no frame near 0.
TEST_F(PreviewRendererTest, ARequestBeforeTheStartAsksForZeroButNamesTheTimeGiven) {
  const fs::path clip = dir / "late.mkv";
  ffmpeg({"-f", "lavfi", "-i", "sine=d=2", "-itsoffset", "1", "-f", "lavfi", "-i",
          "testsrc2=s=64x48:d=1", "-c:v", "libx264", "-c:a", "aac", clip.string()});
  const PreviewError error = errorOf([&] { preview(clip, -3); });
  EXPECT_EQ(error.kind(), PreviewError::Kind::frameUnavailable);
  EXPECT_EQ(error.requestedSeconds(), -3);
  EXPECT_EQ(error.message(), "Frame bei -3.00 s aus late.mkv konnte nicht gelesen werden.");
  EXPECT_NO_THROW(preview(clip, 1.2));
}

// Teal pictures of several sizes, ranges and rotations: each comes out upright, fitted into
// 1920×1920 and still teal.
TEST_F(PreviewRendererTest, FramesAreMadeUprightAndFittedInto1920) {
  struct Case {
    const char* name;
    const char* size;
    const char* pixelFormat;
    int rotation;
    double width, height;
  };
  const Case cases[] = {
      {"4K", "3840x2160", "yuv420p", 0, 1920, 1080},
      {"4K full range", "3840x2160", "yuvj420p", 0, 1920, 1080},
      {"portrait", "1920x1080", "yuv420p", 90, 1080, 1920},
      {"tall and turned", "1080x2400", "yuv420p", 270, 1920, 864},
      {"small stays", "320x240", "yuv422p10le", 0, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path stored = dir / (std::string(c.name) + ".mp4");
    const std::string range = std::string(c.pixelFormat) == "yuvj420p" ? "pc" : "tv";
    ffmpeg({"-f", "lavfi", "-i", std::string("color=c=teal:s=") + c.size + ":d=0.12", "-vf",
            "scale=out_color_matrix=bt709:out_range=" + range, "-colorspace", "bt709",
            "-color_range", range, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
            c.pixelFormat, stored.string()});
    fs::path clip = stored;
    if (c.rotation) {
      clip = dir / (std::string(c.name) + " rotated.mp4");
      ffmpeg({"-i", stored.string(), "-c", "copy", "-metadata:s:v:0",
              "rotate=" + std::to_string(c.rotation), clip.string()});
    }
    const FramePreview result = preview(clip, 0.04);
    EXPECT_EQ(result.size, (Size{c.width, c.height}));
    for (const image::RGBA8Bitmap* bitmap : {&result.original, &result.graded}) {
      ASSERT_EQ(bitmap->width, c.width);
      ASSERT_EQ(bitmap->height, c.height);
      ASSERT_EQ(bitmap->pixels.size(), static_cast<size_t>(c.width * c.height * 4));
      const std::uint8_t* centre = bitmap->row(bitmap->height / 2) + (bitmap->width / 2) * 4;
      EXPECT_NEAR(centre[0], 0, 3);
      EXPECT_NEAR(centre[1], 128, 3);
      EXPECT_NEAR(centre[2], 128, 3);
    }
  }
}

TEST_F(PreviewRendererTest, GradedEqualsOriginalWithoutGradingAndFollowsTheLUTWithOne) {
  const fs::path clip = dir / "colour.mp4";
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:d=0.2", "-c:v", "libx264", "-qp", "0",
          clip.string()});
  const FramePreview untouched = preview(clip, 0.1);
  EXPECT_EQ(untouched.graded, untouched.original);

  CubeLUT inverting;
  inverting.size = 2;
  for (int b = 0; b < 2; ++b) {
    for (int g = 0; g < 2; ++g) {
      for (int r = 0; r < 2; ++r) {
        inverting.cubeData.insert(inverting.cubeData.end(), {1.0f - r, 1.0f - g, 1.0f - b, 1.0f});
      }
    }
  }
  const FramePreview inverted = renderer.preview(clip, 0.1, inverting, plain);
  EXPECT_EQ(inverted.original, untouched.original);
  int worst = 0;
  for (size_t i = 0; i < inverted.graded.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    worst =
        std::max(worst, std::abs(255 - inverted.graded.pixels[i] - inverted.original.pixels[i]));
  }
  EXPECT_LE(worst, 1);
}

TEST_F(PreviewRendererTest, DurationIsReadOnceAndForgottenWithTheClip) {
  const fs::path clip = dir / "counting.mp4";
  makeCountingClip(clip, 2);
  EXPECT_NEAR(renderer.duration(clip), 2.0, 0.05);
  fs::rename(clip, dir / "moved.mp4");
  EXPECT_NEAR(renderer.duration(clip), 2.0, 0.05);  // answered from the cache

  renderer.forget(clip);
  EXPECT_EQ(errorOf([&] { renderer.duration(clip); }),
            PreviewError::unreadable(clip, "Datei oder Ordner nicht gefunden."));
}

TEST_F(PreviewRendererTest, FilesWithoutPicturesOrUnreadableOnesGetTheirMessages) {
  const fs::path sound = dir / "Ton.m4a";
  ffmpeg({"-f", "lavfi", "-i", "sine=d=1.5", "-c:a", "aac", sound.string()});
  const fs::path garbage = dir / "kaputt.mp4";
  testing::writeFile(garbage, std::string(4096, 'x'));
  const fs::path missing = dir / "fehlt.mov";

  EXPECT_EQ(errorOf([&] { preview(sound, 1); }).message(), "Ton.m4a enthält keine Videospur.");
  EXPECT_NEAR(renderer.duration(sound), 1.5, 0.05);  // a sound file still has a length

  for (auto call :
       {std::function<void(const fs::path&)>([&](const fs::path& f) { preview(f, 1); }),
        std::function<void(const fs::path&)>([&](const fs::path& f) { renderer.duration(f); })}) {
    EXPECT_EQ(errorOf([&] { call(garbage); }).message(),
              "kaputt.mp4 konnte nicht gelesen werden: Die Datei enthält ungültige Daten.");
    EXPECT_EQ(errorOf([&] { call(missing); }).message(),
              "fehlt.mov konnte nicht gelesen werden: Datei oder Ordner nicht gefunden.");
  }
  // Nothing is kept for a clip that failed: once the file is there, it is read.
  makeCountingClip(missing, 1);
  EXPECT_EQ(frameNumberOf(preview(missing, 0.4).original), 10);
}

// The opened clip is kept: a file replaced under the same name shows through only after forget.
TEST_F(PreviewRendererTest, ForgetMakesTheNextPreviewOpenTheFileAnew) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "forgetAll" : "forget");
    const fs::path clip = dir / (all ? "all.mp4" : "one.mp4");
    const fs::path replacement = dir / "replacement.mp4";
    makeCountingClip(clip, 1, "64x48");
    makeCountingClip(replacement, 1, "96x64");
    EXPECT_EQ(preview(clip, 0.2).size, (Size{64, 48}));
    fs::rename(replacement, clip);
    EXPECT_EQ(preview(clip, 0.4).size, (Size{64, 48}));
    if (all) {
      renderer.forgetAll();
    } else {
      renderer.forget(clip);
    }
    const FramePreview fresh = preview(clip, 0.4);
    EXPECT_EQ(fresh.size, (Size{96, 64}));
    EXPECT_EQ(frameNumberOf(fresh.original), 10);
  }
}

// Only a few clips keep their decoder open; going back to one that was closed meanwhile opens
// it again without the caller noticing.
TEST_F(PreviewRendererTest, ClipsClosedToSaveMemoryReopenWhenVisitedAgain) {
  std::vector<fs::path> clips;
  for (int i = 0; i < 6; ++i) {
    clips.push_back(dir / ("clip" + std::to_string(i) + ".mp4"));
    makeCountingClip(clips.back(), 2);
  }
  for (const fs::path& clip : clips) EXPECT_EQ(frameNumberOf(preview(clip, 0.4).original), 10);
  for (const fs::path& clip : clips) {
    SCOPED_TRACE(clip.filename().string());
    EXPECT_EQ(frameNumberOf(preview(clip, 1.2).original), 30);
    EXPECT_EQ(frameNumberOf(preview(clip, 0.4).original), 10);
  }
}

}  // namespace
}  // namespace tonaldock
