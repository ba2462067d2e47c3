#include "TonalDockCore/transcode/temp_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "TonalDockCore/transcode/render_error.h"
#include "tests/support/test_support.h"

namespace tonaldock::media {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A writer of another process, as far as locks go: its own open file, locked.
class ForeignWriter {
 public:
  explicit ForeignWriter(const fs::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~ForeignWriter() { ::close(fd_); }

 private:
  int fd_;
};

// Two runs into one folder: each removes what killed runs left, never what the other is
// still writing, nor files that only look similar.
TEST(TemporaryOutputTest, CleanupTakesOnlyFilesNoWriterHolds) {
  TempDir dir;
  const fs::path destination = dir / "a_preview.mp4";
  const struct {
    const char* name;
    bool locked;
    bool removed;
  } cases[] = {
      {"a_preview.mp4.sb-k1lled0001", false, true},   // its writer was killed
      {"a_preview.mp4.sb-w0rking001", true, false},   // another run at work
      {"a_preview.mp4.sb-notes.txt", false, false},   // not a name we make
      {"a_preview.mp4.sb-SHOUTING01", false, false},  // nor this
      {"b_preview.mp4.sb-k1lled0002", false, false},  // another destination's
  };
  std::vector<std::unique_ptr<ForeignWriter>> writers;
  for (const auto& c : cases) {
    writeFile(dir / c.name, "x");
    if (c.locked) writers.push_back(std::make_unique<ForeignWriter>(dir / c.name));
  }
  {
    TemporaryOutput own(destination, false);
    writeFile(own.path(), "mine");
    TemporaryOutput::removeLeftovers(destination);
    EXPECT_EQ(readFile(own.path()), "mine") << "a writer's own file is held, too";
    TemporaryOutput other(destination, false);  // a second render of the same name ends
  }
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  }
  EXPECT_FALSE(fs::exists(destination));
}

// An output that turned up while rendering stays unless replacing was chosen.
TEST(TemporaryOutputTest, CommitReplacesOnlyWhenAsked) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "keep");
    TempDir dir;
    const fs::path destination = dir / "clip.mov";
    TemporaryOutput output(destination, replace);
    writeFile(output.path(), "new");
    writeFile(destination, "someone else's");
    if (replace) {
      output.commit();
      EXPECT_EQ(readFile(destination), "new");
    } else {
      try {
        output.commit();
        FAIL() << "replaced a file that appeared meanwhile";
      } catch (const RenderError& e) {
        EXPECT_EQ(e, RenderError::cannotCreateWriterOverExisting(destination));
        EXPECT_EQ(e.message(), "Ziel konnte nicht geschrieben werden: Während des Renderns ist "
                               "dort die Datei clip.mov entstanden; sie wird nicht "
                               "überschrieben.");
      }
      EXPECT_EQ(readFile(destination), "someone else's");
    }
  }
}

// Temporary names stay within the 255 bytes of a file name, cut at a character boundary.
TEST(TemporaryOutputTest, NamesFitWheneverTheDestinationsNameFits) {
  const std::string ae = "\xC3\xA4";  // "ä", two bytes
  const struct {
    const char* label;
    std::string name;
  } cases[] = {
      {"short", "a_preview.mp4"},
      {"room left exactly", std::string(227, 'x') + "_preview.mp4"},
      {"one byte over", std::string(228, 'x') + "_preview.mp4"},
      {"longest name", std::string(251, 'x') + ".mp4"},
      {"cut inside a character", std::string(240, 'x') + ae + ae + ae + ".mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path destination = dir / c.name;
    TemporaryOutput output(destination, false);
    const std::string name = output.path().filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.starts_with(TemporaryOutput::namePrefix(c.name)));
    // The destination's name, perhaps cut short, but never inside a UTF-8 sequence.
    const std::string base = name.substr(0, name.size() - std::string(".sb-0123456789").size());
    EXPECT_TRUE(c.name.starts_with(base));
    const bool cutInsideCharacter =
        base.size() < c.name.size() &&
        (static_cast<unsigned char>(c.name[base.size()]) & 0xC0) == 0x80;
    EXPECT_FALSE(cutInsideCharacter);
    writeFile(output.path(), "done");
    output.commit();
    EXPECT_EQ(readFile(destination), "done");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{c.name});
  }
}

// Under a held root the destination's folders are opened from the root one by one: a folder
// swapped for a link after the destinations were checked leads nowhere, and the file is renamed
// in the folder it was made in, whatever its path names by then.
TEST(TemporaryOutputTest, UnderAHeldRootALinkOnTheWayIsRefused) {
  TempDir dir;
  const fs::path root = dir / "ziel", outside = dir / "draussen";
  fs::create_directories(root / "tag1");
  fs::create_directories(outside);
  const auto held = HeldRoot::open(root);
  ASSERT_TRUE(held);

  {
    TemporaryOutput output(root / "tag1" / "a.mov", false, held);
    writeFile(output.path(), "ganz");
    output.commit();
  }
  EXPECT_EQ(readFile(root / "tag1" / "a.mov"), "ganz");

  // A folder swapped for a link before the writer starts: refused, nothing made anywhere.
  fs::rename(root / "tag1", dir / "alt");
  fs::create_directory_symlink(outside, root / "tag1");
  try {
    TemporaryOutput output(root / "tag1" / "b.mov", false, held);
    ADD_FAILURE() << "wrote through a link";
  } catch (const RenderError& error) {
    EXPECT_EQ(error.kind(), RenderError::Kind::cannotCreateWriter);
    EXPECT_NE(error.message().find("kein gewöhnlicher Ordner im Zielbereich"), std::string::npos)
        << error.message();
  }
  EXPECT_TRUE(namesIn(outside).empty());
  EXPECT_EQ(held->makeFolders(root / "tag1" / "neu"), ELOOP);
  EXPECT_TRUE(namesIn(outside).empty());
  EXPECT_EQ(held->makeFolders(dir / "alt"), EXDEV) << "beside the root";

  // Swapped while the writer is at work: the file lands in the folder it was made in.
  fs::remove(root / "tag1");
  fs::rename(dir / "alt", root / "tag1");
  {
    TemporaryOutput output(root / "tag1" / "c.mov", false, held);
    fs::rename(root / "tag1", dir / "verschoben");
    fs::create_directory_symlink(outside, root / "tag1");
    writeFile(output.path(), "ganz");
    output.commit();
  }
  EXPECT_TRUE(namesIn(outside).empty());
  EXPECT_EQ(readFile(dir / "verschoben" / "c.mov"), "ganz");
  EXPECT_EQ(namesIn(dir / "verschoben"), (std::vector<std::string>{"a.mov", "c.mov"}));
}

}  // namespace
}  // namespace tonaldock::media
