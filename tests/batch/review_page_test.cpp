/*
 * Checks the review page's HTML as a string, without any files on disk. The escaping functions and
 * the short fact texts are tested first, then whole pages that reviewPageHtml builds from made-up
 * clips. The pages are searched for exact tags and attributes, so even a harmless change of markup
 * can fail a test. Expected dates are local times, which is why the tests that show them run under
 * a fixture that sets the zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "TonalDockCore/batch/html_text.h"
#include "TonalDockCore/batch/review_page.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// Local times in the texts: the tests read them in one zone.
class ReviewPageTest : public ::testing::Test {
 protected:
  // tzset makes the C library take up the new TZ; localtime_r, for one, need not look at it by
  // itself. The 1 overwrites a zone already set on the machine.
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
};

system_clock::time_point at(std::time_t seconds) { return system_clock::from_time_t(seconds); }

ReviewClip clip(std::string name, fs::path video) {
  ReviewClip c;
  c.name = std::move(name);
  c.video = video;
  // replace_extension changes video in place, so c.video must take its copy first. "Tag 1/A.mp4"
  // gives the poster "index-bilder/Tag 1/A.jpg".
  c.poster = fs::path("index-bilder") / video.replace_extension(".jpg");
  c.duration = 12.48;
  c.startTimecode = "10:00:00:00";
  c.width = 1920;
  c.height = 1080;
  c.frameRate = 25;
  // Shown as "12,3 MB", which is decimal megabytes; counted in units of 1024 × 1024 it would be
  // 11,8.
  c.fileBytes = 12'345'678;
  c.lutName = "Warm";
  c.lutStrength = 0.8f;
  c.rendered = at(1'766'066'700);  // 18.12.2025, 15:05 in Berlin
  return c;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(HtmlText, EscapesMarkupAndKeepsTextAsItIs) {
  struct Case {
    std::string text, escaped;
  };
  // The input is taken as text, never as markup, so "&amp;" is escaped once more. Bytes that are
  // not valid UTF-8 each become U+FFFD (EF BF BD), which is why the two-byte overlong slash gives
  // two of them. The last literal is split because "\x01b" would read the b as a hex digit.
  const std::vector<Case> cases{
      {"A001.mov", "A001.mov"},
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"a\"b", "a&quot;b"},
      {"Tom's & Jerry", "Tom&#39;s &amp; Jerry"},
      {"Über Straße", "Über Straße"},
      {"&amp;", "&amp;amp;"},
      // Not UTF-8 (a Latin-1 "ü", a cut sequence, an overlong "/"), and a control character.
      {"M\xFCller", "M\xEF\xBF\xBDller"},
      {"x\xC3", "x\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\x01" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlEscaped(c.text), c.escaped) << c.text;
}

TEST(HtmlText, LinksKeepEveryCharacterOfANamePartOfIt) {
  struct Case {
    fs::path path;
    std::string link;
  };
  // A raw # would start a fragment and a raw ? a query, cutting the name short. The slash alone
  // keeps its meaning as a separator. Other characters are encoded byte by byte, so Ü becomes
  // %C3%9C.
  const std::vector<Case> cases{
      {"A001_preview.mp4", "A001_preview.mp4"},
      {"Tag 1/A 1.mp4", "Tag%201/A%201.mp4"},
      {"#1?.mp4", "%231%3F.mp4"},
      {"100%.mp4", "100%25.mp4"},
      {"Über.mp4", "%C3%9Cber.mp4"},
      {"a\"b'<c>&.mp4", "a%22b%27%3Cc%3E%26.mp4"},
      {"c:/x.mp4", "c%3A/x.mp4"},  // never a scheme
      {"a+b=c;d,e.mp4", "a%2Bb%3Dc%3Bd%2Ce.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(percentEncodedPath(c.path), c.link) << c.path;
}

TEST_F(ReviewPageTest, FactTexts) {
  EXPECT_EQ(reviewDurationText(12.48), "12,5 s");
  EXPECT_EQ(reviewDurationText(2), "2 s");
  // Rounding comes before the choice of unit: 59.96 rounds to 60.0 and must read as a minute, not
  // as "60 s".
  EXPECT_EQ(reviewDurationText(59.96), "1:00 min");
  EXPECT_EQ(reviewDurationText(65.4), "1:05 min");
  // 3725 = 1 × 3600 + 2 × 60 + 5.
  EXPECT_EQ(reviewDurationText(3725), "1:02:05 h");
  EXPECT_EQ(reviewDurationText(0), "0 s");
  EXPECT_EQ(reviewFrameRateText(25), "25 fps");
  // 29.97003 needs two decimals, while 23.976 below keeps three.
  EXPECT_EQ(reviewFrameRateText(30000.0 / 1001), "29,97 fps");
  EXPECT_EQ(reviewFrameRateText(24000.0 / 1001), "23,976 fps");
  // A rate of 0 gives no text at all, unlike a duration of 0.
  EXPECT_EQ(reviewFrameRateText(0), "");
  EXPECT_EQ(reviewDateTimeText(at(1'766'066'700)), "18.12.2025, 15:05");
}

// What each clip's card says, one row per kind of clip.
TEST_F(ReviewPageTest, EveryClipWithItsFacts) {
  // The baseline clip has every fact. The three others each take something away or set a flag, and
  // their rows list just what that changes.
  ReviewClip plain = clip("A001.mov", "A001_preview.mp4");
  ReviewClip noLook = clip("B002.mxf", "B002_preview.mp4");
  noLook.lutName.reset();
  noLook.startTimecode.reset();
  noLook.frameRate = 30000.0 / 1001;
  ReviewClip existed = clip("GX010042.MP4", "GX010042_preview.mp4");
  existed.existedBefore = true;
  ReviewClip noPoster = clip("C003.mov", "C003_preview.mp4");
  // An empty path stands for "no poster": the card then has neither a poster attribute nor a print
  // picture.
  noPoster.poster.clear();

  struct Row {
    const ReviewClip* clip;
    std::vector<std::string> shown;  // in this order
    std::vector<std::string> absent;
  };
  const std::vector<Row> rows{
      {&plain,
       {"poster=\"index-bilder/A001_preview.jpg\"", "<h3>A001.mov</h3>", "<dd>12,5 s</dd>",
        "<dd>10:00:00:00</dd>", "<dd>1920 × 1080 · 25 fps</dd>", "<dd>12,3 MB</dd>",
        "<dd>Warm · 80 %</dd>", "<dd>18.12.2025, 15:05</dd>"},
       {"Lag schon vor"}},
      {&noLook, {"<h3>B002.mxf</h3>", "<dd>–</dd>", "29,97 fps", "<dt>LUT</dt><dd>ohne</dd>"},
       {}},
      {&existed, {"<h3>GX010042.MP4</h3>", "Lag schon vor und wurde nicht neu gerendert."}, {}},
      {&noPoster, {"src=\"C003_preview.mp4\"", "<h3>C003.mov</h3>"}, {"poster=", "<img"}},
  };
  for (const auto& row : rows) {
    // One clip per page, so a text expected to be absent cannot turn up in another clip's card.
    ReviewPage page{"Kunde", at(0), {*row.clip}};
    const std::string html = reviewPageHtml(page);
    // Starts at the first card, which keeps the style sheet and the page head out of the search.
    // Without any card, substr would throw.
    const auto card = html.substr(html.find("<li class=\"clip\">"));
    std::size_t from = 0;
    for (const auto& text : row.shown) {
      const auto found = card.find(text, from);
      ASSERT_NE(found, std::string::npos) << row.clip->name << ": " << text << "\n" << card;
      // The next text is searched from this hit on, which is what enforces the order.
      from = found;
    }
    for (const auto& text : row.absent) {
      EXPECT_EQ(card.find(text), std::string::npos) << row.clip->name << ": " << text;
    }
  }
}

TEST_F(ReviewPageTest, AwkwardNamesAreTextAndTheirLinksWork) {
  // Names and paths need different treatment: the same quote must become &quot; in a heading and
  // %22 in a link. The path has <-b> because a slash there would start another folder.
  ReviewPage page{"<Kunde & Co>", at(0),
                  {clip("<b>x</b>", "Tag 1/<b>x<-b>_preview.mp4"),
                   clip("a\"b", "a\"b #1?_100% Über.mp4")}};
  const std::string html = reviewPageHtml(page);
  EXPECT_NE(html.find("<h1>&lt;Kunde &amp; Co&gt;</h1>"), std::string::npos);
  EXPECT_NE(html.find("<h3>&lt;b&gt;x&lt;/b&gt;</h3>"), std::string::npos);
  EXPECT_NE(html.find("<h3>a&quot;b</h3>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("src=\"Tag%201/%3Cb%3Ex%3C-b%3E_preview.mp4\""), std::string::npos);
  EXPECT_NE(html.find("src=\"a%22b%20%231%3F_100%25%20%C3%9Cber.mp4\""), std::string::npos);
  EXPECT_NE(html.find("poster=\"index-bilder/a%22b%20%231%3F_100%25%20%C3%9Cber.jpg\""),
            std::string::npos);
}

TEST_F(ReviewPageTest, MirroredFoldersAreGroupedTopFolderFirst) {
  // Tag 2 is given before Tag 1, so the expected order can only come from sorting the folders.
  // "Tag 1/Drohne" is a group of its own right after its parent.
  ReviewPage page{"Dreh", at(0),
                  {clip("Z.mov", "Z_preview.mp4"), clip("B1.mov", "Tag 2/B1_preview.mp4"),
                   clip("A1.mov", "Tag 1/A1_preview.mp4"), clip("A2.mov", "Tag 1/A2_preview.mp4"),
                   clip("D.mov", "Tag 1/Drohne/D_preview.mp4")}};
  const std::string html = reviewPageHtml(page);
  std::vector<std::string> order;
  // Matches folder and clip headings in one pass, so the list shows which clips follow which
  // folder.
  const std::regex heading("<h[23]>([^<]*)</h[23]>");
  for (std::sregex_iterator it(html.begin(), html.end(), heading), end; it != end; ++it) {
    order.push_back((*it)[1]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Hauptordner", "Z.mov", "Tag 1", "A1.mov", "A2.mov",
                                             "Tag 1/Drohne", "D.mov", "Tag 2", "B1.mov"}));
  EXPECT_EQ(count(html, "<section class=\"folder\">"), 4u);

  // Without sub-folders there is one list and no folder heading.
  const std::string flat = reviewPageHtml({"Dreh", at(0), {clip("Z.mov", "Z_preview.mp4")}});
  EXPECT_EQ(count(flat, "<h2>"), 0u);
  EXPECT_NE(flat.find("1 Clip ·"), std::string::npos);
}

// Self-contained: no script, nothing loaded from elsewhere, every link relative and inside.
TEST_F(ReviewPageTest, ReferencesNothingOutsideItsFolder) {
  const std::string html = reviewPageHtml(
      {"Dreh", at(0), {clip("A.mov", "A_preview.mp4"), clip("B.mov", "sub/B_preview.mp4")}});
  // Searched in the whole page, style sheet included. The bare "//" also catches links that take
  // over the page's scheme.
  for (const char* banned : {"<script", "<link", "@import", "url(", "http:", "https:", "//",
                             "javascript:", "<iframe", "<object", "<embed", "onclick"}) {
    EXPECT_EQ(html.find(banned), std::string::npos) << banned;
  }
  const std::regex reference("(src|poster|href)=\"([^\"]*)\"");
  std::size_t references = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
    const std::string link = (*it)[2];
    EXPECT_FALSE(link.empty());
    EXPECT_NE(link.front(), '/') << link;
    // Without a colon a link cannot carry a scheme; one in a file name is written as %3A.
    EXPECT_EQ(link.find(':'), std::string::npos) << link;
    EXPECT_EQ(link.find(".."), std::string::npos) << link;
    ++references;
  }
  EXPECT_EQ(references, 6u);  // video, poster and print picture of each clip
  EXPECT_NE(html.find("<video controls playsinline preload=\"metadata\""), std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);
  EXPECT_NE(html.find("<html lang=\"de\">"), std::string::npos);
}

}  // namespace
}  // namespace tonaldock
