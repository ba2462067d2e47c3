#include "TonalDockCore/transcode/caption_text.h"

#include <gtest/gtest.h>

namespace tonaldock::media {
namespace {

TEST(SourceTimecode, CountsOnFromTheStartAtTheSourcesRate) {
  struct Case {
    std::optional<std::string> start;
    AVRational rate;
    double seconds;
    const char* expected;
  };
  for (const Case& c : {
           Case{"10:00:00:00", {25, 1}, 0, "10:00:00:00"},
           Case{"10:00:00:00", {25, 1}, 1.96, "10:00:01:24"},
           // Drop-frame: 00 and 01 are skipped at every minute but the tenth.
           Case{"00:00:59;29", {30000, 1001}, 1001.0 / 30000, "00:01:00;02"},
           Case{"00:09:59;29", {30000, 1001}, 1001.0 / 30000, "00:10:00;00"},
           Case{"00:00:59;59", {60000, 1001}, 1001.0 / 60000, "00:01:00;04"},
           // The same rate written without a drop-frame mark counts every number.
           Case{"00:00:59:29", {30000, 1001}, 1001.0 / 30000, "00:01:00:00"},
           Case{"01:00:00:00", {50, 1}, 0.62, "01:00:00:31"},
           Case{std::nullopt, {25, 1}, 0.08, "00:00:00:02"},
           Case{"kein Timecode", {25, 1}, 0.04, "00:00:00:01"},
           Case{"23:59:59:24", {25, 1}, 0.04, "00:00:00:00"},
           // Timestamps a hair off the frame grid still name their frame.
           Case{"00:00:00:00", {24000, 1001}, 2 * 1001.0 / 24000 - 1e-6, "00:00:00:02"},
       }) {
    EXPECT_EQ(SourceTimecode(c.start, c.rate).at(c.seconds), c.expected)
        << c.start.value_or("-") << " +" << c.seconds;
  }
}

TEST(CaptionText, FillsInPlaceholdersAndKeepsEverythingElseAsTyped) {
  CaptionFacts facts;
  facts.name = "C0007";
  facts.lutName = "Film Look";
  facts.date = std::chrono::system_clock::now();
  const SourceTimecode timecode("10:00:00:00", {25, 1});
  struct Case {
    const char* pattern;
    bool runs;
    const char* expected;  // at one second
  };
  for (const Case& c : {
           Case{"{name} {timecode}", true, "C0007 10:00:01:00"},
           Case{"{lut}|{Name}|{unknown}|{timecode", false, "Film Look|{Name}|{unknown}|{timecode"},
           Case{"{timecode}/{timecode}", true, "10:00:01:00/10:00:01:00"},
           Case{"Kunde", false, "Kunde"},
       }) {
    const CaptionText text(c.pattern, facts, timecode);
    EXPECT_EQ(text.runs(), c.runs) << c.pattern;
    EXPECT_EQ(text.at(1.0), c.expected) << c.pattern;
  }
  // Without a LUT {lut} is empty; a name that looks like a placeholder is shown as it is.
  facts.lutName.reset();
  facts.name = "{date}";
  EXPECT_EQ(CaptionText("[{lut}] {name}", facts, timecode).at(0), "[] {date}");
  const std::string date = CaptionText("{date}", facts, timecode).at(0);
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(date[4], '-');
}

}  // namespace
}  // namespace tonaldock::media
