/*
 * These tests run the built command line as a separate process on small generated clips and check
 * the HTML review page that comes out. The fixture renders its source clips and LUT once for the
 * suite, while each test writes into a temporary folder of its own. One path goes straight through
 * render, the other through plan, run-plan per shard and then summarize, and both must end in the
 * same page. The remaining tests cover the refusal for editing proxies and the name shown for a
 * camera proxy.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::cliPath;
using testing::CommandResult;
using testing::ffmpeg;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

// FFmpeg applies output options to the file name that follows them, so `extra` has to go in before
// the path is appended.
void makeClip(const fs::path& file, double seconds, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"-f", "lavfi", "-i",
                                "testsrc2=size=160x90:rate=25:duration=" + std::to_string(seconds),
                                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file.string());
  ffmpeg(args);
}

// The clips' names as the page lists them, in order.
std::vector<std::string> listedNames(const std::string& html) {
  std::vector<std::string> names;
  const std::regex name("<h3>([^<]*)</h3>");
  for (std::sregex_iterator it(html.begin(), html.end(), name), end; it != end; ++it) {
    // Group 1 is the raw text between the tags, so names stay HTML-escaped: a quote comes back as
    // &quot;.
    names.push_back((*it)[1]);
  }
  return names;
}

// The page's list without what depends on when it was made.
std::string listWithoutTimes(const std::string& html) {
  const std::string list = html.substr(html.find("<main>"), html.find("</main>") - html.find("<main>"));
  // Two kinds of cell are blanked: date with time, such as "12.03.2024, 14:05", and file size,
  // such as "1,2 MB". A timecode cell like 01:00:00:00 has neither the comma and space nor a unit,
  // so it is still compared.
  return std::regex_replace(list, std::regex("<dd>[0-9.]+, [0-9:]+</dd>|<dd>[0-9,]+ [kMG]?B(ytes)?</dd>"),
                            "<dd>…</dd>");
}

// A folder with mirrored sub-folders, a name full of markup, a clip with a start timecode and
// one that fails to render.
class ReviewPageCliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new TempDir;
    const fs::path clips = media_->path() / "clips";
    fs::create_directories(clips / "Tag 1");
    // The space and the # in this name must be percent-encoded in the page's links; the timecode
    // must reappear in its entry.
    makeClip(clips / "Tag 1" / "A 1 #1.mov", 2, {"-timecode", "01:00:00:00"});
    makeClip(clips / "a\"b <i>.mov", 1);
    // With faststart the index sits at the front of the file, so halving it removes picture data
    // but keeps the header: the clip still looks like a video and fails when rendered.
    makeClip(clips / "cut.mp4", 2, {"-movflags", "+faststart"});
    fs::resize_file(clips / "cut.mp4", fs::file_size(clips / "cut.mp4") / 2);
    // Each corner of this cube maps to itself, red running fastest. The page is expected to show
    // the title "Warm", not the file name.
    writeFile(media_->path() / "warm.cube",
              "TITLE \"Warm\"\nLUT_3D_SIZE 2\n"
              "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static fs::path clips() { return media_->path() / "clips"; }
  static fs::path lut() { return media_->path() / "warm.cube"; }

  static CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), cliPath().string());
    return testing::run(args);
  }
  // The command itself is left out so that render and plan can share these options; callers insert
  // it at the front.
  std::vector<std::string> batchOptions(const fs::path& dest) const {
    return {clips().string(), "--all",  "--dest",        dest.string(), "--lut",
            lut().string(),   "--mirror", "--strength", "0.75",        "--review-page"};
  }

  TempDir dir;

 private:
  // Shared by the whole suite, so tests may only read from it; outputs belong in `dir`.
  static inline TempDir* media_ = nullptr;
};

TEST_F(ReviewPageCliTest, RenderWritesThePageOfWhatItDelivered) {
  const fs::path dest = dir / "Kunde";
  // Rendered before: it stays and is listed as found.
  auto result = cli({"render", (clips() / "a\"b <i>.mov").string(), "--dest", dest.string(),
                     "--lut", lut().string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  auto args = batchOptions(dest);
  args.insert(args.begin(), "render");
  args.insert(args.end(), {"--existing", "skip", "--json"});
  result = cli(args);
  // One failed clip is enough for status 1, even though the page is still written for the others.
  EXPECT_EQ(result.exitStatus, 1) << "the cut clip failed: " << result.err;
  const auto summary = nlohmann::json::parse(result.out);
  EXPECT_EQ(summary["finished"], 1);
  EXPECT_EQ(summary["skipped"], 1);
  EXPECT_EQ(summary["failed"], 1);
  EXPECT_EQ(summary["reviewPage"]["file"], (dest / "index.html").string());
  EXPECT_EQ(summary["reviewPage"]["written"], true);

  const std::string html = readFile(dest / "index.html");
  // The clip in the top folder comes before the one in the sub-folder. The checks below rely on
  // this order.
  EXPECT_EQ(listedNames(html), (std::vector<std::string>{"a&quot;b &lt;i&gt;.mov", "A 1 #1.mov"}));
  EXPECT_EQ(html.find("cut"), std::string::npos);
  EXPECT_NE(html.find("<h2>Tag 1</h2>"), std::string::npos);
  // The link is relative to the page, so the delivered folder can be moved as a whole.
  EXPECT_NE(html.find("src=\"Tag%201/A%201%20%231_preview.mp4\""), std::string::npos) << html;
  // "A 1 #1.mov" is listed last, so everything from its heading on is its own entry, and `ab`
  // below is all that precedes it. This ties the "Lag schon vor" mark to the skipped clip alone.
  const std::string a1 = html.substr(html.find("<h3>A 1 #1.mov</h3>"));
  EXPECT_NE(a1.find("<dd>01:00:00:00</dd>"), std::string::npos);
  EXPECT_NE(a1.find("<dd>Warm · 75 %</dd>"), std::string::npos);
  EXPECT_EQ(a1.find("Lag schon vor"), std::string::npos);
  const std::string ab = html.substr(0, html.find("<h3>A 1 #1.mov</h3>"));
  EXPECT_NE(ab.find("Lag schon vor"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(dest / "index-bilder" / "Tag 1" / "A 1 #1_preview.jpg"));

  // Asked again without --existing: the page is an output like the others.
  args = batchOptions(dest);
  args.insert(args.begin(), "render");
  result = cli(args);
  EXPECT_EQ(result.exitStatus, 2);
  // The leading spaces and the newline pin the path to a whole line of its own in the message.
  EXPECT_NE(result.err.find("  " + (dest / "index.html").string() + "\n"), std::string::npos)
      << result.err;
}

TEST_F(ReviewPageCliTest, OnlyForClientPreviews) {
  const auto result = cli({"render", clips().string(), "--dest", (dir / "out").string(),
                           "--purpose", "editingProxy", "--review-page"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("--review-page gilt nur für Kunden-Vorschauen"), std::string::npos)
      << result.err;
  // The refusal must come before the destination folder is created.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(ReviewPageCliTest, SummarizeWritesTheSamePageOnceEveryShardHasReported) {
  const fs::path rendered = dir / "rendered";
  auto args = batchOptions(rendered);
  args.insert(args.begin(), "render");
  ASSERT_EQ(cli(args).exitStatus, 1);

  const fs::path sharded = dir / "sharded";
  const fs::path plan = dir / "batch.json";
  args = batchOptions(sharded);
  args.insert(args.begin(), "plan");
  args.insert(args.end(), {"--out", plan.string()});
  auto result = cli(args);
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // The status is not checked here, because the cut clip makes one of the shards fail; summarize
  // reports that below.
  const auto shard = [&](const char* which) {
    return cli({"run-plan", plan.string(), "--dest-root", dir.path().string(), "--shard", which});
  };
  shard("0/2");
  result = cli({"summarize", plan.string()});
  EXPECT_NE(result.out.find("Die Übersichtsseite folgt, sobald alle Shards gemeldet haben."),
            std::string::npos)
      << result.out;
  EXPECT_FALSE(fs::exists(sharded / "index.html"));

  shard("1/2");
  result = cli({"summarize", plan.string()});
  EXPECT_EQ(result.exitStatus, 1) << "the cut clip failed";
  EXPECT_NE(result.out.find("Übersichtsseite: " + (sharded / "index.html").string()),
            std::string::npos)
      << result.out;
  // The two pages lie in different folders, so equality also shows that no absolute destination
  // path gets into the list.
  EXPECT_EQ(listWithoutTimes(readFile(sharded / "index.html")),
            listWithoutTimes(readFile(rendered / "index.html")));
  // The render's page shows the poster its render took, the summary's one decoded from the
  // preview afterwards: the same picture.
  const auto poster = [](const fs::path& dest) {
    return testing::decodedPicture(dest / "index-bilder" / "Tag 1" / "A 1 #1_preview.jpg");
  };
  // The preview is lossy, so a poster decoded from it cannot match exactly; a PSNR of at least 35
  // counts as the same picture.
  EXPECT_GE(testing::psnr(poster(sharded), poster(rendered)), 35);

  // Once per plan: a later summary names the page written and adds none.
  result = cli({"summarize", plan.string(), "--json"});
  EXPECT_EQ(nlohmann::json::parse(result.out)["reviewPage"]["written"], false) << result.out;
  // A second page would have been numbered beside the first.
  EXPECT_FALSE(fs::exists(sharded / "index_2.html"));
}

TEST_F(ReviewPageCliTest, ACameraProxyGoesByItsOriginalsName) {
  const fs::path card = dir / "card";
  fs::create_directories(card);
  makeClip(card / "GX010042.MP4", 1);
  // FFmpeg cannot tell the container from the extension .LRV, so it is named explicitly.
  makeClip(card / "GL010042.LRV", 1, {"-f", "mp4"});
  const fs::path dest = dir / "out";
  const auto result = cli({"render", card.string(), "--dest", dest.string(), "--review-page"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // Two files share the number 010042, yet the page must hold a single entry, under the MP4's
  // name.
  EXPECT_EQ(listedNames(readFile(dest / "index.html")), std::vector<std::string>{"GX010042.MP4"});
}

}  // namespace
}  // namespace tonaldock
