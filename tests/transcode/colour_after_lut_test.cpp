// What an output says about its colour once a LUT is burnt in.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "tests/image/image_test_support.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg;
using testing::ffprobe;

class ColourAfterLUTTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

  // A short clip made with the given encoding arguments.
  fs::path clip(const std::string& name, const std::vector<std::string>& encoding) {
    const fs::path path = dir / name;
    std::vector<std::string> args{"-f", "lavfi", "-i",
                                  "testsrc2=size=320x240:rate=25:duration=0.12"};
    args.insert(args.end(), encoding.begin(), encoding.end());
    args.push_back(path.string());
    ffmpeg(args);
    return path;
  }

  fs::path render(const fs::path& source, const std::string& name, const CubeLUT* lut,
                  FilterSettings settings) {
    RenderJob job;
    job.source = source;
    job.destination = dir / name;
    if (lut) job.lut = *lut;
    job.filterSettings = settings;
    job.outputSettings.bitrate = 1'000'000;
    engine.render(job);
    return job.destination;
  }

  // "space/transfer/primaries/range" as ffprobe reports them.
  static std::string tags(const fs::path& file) {
    const auto probed = nlohmann::json::parse(
        ffprobe({"-select_streams", "v:0", "-show_entries",
                 "stream=color_space,color_transfer,color_primaries,color_range", "-of", "json",
                 file.string()}));
    const auto& s = probed["streams"].at(0);
    return s.value("color_space", "") + "/" + s.value("color_transfer", "") + "/" +
           s.value("color_primaries", "") + "/" + s.value("color_range", "");
  }

  // The decoded frames' checksums: equal when the pictures are.
  static std::string frames(const fs::path& file) {
    return testing::run({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v", "-f",
                         "framemd5", "-"})
        .out;
  }

  testing::TempDir dir;
  RenderEngine engine{image::RenderContext::makeUnmanaged()};
};

TEST_F(ColourAfterLUTTest, HLGThroughAnHLGToRec709LUTIsTaggedRec709) {
  TONALDOCK_REQUIRE_SHARED_LUTS(luts);
  const CubeLUT lut = CubeLUT::load(luts / "google_hlg_to_709_n33.cube");
  const fs::path hlg =
      clip("hlg.mov", {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt",
                       "yuv420p10le", "-colorspace", "bt2020nc", "-color_primaries", "bt2020",
                       "-color_trc", "arib-std-b67"});
  ASSERT_EQ(tags(hlg), "bt2020nc/arib-std-b67/bt2020/tv");

  FilterSettings rec709, asSource, none;
  asSource.colourAfterLUT = ColourAfterLUT::source;
  none.lutStrength = 0;
  struct Case {
    const char* name;
    const CubeLUT* lut;
    FilterSettings settings;
    const char* tags;
  };
  const Case cases[] = {
      {"rec709", &lut, rec709, "bt709/bt709/bt709/tv"},
      {"as-source", &lut, asSource, "bt2020nc/arib-std-b67/bt2020/tv"},
      {"strength-0", &lut, none, "bt2020nc/arib-std-b67/bt2020/tv"},
      {"no-lut", nullptr, rec709, "bt2020nc/arib-std-b67/bt2020/tv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = render(hlg, std::string(c.name) + ".mp4", c.lut, c.settings);
    EXPECT_EQ(tags(out), c.tags);
    EXPECT_EQ(ffprobe({"-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of",
                       "csv=p=0", out.string()}),
              "h264\n");
  }
}

// Clips already in Rec. 709, or silent about their colour, come out as before: the choice
// changes nothing, neither the tags nor a single pixel.
TEST_F(ColourAfterLUTTest, Rec709AndUntaggedClipsAreWrittenAsBefore) {
  const CubeLUT lut = testing::cubeFrom(9, [](float r, float g, float b) {
    return testing::RGBA{g, 0.2f + 0.5f * b, r * r, 1};
  });
  const std::vector<std::string> x264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                      "yuv420p"};
  std::vector<std::string> tagged = x264;
  tagged.insert(tagged.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                               "bt709"});
  struct Case {
    const char* name;
    std::vector<std::string> encoding;
    const char* tags;
  };
  const Case cases[] = {
      {"rec709.mov", tagged, "bt709/bt709/bt709/tv"},
      {"untagged-sd.mov", x264, "smpte170m/smpte170m/smpte170m/tv"},
  };
  FilterSettings asSource;
  asSource.colourAfterLUT = ColourAfterLUT::source;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = clip(c.name, c.encoding);
    const fs::path rec709 = render(source, std::string(c.name) + ".709.mp4", &lut, {});
    const fs::path same = render(source, std::string(c.name) + ".source.mp4", &lut, asSource);
    EXPECT_EQ(tags(rec709), c.tags);
    EXPECT_EQ(tags(same), c.tags);
    EXPECT_EQ(frames(rec709), frames(same));
  }
}

}  // namespace
}  // namespace tonaldock
