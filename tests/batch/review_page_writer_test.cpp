/*
 * Runs writeReviewPage on real folders and real clips, then reads back the page and its pictures.
 * The clips turn from black to white at a known time, so a poster's brightness tells when its
 * frame was taken. Links are decoded and looked up as files, as a browser would do. The clips are
 * encoded once for the suite and copied under new names into each test's own folder. The tests
 * need ffmpeg and ffprobe.
 */
#include <gtest/gtest.h>

#include <regex>

#include "TonalDockCore/batch/review_page_writer.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using testing::ffmpeg;
using testing::ffprobe;
using testing::hasTemporaryOutputs;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A clip that is black until `switchAt` seconds and white after, at 25 fps, 160×90.
void blackThenWhite(const fs::path& file, double seconds, double switchAt,
                    std::vector<std::string> extra = {}) {
  // The white box covers the whole frame but is enabled only from switchAt on. Before that time,
  // the black source shows through.
  std::vector<std::string> args{
      "-f", "lavfi", "-i",
      "color=black:size=160x90:rate=25:duration=" + std::to_string(seconds) +
          ",drawbox=color=white:t=fill:enable='gte(t," + std::to_string(switchAt) + ")'",
      "-c:v", "libx264", "-pix_fmt", "yuv420p"};
  // ffmpeg applies output options to the next output file named, so the extra ones must come
  // before the file.
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file.string());
  ffmpeg(args);
}

// The mean brightness of a picture, 0 to 255.
int brightness(const fs::path& picture) {
  // Scaling to one pixel with area averaging leaves a single gray byte, the mean of the picture.
  const auto result = testing::run({"ffmpeg", "-v", "error", "-i", picture.string(), "-vf",
                                    "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "gray",
                                    "-"});
  // Without the cast, a white pixel of 255 would read as -1 where char is signed. Here -1 means
  // that ffmpeg did not deliver exactly one byte.
  return result.out.size() == 1 ? static_cast<unsigned char>(result.out[0]) : -1;
}

// Undoes the page's link encoding byte by byte: "%C3%9C" becomes the two bytes of Ü. A percent
// sign must be followed by two hex digits, or stoi may throw.
std::string percentDecoded(const std::string& link) {
  std::string out;
  for (std::size_t i = 0; i < link.size(); ++i) {
    if (link[i] == '%' && i + 2 < link.size()) {
      out += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
      // With the loop's own step this passes all three characters of "%20".
      i += 2;
    } else {
      out += link[i];
    }
  }
  return out;
}

// Every src and poster of the page, as files.
std::vector<fs::path> references(const fs::path& page) {
  const std::string html = readFile(page);
  std::vector<fs::path> files;
  const std::regex reference("(src|poster)=\"([^\"]*)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
    // Links are relative to the page, so its folder is put in front of them.
    files.push_back(page.parent_path() / percentDecoded((*it)[2]));
  }
  return files;
}

class ReviewPageWriterTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, since encoding clips for each test would be
  // slow. Tests must copy these files and not change them, as later tests read them too.
  static void SetUpTestSuite() {
    media_ = new TempDir;
    const fs::path m = media_->path();
    // Sources only need their timecode; previews are what the page shows.
    blackThenWhite(m / "A001.mov", 3, 0.8, {"-timecode", "10:00:00:00"});
    // Has no timecode, for the card that shows a dash. Its middle, 0.5 s, is still black because
    // the switch comes at 0.6 s; the long clip is already white at 1 s.
    blackThenWhite(m / "short.mp4", 1, 0.6);
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static fs::path media(const std::string& name) { return media_->path() / name; }

  // A new folder for each test, unlike the shared media.
  TempDir dir;

 private:
  // Private, so tests reach the clips through media(), which is valid only between suite set-up
  // and tear-down.
  static inline TempDir* media_ = nullptr;
};

// The source supplies the timecode and the destination is the preview that the page links to. The
// strength of 0.5 appears as "50 %".
ReviewEntry entry(fs::path source, fs::path destination, std::string name) {
  ReviewEntry e;
  e.source = std::move(source);
  e.destination = std::move(destination);
  e.name = std::move(name);
  e.lutName = "Warm";
  e.lutStrength = 0.5f;
  return e;
}

TEST_F(ReviewPageWriterTest, ListsThePreviewsThereWithTheirFactsAndPosters) {
  const fs::path out = dir / "Kunde";
  fs::create_directories(out / "Tag 1");
  fs::copy_file(media("A001.mov"), out / "Tag 1" / "A 1 #1?_preview.mp4");
  fs::copy_file(media("short.mp4"), out / "100% Über_preview.mp4");
  fs::copy_file(media("short.mp4"), dir / "elsewhere.mp4");
  auto skipped = entry(media("short.mp4"), out / "100% Über_preview.mp4", "<b>Über</b>");
  skipped.existedBefore = true;
  // The first two belong on the page. The others must be left out: one preview does not exist, one
  // lies outside the folder, and one starts with the folder's path but leaves it through "..".
  const std::vector<ReviewEntry> entries{
      entry(media("A001.mov"), out / "Tag 1" / "A 1 #1?_preview.mp4", "A001.mov"),
      skipped,
      entry(media("A001.mov"), out / "missing_preview.mp4", "missing"),
      entry(media("A001.mov"), dir / "elsewhere.mp4", "elsewhere"),
      entry(media("A001.mov"), out / ".." / "elsewhere.mp4", "dotdot"),
  };

  // The folder has no page yet, so even the skip policy writes one.
  const auto outcome = writeReviewPage(out, entries, ExistingOutputPolicy::skip);
  ASSERT_EQ(outcome.kind, ReviewPageOutcome::Kind::written) << outcome.message;
  EXPECT_EQ(outcome.page, out / "index.html");
  const std::string html = readFile(outcome.page);
  EXPECT_EQ(html.find("missing"), std::string::npos);
  EXPECT_EQ(html.find("elsewhere"), std::string::npos);
  EXPECT_EQ(html.find("dotdot"), std::string::npos);

  // Top folder first, then "Tag 1"; facts from the files themselves.
  const auto first = html.find("<h3>&lt;b&gt;Über&lt;/b&gt;</h3>");
  const auto second = html.find("<h3>A001.mov</h3>");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // This card is the last on the page, so everything after its heading belongs to it.
  const std::string a001 = html.substr(second);
  for (const std::string fact :
       {"<dd>3 s</dd>", "<dd>10:00:00:00</dd>", "<dd>160 × 90 · 25 fps</dd>",
        "<dd>Warm · 50 %</dd>"}) {
    EXPECT_NE(a001.find(fact), std::string::npos) << fact;
  }
  const std::string over = html.substr(first, second - first);
  EXPECT_NE(over.find("<dd>1 s</dd>"), std::string::npos);
  EXPECT_NE(over.find("<dd>–</dd>"), std::string::npos) << "no timecode in the source";
  EXPECT_NE(over.find("Lag schon vor"), std::string::npos);

  // Every reference is a file inside the folder; the posters are JPEGs of the preview at the
  // window's first time: one second into the long clip (white), halfway into the short one
  // (still black).
  const auto files = references(outcome.page);
  // Three for each of the two clips: the video, its poster and the picture for printing.
  ASSERT_EQ(files.size(), 6u);
  for (const auto& file : files) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // Both paths are resolved first, so that a symbolic link or ".." cannot make a file look
    // inside when it is not. A path that leaves the folder would begin with "..".
    const auto inside = fs::weakly_canonical(file).lexically_relative(fs::canonical(out));
    EXPECT_FALSE(inside.empty() || *inside.begin() == "..") << file;
  }
  // Posters repeat the preview's sub-folder, so previews of the same name in different folders do
  // not share a picture.
  const fs::path longPoster = out / "index-bilder" / "Tag 1" / "A 1 #1?_preview.jpg";
  const fs::path shortPoster = out / "index-bilder" / "100% Über_preview.jpg";
  // FF D8 is how a JPEG file starts.
  EXPECT_EQ(readFile(longPoster).substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(ffprobe({"-show_entries", "stream=width,height", "-of", "csv=p=0",
                     longPoster.string()}),
            "160,90\n");
  // Wide limits, because lossy coding does not keep black and white at exactly 0 and 255.
  EXPECT_GT(brightness(longPoster), 200);
  EXPECT_LT(brightness(shortPoster), 40);
  EXPECT_FALSE(hasTemporaryOutputs(out));
}

// The render's poster saves decoding the preview, but only where it shows the time the page
// shows; otherwise the preview's own frame is decoded.
TEST_F(ReviewPageWriterTest, APosterTakenByTheRenderIsUsedWhenTakenAtThePagesTime) {
  // Not a real picture, just bytes that no decoder would produce. Finding them in the poster file
  // proves that the render's capture was copied unchanged.
  const std::string taken = "\xFF\xD8 taken by the render";
  struct Case {
    const char* name;
    double seconds;
    std::optional<std::string> jpeg;
    bool used;
  };
  // For this three-second clip the page's time is 1.0 s. A capture from 0.5 s would show black,
  // although the page's frame is white.
  const Case cases[] = {
      {"at the page's time", 1.0, taken, true},
      {"at another time", 0.5, taken, false},
      {"render without a picture", 1.0, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, as the page of the row before would otherwise be kept under the
    // skip policy.
    TempDir folder;
    fs::copy_file(media("A001.mov"), folder / "a_preview.mp4");
    auto e = entry(media("A001.mov"), folder / "a_preview.mp4", "a");
    e.poster = std::make_shared<media::PosterCapture>(media::PosterCapture{c.seconds, 800, c.jpeg});
    const auto outcome = writeReviewPage(folder.path(), {e}, ExistingOutputPolicy::skip);
    ASSERT_EQ(outcome.kind, ReviewPageOutcome::Kind::written) << outcome.message;
    const fs::path poster = folder / "index-bilder" / "a_preview.jpg";
    EXPECT_EQ(readFile(poster) == taken, c.used);
    if (!c.used) {
      EXPECT_GT(brightness(poster), 200) << "decoded one second in";
    }
  }
}

TEST_F(ReviewPageWriterTest, AnExistingPageFollowsThePolicyForExistingOutputs) {
  struct Case {
    ExistingOutputPolicy policy;
    ReviewPageOutcome::Kind kind;
    const char* page;
    bool oldPageKept;
  };
  // Skip reports the old page as the outcome, replace overwrites it, and number leaves it and
  // writes the next free name, index_2.html.
  const Case cases[] = {
      {ExistingOutputPolicy::skip, ReviewPageOutcome::Kind::keptExisting, "index.html", true},
      {ExistingOutputPolicy::replace, ReviewPageOutcome::Kind::written, "index.html", false},
      {ExistingOutputPolicy::number, ReviewPageOutcome::Kind::written, "index_2.html", true},
  };
  for (const auto& c : cases) {
    TempDir folder;
    fs::copy_file(media("short.mp4"), folder / "a_preview.mp4");
    writeFile(folder / "index.html", "alt");
    const auto outcome = writeReviewPage(
        folder.path(), {entry(media("short.mp4"), folder / "a_preview.mp4", "a")}, c.policy);
    EXPECT_EQ(outcome.kind, c.kind) << c.page;
    EXPECT_EQ(outcome.page, folder / c.page);
    // The old page holds just "alt", so equality shows whether it was left alone.
    EXPECT_EQ(readFile(folder / "index.html") == "alt", c.oldPageKept) << c.page;
    if (c.kind == ReviewPageOutcome::Kind::written) {
      for (const auto& file : references(outcome.page)) EXPECT_TRUE(fs::exists(file)) << file;
    }
    EXPECT_FALSE(hasTemporaryOutputs(folder.path()));
  }
}

TEST_F(ReviewPageWriterTest, AFailureLeavesNoPage) {
  fs::copy_file(media("short.mp4"), dir / "a_preview.mp4");
  // A plain file with the picture folder's name keeps that folder from being created.
  writeFile(dir / "index-bilder", "a file where the pictures would go");
  const auto outcome = writeReviewPage(
      dir.path(), {entry(media("short.mp4"), dir / "a_preview.mp4", "a")},
      ExistingOutputPolicy::skip);
  // The failure comes back as an outcome with a message for the user, not as an exception.
  EXPECT_EQ(outcome.kind, ReviewPageOutcome::Kind::failed);
  EXPECT_NE(outcome.message.find("Die Übersichtsseite"), std::string::npos) << outcome.message;
  // A page without its pictures would have dead links, so neither the page nor a temporary file
  // may remain.
  EXPECT_FALSE(fs::exists(dir / "index.html"));
  EXPECT_FALSE(hasTemporaryOutputs(dir.path()));
}

}  // namespace
}  // namespace tonaldock
