#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "TonalDockCore/transcode/preview_renderer.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg;
using testing::TempDir;

// A grey clip whose frame n has luma 16 + 4n (25 frames per second, a key frame every 10).
void makeCountingClip(const fs::path& path, const std::string& size) {
  ffmpeg({"-f", "lavfi", "-i",
          "nullsrc=s=" + size + ":r=25:d=2,format=yuv420p,geq=lum='16+4*N':cb=128:cr=128", "-c:v",
          "libx264", "-qp", "0", "-g", "10", path.string()});
}

int frameNumberOf(const image::RGBA8Bitmap& bitmap) {
  const std::uint8_t* centre = bitmap.row(bitmap.height / 2) + (bitmap.width / 2) * 4;
  return static_cast<int>(std::lround(centre[0] * 219.0 / 255.0 / 4.0));
}

// Several threads scrub two clips at once, two threads per clip, with durations asked in
// between; every answer is the right frame of the right clip.
TEST(PreviewRendererConcurrency, ScrubbingTwoClipsAtOnceGivesEachTheRightFrames) {
  TempDir dir;
  const fs::path clips[] = {dir / "a.mp4", dir / "b.mp4"};
  makeCountingClip(clips[0], "64x48");
  makeCountingClip(clips[1], "96x64");
  PreviewRenderer renderer(image::RenderContext::makeUnmanaged());

  std::vector<std::future<void>> workers;
  for (int worker = 0; worker < 4; ++worker) {
    workers.push_back(std::async(std::launch::async, [&, worker] {
      const fs::path& clip = clips[worker % 2];
      const double width = worker % 2 ? 96 : 64;
      for (int step = 0; step < 6; ++step) {
        const int frame = (worker * 7 + step * 13) % 50;
        const FramePreview result = renderer.preview(clip, frame / 25.0, std::nullopt, {});
        EXPECT_EQ(result.size.width, width);
        EXPECT_EQ(frameNumberOf(result.original), frame);
        EXPECT_EQ(result.graded, result.original);
        EXPECT_NEAR(renderer.duration(clip), 2.0, 0.05);
      }
    }));
  }
  for (auto& w : workers) w.get();
}

// A forget() during a long decode stops it: the preview fails with the time it was asked for,
// and the next one opens the clip again and succeeds.
TEST(PreviewRendererConcurrency, ForgetInterruptsARunningExtraction) {
  TempDir dir;
  const fs::path clip = dir / "long.mp4";
  // One key frame for a minute of pictures: the frame near the end takes long to reach.
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=60", "-c:v", "libx264", "-preset",
          "ultrafast", "-x264-params", "keyint=infinite:scenecut=0", clip.string()});
  PreviewRenderer renderer(image::RenderContext::makeUnmanaged());

  std::atomic<bool> done{false};
  auto running = std::async(std::launch::async, [&] {
    try {
      renderer.preview(clip, 59.5, std::nullopt, {});
      done = true;
      return std::optional<PreviewError>();
    } catch (const PreviewError& error) {
      done = true;
      return std::optional<PreviewError>(error);
    }
  });
  // Forgetting again and again until the call returns catches it wherever it is, even if the
  // first forget() came before the request had reached the renderer.
  while (!done) {
    renderer.forget(clip);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::optional<PreviewError> error = running.get();
  ASSERT_TRUE(error.has_value()) << "the extraction finished before it could be stopped";
  EXPECT_EQ(*error, PreviewError::frameUnavailable(clip, 59.5));

  const FramePreview again = renderer.preview(clip, 1.0, std::nullopt, {});
  EXPECT_NEAR(again.time, 1.0, 1e-6);
}

// forgetAll() while previews of both clips and duration queries are under way leaves the
// renderer usable: every call ends with a frame or an error, and later calls succeed.
TEST(PreviewRendererConcurrency, ForgetAllDuringRequestsLeavesTheRendererUsable) {
  TempDir dir;
  const fs::path clips[] = {dir / "a.mp4", dir / "b.mp4"};
  makeCountingClip(clips[0], "64x48");
  makeCountingClip(clips[1], "64x48");
  PreviewRenderer renderer(image::RenderContext::makeUnmanaged());

  std::atomic<bool> stop{false};
  std::thread forgetter([&] {
    while (!stop) {
      renderer.forgetAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  std::vector<std::future<void>> workers;
  for (int worker = 0; worker < 2; ++worker) {
    workers.push_back(std::async(std::launch::async, [&, worker] {
      for (int step = 0; step < 8; ++step) {
        const int frame = (step * 11 + worker * 5) % 50;
        try {
          const FramePreview result =
              renderer.preview(clips[worker], frame / 25.0, std::nullopt, {});
          EXPECT_EQ(frameNumberOf(result.original), frame);
        } catch (const PreviewError& error) {
          EXPECT_EQ(error.kind(), PreviewError::Kind::frameUnavailable) << error.message();
        }
        try {
          renderer.duration(clips[worker]);
        } catch (const PreviewError& error) {
          EXPECT_EQ(error.kind(), PreviewError::Kind::unreadable) << error.message();
        }
      }
    }));
  }
  for (auto& w : workers) w.get();
  stop = true;
  forgetter.join();
  EXPECT_EQ(frameNumberOf(renderer.preview(clips[0], 0.4, std::nullopt, {}).original), 10);
  EXPECT_NEAR(renderer.duration(clips[1]), 2.0, 0.05);
}

}  // namespace
}  // namespace tonaldock
