#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::cliPath;
using testing::run;

TEST(ScanCommand, ListsClipsAsTextAndJSON) {
  testing::TempDir dir;
  fs::create_directories(dir / "Proxy");
  testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-t", "1", "-c:v",
                   "libx264", "-pix_fmt", "yuv420p", (dir / "Proxy" / "A.mov").string()});
  fs::create_directories(dir / "Sub");
  fs::copy_file(dir / "Proxy" / "A.mov", dir / "Sub" / "B.mp4");
  testing::writeFile(dir / "broken.mov", "not a movie");

  auto text = run({cliPath().string(), "scan", dir.path().string()});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_EQ(text.out,
            "Proxy/A.mov  320×180 quer · 8 Bit · 1,0 s · Proxy (Proxy-Ordner)\n"
            "Sub/B.mp4  320×180 quer · 8 Bit · 1,0 s · Proxy (Auflösung)\n"
            "broken.mov  nicht verwendbar: Das Dateiformat wird nicht erkannt oder die Datei ist "
            "beschädigt.\n");

  auto json = run({cliPath().string(), "scan", "--json", "--no-recursive", "--all",
                   dir.path().string()});
  EXPECT_EQ(json.exitStatus, 0) << json.err;
  auto parsed = nlohmann::json::parse(json.out);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0]["path"], (dir / "broken.mov").string());
  EXPECT_EQ(parsed[0]["width"], 0);
  EXPECT_TRUE(parsed[0]["bitDepth"].is_null());
  EXPECT_TRUE(parsed[0]["proxyRule"].is_null());
  EXPECT_TRUE(parsed[0]["unavailable"].is_string());

  auto all = run({cliPath().string(), "scan", "--json", dir.path().string()});
  auto clips = nlohmann::json::parse(all.out);
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0]["proxyRule"], "proxyFolder");
  EXPECT_EQ(clips[0]["bitDepth"], 8);
  EXPECT_NEAR(clips[0]["duration"].get<double>(), 1.0, 0.1);
  EXPECT_EQ(clips[1]["proxyRule"], "resolution");
  EXPECT_TRUE(clips[1]["unavailable"].is_null());
}

TEST(ScanCommand, Errors) {
  testing::TempDir dir;
  auto missing = run({cliPath().string(), "scan", (dir / "absent").string()});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("kann nicht gelesen werden"), std::string::npos) << missing.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan"}, {"scan", "a", "b"}, {"scan", "--recursive", "a"}}) {
    std::vector<std::string> argv = {cliPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto usage = run(argv);
    EXPECT_EQ(usage.exitStatus, 2);
    EXPECT_NE(usage.err.find("Aufruf: tonal-dock-cli scan"), std::string::npos) << usage.err;
  }
}

}  // namespace
}  // namespace tonaldock
