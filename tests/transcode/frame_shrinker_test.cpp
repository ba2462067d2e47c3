// Renders scale each frame to the written size before grading. Whatever way the shrinker takes
// (its own copy of the chroma, or the frame's own planes at exactly half the size), the grading
// must see the pixels swscale gives for the whole frame in 4:4:4, and a picture still in use
// must not change under a later frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "TonalDockCore/transcode/frame_shrinker.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace tonaldock::media {
namespace {

// A frame with fine detail in every plane, and different in each, so that a plane taken from
// the wrong place or read with the wrong stride shows.
FramePtr patternFrame(AVPixelFormat format, int width, int height, std::uint32_t seed) {
  FramePtr frame = makeFrame();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  const int depth = d->comp[0].depth;
  const int maximum = (1 << depth) - 1;
  for (int p = 0; p < 3 && frame->data[p]; ++p) {
    const int w = p == 0 ? width : AV_CEIL_RSHIFT(width, d->log2_chroma_w);
    const int h = p == 0 ? height : AV_CEIL_RSHIFT(height, d->log2_chroma_h);
    // Semi-planar chroma: both components side by side in the second plane.
    const int samples = d->comp[1].plane == d->comp[2].plane && p == 1 ? 2 * w : w;
    if (p == 2 && d->comp[1].plane == d->comp[2].plane) break;
    std::uint32_t state = seed * 7919u + static_cast<std::uint32_t>(p);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = frame->data[p] + static_cast<std::ptrdiff_t>(y) * frame->linesize[p];
      for (int x = 0; x < samples; ++x) {
        state = state * 1664525u + 1013904223u;
        const int ramp = (x * (p + 1) * 3 + y * (3 - p) * 2) % (maximum + 1);
        const int value = (ramp + static_cast<int>(state >> 24) * maximum / 1024) % (maximum + 1);
        if (depth > 8) {
          // Semi-planar high-depth formats keep their bits at the top of each sample.
          const int shift = d->comp[p].shift;
          reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(value << shift);
        } else {
          row[x] = static_cast<std::uint8_t>(value);
        }
      }
    }
  }
  return frame;
}

// The whole frame scaled by swscale into planar 4:4:4 of its depth, values left in their range
// and matrix.
FramePtr wholeFrameScaled(const AVFrame& frame, AVPixelFormat target, int width, int height) {
  SwsPtr scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                               width, height, target, SWS_LANCZOS, nullptr, nullptr, nullptr));
  if (!scaler) return nullptr;
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler.get(), &inverse, &sourceRange, &table, &targetRange,
                               &brightness, &contrast, &saturation) >= 0) {
    sws_setColorspaceDetails(scaler.get(), inverse, sourceRange, inverse, sourceRange,
                             brightness, contrast, saturation);
  }
  FramePtr out = makeFrame();
  out->format = target;
  out->width = width;
  out->height = height;
  if (av_frame_get_buffer(out.get(), 0) < 0) return nullptr;
  sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, out->data, out->linesize);
  return out;
}

// The first plane and row where two planar 4:4:4 frames differ, or "" when they are the same.
std::string firstDifference(const AVFrame& a, const AVFrame& b) {
  if (a.format != b.format || a.width != b.width || a.height != b.height) {
    return std::string("layout ") + av_get_pix_fmt_name(static_cast<AVPixelFormat>(a.format)) +
           " " + std::to_string(a.width) + "x" + std::to_string(a.height);
  }
  const int bytes = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(a.format))->comp[0].depth > 8
                        ? 2
                        : 1;
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < a.height; ++y) {
      if (std::memcmp(a.data[p] + static_cast<std::ptrdiff_t>(y) * a.linesize[p],
                      b.data[p] + static_cast<std::ptrdiff_t>(y) * b.linesize[p],
                      static_cast<std::size_t>(a.width) * bytes) != 0) {
        return "plane " + std::to_string(p) + " row " + std::to_string(y);
      }
    }
  }
  return "";
}

struct ShrinkCase {
  const char* name;
  AVPixelFormat source;
  int width, height;
  int toWidth, toHeight;
  AVPixelFormat expected;
};

void PrintTo(const ShrinkCase& c, std::ostream* out) { *out << c.name; }

class FrameShrinkerSizedTo : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(FrameShrinkerSizedTo, GivesWhatSwscaleGivesForTheWholeFrame) {
  const ShrinkCase& c = GetParam();
  FramePtr source = patternFrame(c.source, c.width, c.height, 1);
  ASSERT_TRUE(source);
  FrameShrinker shrinker;
  FramePtr sized = shrinker.sizedTo(*source, c.toWidth, c.toHeight);
  ASSERT_TRUE(sized);
  FramePtr expected = wholeFrameScaled(*source, c.expected, c.toWidth, c.toHeight);
  ASSERT_TRUE(expected);
  EXPECT_EQ(firstDifference(*sized, *expected), "");
}

TEST_P(FrameShrinkerSizedTo, APictureInUseKeepsItsPixelsWhileTheNextFrameIsScaled) {
  const ShrinkCase& c = GetParam();
  FramePtr first = patternFrame(c.source, c.width, c.height, 1);
  FramePtr second = patternFrame(c.source, c.width, c.height, 2);
  ASSERT_TRUE(first && second);
  FrameShrinker shrinker;
  FramePtr held = shrinker.sizedTo(*first, c.toWidth, c.toHeight);
  ASSERT_TRUE(held);
  // The decoder reuses the buffers of frames given back to it.
  first.reset();
  FramePtr next = shrinker.sizedTo(*second, c.toWidth, c.toHeight);
  ASSERT_TRUE(next);
  FramePtr firstAgain = patternFrame(c.source, c.width, c.height, 1);
  EXPECT_EQ(firstDifference(*held, *wholeFrameScaled(*firstAgain, c.expected, c.toWidth,
                                                     c.toHeight)),
            "");
  EXPECT_EQ(firstDifference(*next, *wholeFrameScaled(*second, c.expected, c.toWidth,
                                                     c.toHeight)),
            "");
}

TEST_P(FrameShrinkerSizedTo, LetsTheSourceFrameGoWithTheCallersReference) {
  // A decoded frame still referred to cannot go back to the decoder's pool, which then grows
  // by a frame for every one held.
  const ShrinkCase& c = GetParam();
  FramePtr source = patternFrame(c.source, c.width, c.height, 1);
  ASSERT_TRUE(source);
  FrameShrinker shrinker;
  shrinker.sizedTo(*source, c.toWidth, c.toHeight).reset();
  for (const AVBufferRef* buffer : source->buf) {
    if (buffer) {
      EXPECT_EQ(av_buffer_get_ref_count(buffer), 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FrameShrinkerSizedTo,
    ::testing::Values(
        // Exactly half of 4:2:0: the frame's own chroma planes have the written size.
        ShrinkCase{"half_420_10bit", AV_PIX_FMT_YUV420P10LE, 960, 540, 480, 270,
                   AV_PIX_FMT_YUV444P10LE},
        ShrinkCase{"half_420_8bit", AV_PIX_FMT_YUV420P, 960, 540, 480, 270, AV_PIX_FMT_YUV444P},
        ShrinkCase{"half_420_odd", AV_PIX_FMT_YUV420P, 1001, 561, 501, 281, AV_PIX_FMT_YUV444P},
        // Every other size or layout scales the chroma as well.
        ShrinkCase{"third_420_10bit", AV_PIX_FMT_YUV420P10LE, 960, 540, 320, 180,
                   AV_PIX_FMT_YUV444P10LE},
        ShrinkCase{"half_422_10bit", AV_PIX_FMT_YUV422P10LE, 960, 540, 480, 270,
                   AV_PIX_FMT_YUV444P10LE},
        ShrinkCase{"half_nv12", AV_PIX_FMT_NV12, 960, 540, 480, 270, AV_PIX_FMT_YUV444P},
        ShrinkCase{"half_420_9bit", AV_PIX_FMT_YUV420P9LE, 960, 540, 480, 270,
                   AV_PIX_FMT_YUV444P10LE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tonaldock::media
