#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::cliPath;
using testing::run;
using testing::TempDir;

// A pipe waits for a writer and a device never ends: both commands must refuse them before
// opening, or they would hang beyond the reach of Ctrl-C.
TEST(NonFileSourceTest, RenderAndPreviewRefusePipesAndDevicesAtOnce) {
  TempDir dir;
  const fs::path fifo = dir / "B.mov";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path device = dir / "zero.mov";
  fs::create_symlink("/dev/zero", device);

  struct Case {
    fs::path source;
    std::string what;
  };
  const std::vector<Case> sources{
      {fifo, "keine Datei, sondern eine Pipe."},
      {device, "keine Datei, sondern ein Gerät."},
  };
  for (const auto& c : sources) {
    SCOPED_TRACE(c.source.filename().string());
    const std::string name = c.source.filename().string();

    const auto transcode = run({cliPath().string(), "transcode", c.source.string(),
                                (dir / "out.mp4").string()});
    EXPECT_EQ(transcode.exitStatus, 1);
    EXPECT_EQ(transcode.err, "Quelle konnte nicht gelesen werden: " + name + " ist " + c.what + "\n");

    const auto preview = run({cliPath().string(), "preview", c.source.string(), "--time", "0", "--before",
                              (dir / "vorher.png").string(), "--after",
                              (dir / "nachher.png").string()});
    EXPECT_EQ(preview.exitStatus, 1);
    EXPECT_EQ(preview.err, name + " konnte nicht gelesen werden: Es ist " + c.what + "\n");

    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string left = entry.path().filename().string();
      EXPECT_TRUE(left == "B.mov" || left == "zero.mov") << left << " left behind";
    }
  }
}

}  // namespace
}  // namespace tonaldock
