// How the preview renderer reaches a frame: whether it decodes on or seeks for a request that
// follows another, and that what it delivers is the frame a decode from the start gives.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/clip_colour.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/frame_picture.h"
#include "TonalDockCore/transcode/preview_renderer.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg;
using testing::TempDir;

// 2 s at 25 frames per second, a key frame every 10 frames (0, 0.4, 0.8 … s) and B-frames.
struct ClipKind {
  const char* name;
  std::vector<std::string> encoder;
};

const ClipKind kH264 = {"H.264 B-pyramid",
                        {"-c:v", "libx264", "-preset", "veryfast", "-x264-params",
                         "keyint=10:min-keyint=10:scenecut=0:bframes=3:b-pyramid=normal"}};
// x265 starts every group but the first with a clean random access picture whose leading
// pictures refer to the group before (open GOP).
const ClipKind kHEVC = {"HEVC open GOP",
                        {"-c:v", "libx265", "-preset", "veryfast", "-tag:v", "hvc1",
                         "-x265-params",
                         "log-level=error:keyint=10:min-keyint=10:scenecut=0:open-gop=1:bframes=3"}};

fs::path makeClip(const fs::path& folder, const ClipKind& kind, const std::string& container) {
  const fs::path clip = folder / (std::string(kind.name) + "." + container);
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=2"};
  args.insert(args.end(), kind.encoder.begin(), kind.encoder.end());
  args.insert(args.end(), {"-pix_fmt", "yuv420p", clip.string()});
  ffmpeg(args);
  return clip;
}

// Every frame of a clip as one decoder on one thread gives them from the start, rendered as
// the renderer renders its frames.
struct StraightFrame {
  double time;
  image::RGBA8Bitmap pixels;
};

std::vector<StraightFrame> decodeStraight(const fs::path& clip) {
  std::vector<StraightFrame> frames;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, clip.c_str(), nullptr, nullptr) < 0) return frames;
  media::InputFormatPtr format(raw);
  avformat_find_stream_info(raw, nullptr);
  const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVStream* stream = raw->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  media::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  decoder->pkt_timebase = stream->time_base;
  decoder->thread_count = 1;
  avcodec_open2(decoder.get(), codec, nullptr);
  const double start = raw->start_time != AV_NOPTS_VALUE ? raw->start_time / double(AV_TIME_BASE) : 0;
  media::FramePicture picture(media::clipColour(*stream->codecpar), image::DisplayRotation::none);
  const auto context = image::RenderContext::makeUnmanaged();
  media::PacketPtr packet = media::makePacket();
  media::FramePtr frame = media::makeFrame();
  auto drain = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const image::Image image = picture.image(*frame);
      frames.push_back({frame->best_effort_timestamp * av_q2d(stream->time_base) - start,
                        *context->renderRGBA8(image, image.extent())});
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(raw, packet.get()) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    drain();
  }
  avcodec_send_packet(decoder.get(), nullptr);
  drain();
  return frames;
}

const StraightFrame& nearestFrame(const std::vector<StraightFrame>& frames, double seconds) {
  const StraightFrame* best = &frames.front();
  for (const StraightFrame& f : frames) {
    if (std::fabs(f.time - seconds) < std::fabs(best->time - seconds)) best = &f;
  }
  return *best;
}

// Pairs of requests on one clip: after the first, the second either decodes on from where the
// decoder stands or seeks, and delivers the nearest frame.
TEST(PreviewSeekingTest, DecodesOnWithinAGroupAndSeeksOnlyWhereThatIsCheaper) {
  struct Pair {
    const char* what;
    double first, second;
    bool seeks;
    int mostFramesDecoded;  // by the second request
  };
  const Pair pairs[] = {
      {"a few frames ahead", 0.44, 0.56, false, 6},
      {"the last frame before the next key frame", 0.44, 0.76, false, 12},
      {"the second last before the next key frame", 0.48, 0.72, false, 12},
      {"less than half a frame before a key frame", 0.1, 0.8 - 0.01, true, 2},
      {"behind in the same group", 0.64, 0.52, true, 8},
      {"in the next group", 0.44, 1.0, true, 10},
      {"just past the next key frame", 0.72, 0.84, false, 6},
      {"the same time again", 0.52, 0.52, false, 0},
  };
  TempDir dir;
  for (const ClipKind& kind : {kH264, kHEVC}) {
    for (const char* container : {"mp4", "mov"}) {
      const fs::path clip = makeClip(dir.path(), kind, container);
      const std::vector<StraightFrame> straight = decodeStraight(clip);
      ASSERT_EQ(straight.size(), 50u);
      for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(kind.name) + " " + container + ": " + pair.what);
        PreviewRenderer renderer(image::RenderContext::makeUnmanaged(), 2);
        renderer.preview(clip, pair.first, std::nullopt, {});
        const PreviewStatistics before = renderer.statistics(clip);
        const FramePreview second = renderer.preview(clip, pair.second, std::nullopt, {});
        const PreviewStatistics after = renderer.statistics(clip);
        EXPECT_EQ(after.seeks - before.seeks, pair.seeks ? 1 : 0);
        EXPECT_LE(after.framesDecoded - before.framesDecoded, pair.mostFramesDecoded);
        const StraightFrame& expected = nearestFrame(straight, pair.second);
        EXPECT_NEAR(second.time, expected.time, 1e-6);
        EXPECT_TRUE(second.original == expected.pixels);
      }
    }
  }
}

// Targets on a key frame, inside a group and on the last frame before the next key frame (the
// leading pictures of an open group among them), asked in an order that seeks back and decodes
// on, with one and two frame threads: every delivered frame is the straight decode's.
TEST(PreviewSeekingTest, DeliveredFramesEqualAStraightDecode) {
  const double targets[] = {0.8,  0.92, 1.16, 0.4,  0.52, 0.76, 1.2,
                            0.72, 1.59, 0.0,  1.96, 0.36, 0.81, 1.17};
  TempDir dir;
  for (const auto& [kind, container] :
       {std::pair{kHEVC, "mp4"}, std::pair{kHEVC, "mov"}, std::pair{kH264, "mov"}}) {
    const fs::path clip = makeClip(dir.path(), kind, container);
    const std::vector<StraightFrame> straight = decodeStraight(clip);
    ASSERT_EQ(straight.size(), 50u);
    for (int threads : {1, 2}) {
      PreviewRenderer renderer(image::RenderContext::makeUnmanaged(), threads);
      for (double target : targets) {
        SCOPED_TRACE(std::string(kind.name) + " " + container + ", " + std::to_string(threads) +
                     " threads, " + std::to_string(target) + " s");
        const FramePreview result = renderer.preview(clip, target, std::nullopt, {});
        const StraightFrame& expected = nearestFrame(straight, target);
        EXPECT_NEAR(result.time, expected.time, 1e-6);
        EXPECT_TRUE(result.original == expected.pixels);
      }
      EXPECT_GT(renderer.statistics(clip).packetsSkipped, 0);
    }
  }
}

// A request stopped halfway fails, and leaves the decoder where it was: a later time in the
// same group is reached by decoding on.
TEST(PreviewSeekingTest, AStoppedRequestLeavesItsPositionToTheNext) {
  TempDir dir;
  const fs::path clip = dir / "long group.mp4";
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=4", "-c:v", "libx264", "-preset",
          "ultrafast", "-x264-params", "keyint=100:scenecut=0", clip.string()});
  PreviewRenderer renderer(image::RenderContext::makeUnmanaged(), 2);
  renderer.preview(clip, 0.2, std::nullopt, {});

  std::stop_source stop;
  PreviewProgress progress;
  progress.stop = stop.get_token();
  int approximations = 0;
  progress.approximate = [&](const FramePreview& early) {
    ++approximations;
    // Made at the size it is shown at, not at the exact picture's.
    EXPECT_EQ(early.size, (Size{64, 36}));
    stop.request_stop();  // the user moved on while the first picture showed
  };
  progress.approximateAfter = std::chrono::milliseconds(0);
  progress.approximateSide = 64;
  const std::int64_t decodedBefore = renderer.statistics(clip).framesDecoded;
  try {
    renderer.preview(clip, 3.5, std::nullopt, {}, progress);
    ADD_FAILURE() << "the stopped request delivered a frame";
  } catch (const PreviewError& error) {
    EXPECT_EQ(error, PreviewError::frameUnavailable(clip, 3.5));
  }
  EXPECT_EQ(approximations, 1);
  EXPECT_LT(renderer.statistics(clip).framesDecoded - decodedBefore, 10);

  const PreviewStatistics before = renderer.statistics(clip);
  const FramePreview later = renderer.preview(clip, 3.0, std::nullopt, {});
  EXPECT_NEAR(later.time, 3.0, 1e-6);
  EXPECT_EQ(renderer.statistics(clip).seeks, before.seeks);
}

// Quick pictures for a moving position: the key frame at or before the time, small; a key
// frame decoded once comes from memory when the hand returns to its group.
TEST(PreviewSeekingTest, QuickPicturesAreKeyFramesKeptSmall) {
  TempDir dir;
  const fs::path clip = makeClip(dir.path(), kH264, "mp4");
  PreviewRenderer renderer(image::RenderContext::makeUnmanaged(), 2);
  const FramePreview first = renderer.quickPreview(clip, 1.1, std::nullopt, {}, 80);
  EXPECT_NEAR(first.time, 0.8, 1e-6);
  EXPECT_EQ(first.size, (Size{80, 45}));
  EXPECT_NEAR(renderer.quickPreview(clip, 0.3, std::nullopt, {}, 80).time, 0.0, 1e-6);

  const PreviewStatistics decoded = renderer.statistics(clip);
  const FramePreview again = renderer.quickPreview(clip, 1.15, std::nullopt, {}, 80);
  EXPECT_EQ(again.original, first.original);
  EXPECT_EQ(renderer.statistics(clip), decoded);
}

// The rows of `bitmap`'s lower-left quarter with white in them: where the caption is.
int captionRows(const image::RGBA8Bitmap& bitmap) {
  int rows = 0;
  for (int row = bitmap.height / 2; row < bitmap.height; ++row) {
    bool white = false;
    for (int x = 0; x < bitmap.width / 2 && !white; ++x) white = bitmap.row(row)[4 * x] > 200;
    rows += white;
  }
  return rows;
}

// A picture for a moving position, and a stand-in, look like the exact picture at their size:
// the caption of their own frame, drawn in proportion, and the watermark.
TEST(PreviewSeekingTest, QuickPicturesAndStandInsCarryCaptionAndWatermark) {
  TempDir dir;
  const fs::path clip = dir / "grey.mp4";
  ffmpeg({"-f", "lavfi", "-i", "color=c=0x404040:s=640x360:r=25:d=2", "-c:v", "libx264",
          "-x264-params", "keyint=50:scenecut=0", clip.string()});
  FilterSettings settings;
  settings.burnInText = "{timecode}";
  settings.watermark = Watermark{WatermarkKind::text, "VORSCHAU", WatermarkPosition::centre,
                                 0.5f, 0.5f};
  PreviewRenderer renderer(image::RenderContext::makeUnmanaged(), 2);
  const FramePreview exact = renderer.preview(clip, 0.0, std::nullopt, settings);
  const FramePreview quick = renderer.quickPreview(clip, 0.0, std::nullopt, settings, 320);
  ASSERT_EQ(quick.graded.width, 320);
  const int exactRows = captionRows(exact.graded);
  ASSERT_GT(exactRows, 10);
  EXPECT_NEAR(captionRows(quick.graded), exactRows / 2.0, 2.0);
  // The watermark's text lies across the middle.
  int bright = 0;
  for (int x = 80; x < 240; ++x) bright += quick.graded.row(90)[4 * x] > 0x60 ||
                                           quick.graded.row(quick.graded.height / 2)[4 * x] > 0x60;
  EXPECT_GT(bright, 5);

  PreviewProgress progress;
  progress.approximateAfter = std::chrono::milliseconds(0);
  progress.approximateSide = 320;
  std::optional<FramePreview> standIn;
  progress.approximate = [&](const FramePreview& early) { standIn = early; };
  renderer.preview(clip, 1.9, std::nullopt, settings, progress);
  ASSERT_TRUE(standIn);
  EXPECT_NEAR(captionRows(standIn->graded), exactRows / 2.0, 2.0);
}

}  // namespace
}  // namespace tonaldock
