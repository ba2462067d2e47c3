// A GoPro card on the command line: scan lists the camera's proxy by the original's name,
// transcode makes an editing proxy that check-proxy accepts, and check-proxy names what
// does not match.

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

class CameraCardCli : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = card.path() / "DCIM" / "100GOPRO";
    fs::create_directories(folder);
    auto make = [&](const std::string& size, const fs::path& file) {
      testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=0.4",
                       "-f", "lavfi", "-i", "sine=frequency=440:duration=0.4", "-c:v", "libx264",
                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                       "-timecode", "00:01:00:00", "-f", "mp4", file.string()});
    };
    make("1920x1088", folder / "GX010042.MP4");
    make("320x180", folder / "GL010042.LRV");
    testing::writeFile(folder / "A001.R3D", "RED RAW");
  }

  testing::TempDir card;
  fs::path folder;
};

TEST_F(CameraCardCli, ScanListsTheCameraProxyForItsOriginal) {
  const auto proxies = run({cliPath().string(), "scan", card.path().string()});
  EXPECT_EQ(proxies.exitStatus, 0) << proxies.err;
  EXPECT_EQ(proxies.out,
            "DCIM/100GOPRO/A001.R3D  nicht verwendbar: RAW-Format (R3D) – bitte die Proxys der "
            "Kamera oder eine ProRes-Kopie verwenden.\n"
            "DCIM/100GOPRO/GL010042.LRV  320×180 quer · 8 Bit · 0,4 s · Proxy (Kamera-Proxy) "
            "für DCIM/100GOPRO/GX010042.MP4\n");

  const auto all = run({cliPath().string(), "scan", "--all", "--json", card.path().string()});
  EXPECT_EQ(all.exitStatus, 0) << all.err;
  const auto clips = nlohmann::json::parse(all.out);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[1]["path"], (folder / "GX010042.MP4").string());
  EXPECT_EQ(clips[1]["name"], "GX010042");
  EXPECT_TRUE(clips[1]["proxyRule"].is_null());

  const auto json = run({cliPath().string(), "scan", "--json", card.path().string()});
  const auto listed = nlohmann::json::parse(json.out);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["name"], "GX010042");
  EXPECT_EQ(listed[1]["proxyRule"], "cameraProxy");
  EXPECT_EQ(listed[1]["original"], (folder / "GX010042.MP4").string());
}

TEST_F(CameraCardCli, CheckProxyAcceptsTheEditingProxyAndNamesWhatDiffers) {
  // The camera's own proxy has another name; everything else already matches.
  const auto raw = run({cliPath().string(), "check-proxy", (folder / "GX010042.MP4").string(),
                        (folder / "GL010042.LRV").string()});
  EXPECT_EQ(raw.exitStatus, 1);
  EXPECT_NE(raw.out.find("✗ Basisname: Quelle GX010042, Proxy GL010042\n"), std::string::npos)
      << raw.out;
  EXPECT_NE(raw.out.find("✓ Start-Timecode: 00:01:00:00\n"), std::string::npos) << raw.out;
  EXPECT_NE(raw.out.find("Der Proxy ist nicht verknüpfbar."), std::string::npos);

  testing::TempDir out;
  const fs::path proxy = out / "GX010042.mov";
  const auto made = run({cliPath().string(), "transcode", (folder / "GL010042.LRV").string(),
                         proxy.string(), "--timecode"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const auto check = run(
      {cliPath().string(), "check-proxy", (folder / "GX010042.MP4").string(), proxy.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.out;
  EXPECT_EQ(check.out,
            "✓ Basisname: GX010042\n"
            "✓ Start-Timecode: 00:01:00:00\n"
            "✓ Bildrate: 25\n"
            "✓ Anzahl Bilder: 10\n"
            "✓ Anzahl Tonspuren: 1\n"
            "✓ Kanäle je Tonspur: 1\n"
            "Der Proxy ist verknüpfbar.\n");
}

TEST_F(CameraCardCli, CheckProxyErrors) {
  const auto missing = run({cliPath().string(), "check-proxy", (folder / "absent.MP4").string(),
                            (folder / "GL010042.LRV").string()});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err, "Die Quelle „" + (folder / "absent.MP4").string() +
                             "“ lässt sich nicht öffnen: Datei oder Ordner nicht gefunden.\n");
  const auto noProxy = run({cliPath().string(), "check-proxy", (folder / "GX010042.MP4").string(),
                            "/fehlt/A001.mov"});
  EXPECT_EQ(noProxy.exitStatus, 1);
  EXPECT_EQ(noProxy.err,
            "Der Proxy „/fehlt/A001.mov“ lässt sich nicht öffnen: Datei oder Ordner nicht gefunden.\n");
  const auto usage = run({cliPath().string(), "check-proxy", "one"});
  EXPECT_EQ(usage.exitStatus, 2);
  EXPECT_NE(usage.err.find("Aufruf: tonal-dock-cli check-proxy"), std::string::npos);
  const auto help = run({cliPath().string(), "--help"});
  EXPECT_NE(help.out.find("check-proxy"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace tonaldock
