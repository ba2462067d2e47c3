#include "TonalDockCore/batch/destination_root.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// What a plan may name as a destination on a machine whose root is <dir>/root.
TEST(DestinationRoot, KeepsEveryDestinationBelowTheRootAfterLinks) {
  TempDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root / "day1");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", root / "out-link");
  fs::create_directory_symlink(root / "day1", root / "day1-link");
  fs::create_symlink(dir / "elsewhere" / "victim.mp4", root / "file-link.mp4");
  const auto accepted = DestinationRoot::of(root);
  ASSERT_TRUE(accepted);

  const struct {
    const char* label;
    fs::path destination;
    bool inside;
  } cases[] = {
      {"directly below", root / "a.mp4", true},
      {"in an existing folder", root / "day1" / "a.mp4", true},
      {"in folders still to be made", root / "new" / "deeper" / "a.mp4", true},
      {"through a link that stays inside", root / "day1-link" / "a.mp4", true},
      {"another absolute folder", dir / "elsewhere" / "a.mp4", false},
      {"the system", "/etc/cron.d/tonal", false},
      {"climbing out", root / ".." / "elsewhere" / "a.mp4", false},
      {"climbing out and back in", root / "day1" / ".." / "a.mp4", false},
      {"relative", "out/a.mp4", false},
      {"through a link to outside", root / "out-link" / "a.mp4", false},
      {"itself a link to outside", root / "file-link.mp4", false},
      {"the root itself", root, false},
      {"a name that only starts like the root", dir / "root2" / "a.mp4", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accepted->contains(c.destination), c.inside) << c.label << ": " << c.destination;
  }

  // A root still to be made is where it will be; a file is none.
  const auto later = DestinationRoot::of(root / "day1-link" / "later");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->path(), fs::canonical(root / "day1") / "later");
  EXPECT_TRUE(later->contains(root / "day1" / "later" / "a.mp4"));
  EXPECT_FALSE(later->contains(root / "day1" / "a.mp4"));
  testing::writeFile(dir / "file", "x");
  EXPECT_FALSE(DestinationRoot::of(dir / "file"));
  EXPECT_FALSE(DestinationRoot::of(""));
}

}  // namespace
}  // namespace tonaldock
