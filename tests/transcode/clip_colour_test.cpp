#include "TonalDockCore/transcode/clip_colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TonalDockCore/transcode/preview_renderer.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using media::clipColour;
using media::ClipColour;
using testing::ffmpeg;
using testing::ffprobe;

struct ParametersDeleter {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

TEST(ClipColourTest, ReadingRuleAndOutputTagsComeFromOneDecision) {
  struct Case {
    const char* name;
    int width, height;
    AVPixelFormat format;
    AVColorSpace space;
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
    AVColorRange range;
    ClipColour expected;
  };
  constexpr auto none = AVCOL_SPC_UNSPECIFIED;
  constexpr auto noPrimaries = AVCOL_PRI_UNSPECIFIED;
  constexpr auto noTransfer = AVCOL_TRC_UNSPECIFIED;
  constexpr auto noRange = AVCOL_RANGE_UNSPECIFIED;
  constexpr auto bt601 = image::YCbCrMatrix::bt601;
  constexpr auto bt709 = image::YCbCrMatrix::bt709;
  constexpr auto bt2020 = image::YCbCrMatrix::bt2020;
  // clang-format off
  const Case cases[] = {
      {"untagged HD", 1920, 1080, AV_PIX_FMT_YUV420P, none, noPrimaries, noTransfer, noRange,
       {bt709, false, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709}},
      {"untagged 720p is HD", 1280, 720, AV_PIX_FMT_YUV420P10LE, none, noPrimaries, noTransfer,
       noRange,
       {bt709, false, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709}},
      {"untagged 525-line SD", 640, 480, AV_PIX_FMT_YUV420P, none, noPrimaries, noTransfer, noRange,
       {bt601, false, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M}},
      {"untagged 625-line SD", 720, 576, AV_PIX_FMT_YUV422P, none, noPrimaries, noTransfer, noRange,
       {bt601, false, AVCOL_SPC_BT470BG, AVCOL_PRI_BT470BG, AVCOL_TRC_SMPTE170M}},
      {"untagged full-range format", 1920, 1080, AV_PIX_FMT_YUVJ420P, none, noPrimaries,
       noTransfer, noRange,
       {bt709, true, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709}},
      {"range tag beats the format", 1920, 1080, AV_PIX_FMT_YUVJ420P, none, noPrimaries, noTransfer,
       AVCOL_RANGE_MPEG,
       {bt709, false, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709}},
      {"matrix tag beats the size", 640, 480, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, noPrimaries,
       noTransfer, noRange,
       {bt709, false, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709}},
      {"full tags kept", 3840, 2160, AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_NCL,
       AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_RANGE_MPEG,
       {bt2020, false, AVCOL_SPC_BT2020_NCL, AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084}},
      {"tagged matrix fills its own system", 3840, 2160, AV_PIX_FMT_YUV420P10LE,
       AVCOL_SPC_BT2020_NCL, noPrimaries, noTransfer, noRange,
       {bt2020, false, AVCOL_SPC_BT2020_NCL, AVCOL_PRI_BT2020, AVCOL_TRC_BT2020_10}},
      {"primaries alone are kept", 1920, 1080, AV_PIX_FMT_YUV420P, none, AVCOL_PRI_SMPTE432,
       noTransfer, noRange,
       {bt709, false, AVCOL_SPC_BT709, AVCOL_PRI_SMPTE432, AVCOL_TRC_BT709}},
      // The output is YCbCr made with the rule it names: never the source's RGB, nor an exact
      // rule the reader does not have.
      {"RGB source", 1920, 1080, AV_PIX_FMT_GBRP10LE, AVCOL_SPC_RGB, noPrimaries, noTransfer,
       AVCOL_RANGE_JPEG,
       {bt709, true, AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709}},
      {"constant luminance read as non-constant", 3840, 2160, AV_PIX_FMT_YUV420P10LE,
       AVCOL_SPC_BT2020_CL, AVCOL_PRI_BT2020, AVCOL_TRC_BT2020_10, AVCOL_RANGE_MPEG,
       {bt2020, false, AVCOL_SPC_BT2020_NCL, AVCOL_PRI_BT2020, AVCOL_TRC_BT2020_10}},
      {"FCC read as BT.601", 1920, 1080, AV_PIX_FMT_YUV420P, AVCOL_SPC_FCC, noPrimaries, noTransfer,
       noRange,
       {bt601, false, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AVCodecParameters, ParametersDeleter> p(avcodec_parameters_alloc());
    p->width = c.width;
    p->height = c.height;
    p->format = c.format;
    p->color_space = c.space;
    p->color_primaries = c.primaries;
    p->color_trc = c.transfer;
    p->color_range = c.range;
    const ClipColour colour = clipColour(*p);
    EXPECT_EQ(colour.matrix, c.expected.matrix);
    EXPECT_EQ(colour.fullRange, c.expected.fullRange);
    EXPECT_STREQ(av_color_space_name(colour.space), av_color_space_name(c.expected.space));
    EXPECT_STREQ(av_color_primaries_name(colour.primaries),
                 av_color_primaries_name(c.expected.primaries));
    EXPECT_STREQ(av_color_transfer_name(colour.transfer),
                 av_color_transfer_name(c.expected.transfer));
  }
}

class ColourTagRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

  testing::TempDir dir;
  RenderEngine engine{image::RenderContext::makeUnmanaged()};
};

TEST_F(ColourTagRenderTest, OutputsNameTheRuleTheirSourceWasReadWith) {
  struct Case {
    const char* name;
    const char* size;
    std::vector<std::string> encoding;
    OutputContainer container;
    const char* space;
    const char* transfer;
    const char* primaries;
    const char* range;
  };
  const std::vector<std::string> x264{"-c:v", "libx264", "-preset", "ultrafast"};
  std::vector<std::string> x264Tagged = x264;
  x264Tagged.insert(x264Tagged.end(), {"-colorspace", "bt709", "-color_primaries", "bt709",
                                       "-color_trc", "bt709", "-color_range", "tv"});
  const std::vector<std::string> mjpeg{"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"};
  constexpr auto mov = OutputContainer::mov;
  constexpr auto mp4 = OutputContainer::mp4;
  // clang-format off
  const Case cases[] = {
      {"untagged-hd", "1920x1080", x264, mov, "bt709", "bt709", "bt709", "tv"},
      {"untagged-sd", "640x480", x264, mp4, "smpte170m", "smpte170m", "smpte170m", "tv"},
      {"full-range-mjpeg", "320x240", mjpeg, mov, "bt470bg", "smpte170m", "bt470bg", "pc"},
      {"tagged-sd", "640x480", x264Tagged, mp4, "bt709", "bt709", "bt709", "tv"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const fs::path source = dir / (std::string(c.name) + ".mov");
    std::vector<std::string> args{
        "-f", "lavfi", "-i", std::string("testsrc2=size=") + c.size + ":rate=25:duration=0.08"};
    args.insert(args.end(), c.encoding.begin(), c.encoding.end());
    args.push_back(source.string());
    ffmpeg(args);
    SCOPED_TRACE(std::string(c.name) + " as " + label(c.container));
    RenderJob job;
    job.source = source;
    job.destination =
        dir / (std::string(c.name) + ".out." + std::string(fileExtension(c.container)));
    job.outputSettings.container = c.container;
    job.outputSettings.bitrate = 1'000'000;
    engine.render(job);
    const auto probed = nlohmann::json::parse(
        ffprobe({"-select_streams", "v:0", "-show_entries",
                 "stream=color_space,color_transfer,color_primaries,color_range", "-of", "json",
                 job.destination.string()}));
    const auto& stream = probed["streams"].at(0);
    EXPECT_EQ(stream.value("color_space", ""), c.space);
    EXPECT_EQ(stream.value("color_transfer", ""), c.transfer);
    EXPECT_EQ(stream.value("color_primaries", ""), c.primaries);
    EXPECT_EQ(stream.value("color_range", ""), c.range);
    // The container says it too, not only the video stream's own headers.
    EXPECT_NE(testing::readFile(job.destination).find("colr"), std::string::npos);
  }
}

// A player that follows the output's tags shows the colours the preview showed: both come from
// the one reading rule, and the tags name it. Untagged HD is where players guess BT.601.
TEST_F(ColourTagRenderTest, PlayersFollowingTheTagsSeeThePreviewsColours) {
  struct Case {
    const char* name;
    const char* size;
    std::vector<std::string> encoding;
  };
  const Case cases[] = {
      {"untagged-hd", "1280x720", {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"}},
      {"untagged-sd", "640x480", {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"}},
      {"full-range-mjpeg", "320x240", {"-c:v", "mjpeg", "-q:v", "1", "-pix_fmt", "yuvj420p"}},
  };
  PreviewRenderer previews{image::RenderContext::makeUnmanaged()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = dir / (std::string(c.name) + ".mov");
    std::vector<std::string> args{"-f", "lavfi", "-i",
                                  std::string("color=c=0xC02848:size=") + c.size +
                                      ":rate=25:duration=0.08"};
    args.insert(args.end(), c.encoding.begin(), c.encoding.end());
    args.push_back(source.string());
    ffmpeg(args);
    RenderJob job;
    job.source = source;
    job.destination = dir / (std::string(c.name) + ".out.mp4");
    job.outputSettings.bitrate = 2'000'000;
    engine.render(job);

    const FramePreview preview = previews.preview(source, 0.0, std::nullopt, FilterSettings{});
    const std::uint8_t* shown =
        preview.original.row(preview.original.height / 2) + preview.original.width / 2 * 4;
    const fs::path played = dir / (std::string(c.name) + ".rgb");
    ffmpeg({"-i", job.destination.string(), "-frames:v", "1", "-vf", "crop=2:2,format=rgb24",
            "-f", "rawvideo", played.string()});
    const std::string pixel = testing::readFile(played);
    ASSERT_GE(pixel.size(), 3u);
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(int{static_cast<std::uint8_t>(pixel[channel])}, int{shown[channel]}, 4)
          << "channel " << channel;
    }
  }
}

}  // namespace
}  // namespace tonaldock
