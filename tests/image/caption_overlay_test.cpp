// The caption's sizes and running text, the watermark, and how both are stored.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/image/running_text.h"
#include "TonalDockCore/image/watermark_overlay.h"
#include "tests/image/image_test_support.h"

namespace tonaldock {
namespace {

using image::Image;
using image::RenderContext;

constexpr std::uint8_t kGrey = 128;

Image greyFrame(int width, int height) {
  return testing::uniformPicture(width, height, {kGrey / 255.0f, kGrey / 255.0f, kGrey / 255.0f, 1});
}

image::RGBA8Bitmap render(const Image& picture, const image::Rect& region) {
  auto bitmap = RenderContext::make(1)->renderRGBA8(picture, region);
  EXPECT_TRUE(bitmap);
  return bitmap ? *bitmap : image::RGBA8Bitmap{};
}

// The pixels that differ from the grey frame, in image coordinates (origin bottom left).
testing::Box changed(const image::RGBA8Bitmap& bitmap) { return testing::changedPixels(bitmap, kGrey); }

TEST(Caption, WithoutPlaceholdersAtStandardSizeItIsTheFixedCaptionPixelForPixel) {
  // The fixed caption as it has always been drawn: 28-pixel Helvetica, 24 in from the lower
  // left, over the graded picture.
  const Image frame = greyFrame(640, 120);
  for (const char* text : {"Kunde Ä 01 — Hg", "AV Tea; WAVE", "C0007 10:00:00:00"}) {
    FilterSettings settings;
    settings.burnInText = text;
    const Image reference =
        Image::text(text, "Helvetica", 28, 1.0).translated(24, 24).compositedOver(frame);
    EXPECT_EQ(render(FilterChain(std::nullopt, settings).apply(frame), frame.extent()),
              render(reference, frame.extent()))
        << text;
  }
}

TEST(Caption, RelativeSizesFollowTheFrameHeightAndStandardStaysFixed) {
  struct Case {
    CaptionSize size;
    double share;  // of the frame height; 0 for the fixed size
  };
  for (const Case c : {Case{CaptionSize::standard, 0}, Case{CaptionSize::small, 0.025},
                       Case{CaptionSize::medium, 0.035}, Case{CaptionSize::large, 0.05}}) {
    std::vector<int> heights;
    for (const int frameHeight : {720, 2160}) {
      const Image frame = greyFrame(frameHeight * 16 / 9 / 4, frameHeight);
      FilterSettings settings;
      settings.burnInText = "{name} 10:00:00:00";  // placeholders: the running form
      settings.captionSize = c.size;
      const testing::Box box = changed(render(FilterChain(std::nullopt, settings).apply(frame, "0123"),
                                     frame.extent()));
      ASSERT_FALSE(box.empty());
      const CaptionMetrics metrics = captionMetrics(c.size, frameHeight);
      // The ink starts just inside the inset, which keeps the standard proportion.
      EXPECT_GE(box.minX, metrics.inset);
      EXPECT_LE(box.minX, metrics.inset + metrics.fontPixels * 0.2);
      if (c.share > 0) {
        EXPECT_NEAR(metrics.fontPixels, c.share * frameHeight, 0.5);
      }
      heights.push_back(box.height() - 4);  // without the 2-pixel rim above and below
    }
    if (c.share == 0) {
      EXPECT_EQ(heights[0], heights[1]) << storedValue(c.size);
    } else {
      EXPECT_NEAR(static_cast<double>(heights[1]) / heights[0], 3.0, 0.25) << storedValue(c.size);
    }
  }
}

TEST(RunningText, DigitsShareOneWidthSoTheTextAfterThemStaysPut) {
  const image::RunningText text("Helvetica", 40);
  const Image ones = text.render("11:11:11:11 A");
  const Image zeros = text.render("00:00:00:00 A");
  ASSERT_FALSE(ones.isEmpty());
  EXPECT_EQ(ones.extent(), zeros.extent());
  // The box is the font's: a text without descenders is as high as one with them.
  EXPECT_EQ(text.render("00").extent().height, text.render("gÄ").extent().height);
  EXPECT_TRUE(text.render("").isEmpty());
}

// A white image 64×32, fully opaque.
std::shared_ptr<const image::FloatRGBAImage> whitePicture() {
  auto picture = std::make_shared<image::FloatRGBAImage>();
  picture->width = 64;
  picture->height = 32;
  picture->pixels.assign(64 * 32 * 4, 1.0f);
  return picture;
}

TEST(Watermark, SitsWhereAskedAtTheAskedOpacityAndWidth) {
  const int w = 640, h = 360;
  const Image frame = greyFrame(w, h);
  const int margin = static_cast<int>(image::WatermarkOverlay::margin(frame.extent()));
  const int markW = 160, markH = 80;  // a quarter of the width, the picture's 2:1 kept
  struct Case {
    WatermarkPosition position;
    int x, y;  // expected lower-left corner
  };
  for (const Case c : {Case{WatermarkPosition::centre, (w - markW) / 2, (h - markH) / 2},
                       Case{WatermarkPosition::topLeft, margin, h - margin - markH},
                       Case{WatermarkPosition::topRight, w - margin - markW, h - margin - markH},
                       Case{WatermarkPosition::bottomLeft, margin, margin},
                       Case{WatermarkPosition::bottomRight, w - margin - markW, margin}}) {
    FilterSettings settings;
    settings.watermark = Watermark{WatermarkKind::image, "mark.png", c.position, 0.3f, 0.25f};
    const auto bitmap = render(FilterChain(std::nullopt, settings, whitePicture()).apply(frame),
                               frame.extent());
    const testing::Box box = changed(bitmap);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.minX, c.x) << storedValue(c.position);
    EXPECT_EQ(box.minY, c.y) << storedValue(c.position);
    EXPECT_EQ(box.width(), markW) << storedValue(c.position);
    EXPECT_EQ(box.height(), markH) << storedValue(c.position);
    // White at 30 % over grey 128: 128 + 0.3 · 127.
    const int centreRow = h - 1 - (c.y + markH / 2);
    const std::uint8_t* inside = bitmap.row(centreRow) + 4 * (c.x + markW / 2);
    EXPECT_NEAR(inside[0], 128 + 0.3 * 127, 1.0) << storedValue(c.position);
  }
}

// With a caption along the bottom, a watermark in a lower corner that would cover it sits one
// margin above the caption's line instead; one beside a short caption, or elsewhere, stays.
TEST(Watermark, InALowerCornerItKeepsClearOfTheCaption) {
  const int w = 640, h = 360;
  const Image frame = greyFrame(w, h);
  const int margin = static_cast<int>(image::WatermarkOverlay::margin(frame.extent()));
  const int markW = 160, markH = 80;
  FilterSettings captionOnly;
  captionOnly.burnInText = "A001_C002  10:00:00:00";
  const testing::Box caption =
      changed(render(FilterChain(std::nullopt, captionOnly).apply(frame), frame.extent()));
  ASSERT_FALSE(caption.empty());
  ASSERT_LT(caption.maxX, w - margin - markW) << "the caption must stay left of the right corner";
  struct Case {
    WatermarkPosition position;
    int x, y;  // expected lower-left corner of the mark
  };
  // The mark's lower edge one margin above the caption's box (its text image, rim included).
  const int lifted = [&] {
    FilterSettings settings = captionOnly;
    settings.watermark = Watermark{WatermarkKind::image, "mark.png",
                                   WatermarkPosition::bottomLeft, 0.3f, 0.25f};
    const auto bitmap = render(FilterChain(std::nullopt, settings, whitePicture()).apply(frame),
                               frame.extent());
    // The mark's own pixels: white at 30 % over grey, ten rows of it on end (an edge of the
    // caption's letters may have that shade too).
    const auto markAt = [&](int row) {
      const std::uint8_t* px = bitmap.row(h - 1 - row) + 4 * (margin + markW / 2);
      return std::abs(px[0] - (128 + 0.3 * 127)) < 2;
    };
    for (int row = 0; row + 10 < h; ++row) {
      bool run = true;
      for (int i = 0; i < 10 && run; ++i) run = markAt(row + i);
      if (run) return row;
    }
    return h;
  }();
  EXPECT_GE(lifted, caption.maxY + margin - 3) << "the mark still covers the caption";
  EXPECT_LE(lifted, caption.maxY + margin + 12) << "lifted further than a margin";
  for (const Case c : {Case{WatermarkPosition::bottomLeft, margin, lifted},
                       Case{WatermarkPosition::bottomRight, w - margin - markW, margin},
                       Case{WatermarkPosition::topLeft, margin, h - margin - markH}}) {
    FilterSettings settings = captionOnly;
    settings.watermark = Watermark{WatermarkKind::image, "mark.png", c.position, 0.3f, 0.25f};
    const auto bitmap = render(FilterChain(std::nullopt, settings, whitePicture()).apply(frame),
                               frame.extent());
    const std::uint8_t* inside = bitmap.row(h - 1 - (c.y + markH / 2)) + 4 * (c.x + markW / 2);
    EXPECT_NEAR(inside[0], 128 + 0.3 * 127, 1.0) << storedValue(c.position);
    const std::uint8_t* below = bitmap.row(h - 1 - (c.y - 2)) + 4 * (c.x + markW / 2);
    EXPECT_GT(std::abs(below[0] - (128 + 0.3 * 127)), 2.0)
        << storedValue(c.position) << ": the mark does not start at " << c.y;
  }
}

TEST(Watermark, ATextIsAsWideAsAskedAndAnImageWithoutItsPictureIsLeftOut) {
  const Image frame = greyFrame(640, 360);
  FilterSettings settings;
  settings.watermark = Watermark{WatermarkKind::text, "VORSCHAU", WatermarkPosition::centre, 0.5f, 0.5f};
  const testing::Box box = changed(render(FilterChain(std::nullopt, settings).apply(frame), frame.extent()));
  ASSERT_FALSE(box.empty());
  EXPECT_NEAR(box.width(), 320, 12);

  settings.watermark->kind = WatermarkKind::image;
  EXPECT_TRUE(changed(render(FilterChain(std::nullopt, settings).apply(frame), frame.extent())).empty());
}

TEST(OverlaySettings, StoredOnlyWhenChosenAndReadTolerantly) {
  FilterSettings plain;
  plain.burnInText = "x";
  const nlohmann::json written = encodeFilterSettings(plain);
  EXPECT_FALSE(written.contains("captionSize"));
  EXPECT_FALSE(written.contains("watermark"));
  // Settings stored before these choices existed read with the defaults.
  EXPECT_EQ(decodeFilterSettings(nlohmann::json::parse(
                R"({"levels":"limited","lutStrength":0.5,"dither":true,"burnInText":"A"})")),
            (FilterSettings{DataLevels::limited, 0.5f, true, "A"}));

  FilterSettings full = plain;
  full.captionSize = CaptionSize::large;
  full.watermark = Watermark{WatermarkKind::text, "ENTWURF", WatermarkPosition::bottomRight, 0.5f, 0.2f};
  EXPECT_EQ(decodeFilterSettings(encodeFilterSettings(full)), full);

  struct Case {
    const char* json;
    std::optional<Watermark> expected;
  };
  const Watermark defaults{WatermarkKind::image, "a.png", WatermarkPosition::centre, 0.3f, 0.25f};
  for (const Case& c : {
           Case{R"({"kind":"image","content":"a.png"})", defaults},
           Case{R"({"kind":"image","content":"a.png","opacity":7,"width":"x","position":"left"})",
                defaults},
           Case{R"({"kind":"video","content":"a.png"})", std::nullopt},
           Case{R"({"kind":"text","content":""})", std::nullopt},
           Case{R"("a.png")", std::nullopt},
       }) {
    const auto json = nlohmann::json::parse(std::string(R"({"watermark":)") + c.json + "}");
    EXPECT_EQ(decodeFilterSettings(json).watermark, c.expected) << c.json;
  }
  EXPECT_EQ(decodeFilterSettings(nlohmann::json::parse(R"({"captionSize":"huge"})")).captionSize,
            CaptionSize::standard);
}

}  // namespace
}  // namespace tonaldock
