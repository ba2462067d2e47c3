#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/localization.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TonalDockCore/batch/summary_texts.h"
#include "TonalDockCore/transcode/quality_choices.h"

namespace tonaldock {
namespace {

TEST(StatusTexts, RemainingTime) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0 s"},           {45, "45 s"},          {59.4, "59 s"},
      {59.5, "1:00 min"},   {187, "3:07 min"},     {3600, "60:00 min"},
      {-0.4, "0 s"},        {std::numeric_limits<double>::quiet_NaN(), "0 s"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(remainingTimeText(seconds), text) << seconds;
}

TEST(StatusTexts, PositionInTheClip) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0:00"},     {1, "0:01"},      {59.4, "0:59"},   {59.5, "1:00"},
      {75, "1:15"},    {3725, "62:05"},  {4500, "75:00"},  {-3, "0:00"},
      {std::numeric_limits<double>::quiet_NaN(), "0:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(positionText(seconds), text) << seconds;
}

TEST(StatusTexts, PercentTruncatesAndRoundedPercentRoundsHalfAway) {
  EXPECT_EQ(percentText(0.999), "99 %");
  EXPECT_EQ(percentText(1.0), "100 %");
  EXPECT_EQ(percentText(0.426), "42 %");
  EXPECT_EQ(percentText(0), "0 %");
  EXPECT_EQ(roundedPercentText(42.5), "43 %");
  EXPECT_EQ(roundedPercentText(42.49), "42 %");
  EXPECT_EQ(roundedPercentText(0), "0 %");
}

TEST(StatusTexts, SelectionSummary) {
  struct Case {
    std::size_t files, readable, selected, hidden;
    std::string text;
  };
  const std::vector<Case> cases = {
      {12, 12, 12, 0, "12 Dateien"},
      {12, 12, 5, 0, "5 von 12 Dateien angewählt"},
      {14, 12, 12, 0, "12 Dateien, 2 nicht lesbar"},
      {14, 12, 0, 0, "0 von 12 Dateien angewählt, 2 nicht lesbar"},
      {3, 0, 0, 0, "0 Dateien, 3 nicht lesbar"},
      {0, 0, 0, 0, "0 Dateien"},
      {1, 1, 1, 0, "1 Datei"},
      {1, 1, 0, 0, "0 von 1 Datei angewählt"},
      {2, 1, 1, 0, "1 Datei, 1 nicht lesbar"},
      {0, 0, 0, 3, "0 Dateien, 3 ausgeblendet"},
      {2, 1, 1, 1, "1 Datei, 1 nicht lesbar, 1 ausgeblendet"},
      {2, 0, 0, 1, "0 Dateien, 2 nicht lesbar, 1 ausgeblendet"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selectionSummary(c.files, c.readable, c.selected, c.hidden), c.text) << c.text;
  }
}

TEST(StatusTexts, RenderBlockReasonNamesTheFirstObstacle) {
  struct Case {
    RenderReadiness readiness;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{false, 0, 0, false, true}, "Erst einen Ordner mit Clips wählen."},
      {{true, 0, 0, false, true}, "Im Ordner sind keine lesbaren Clips."},
      {{true, 0, 0, false, true, 3}, "„Nur Proxies“ blendet alle 3 Originale aus."},
      {{true, 0, 0, false, true, 1}, "„Nur Proxies“ blendet das einzige Original aus."},
      {{true, 3, 0, false, true}, "Kein Clip angewählt."},
      {{true, 3, 2, false, true}, "Erst einen Zielordner wählen."},
      {{true, 3, 2, true, true}, "Die LUT lässt sich nicht lesen."},
      {{true, 3, 2, true, true, 0, "Wasserzeichen kaputt."}, "Die LUT lässt sich nicht lesen."},
      {{true, 3, 2, true, false, 0, "Wasserzeichen kaputt."}, "Wasserzeichen kaputt."},
      {{true, 3, 2, true, false, 4}, ""},
      {{true, 3, 2, true, false}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(renderBlockReason(c.readiness), c.text) << c.text;
}

TEST(StatusTexts, ByteCountInGermanFileStyle) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0 Bytes"},          {999, "999 Bytes"},        {350'000, "350 kB"},
      {1'500'000, "1,5 MB"},   {1'000'000, "1 MB"},       {1'200'000'000, "1,2 GB"},
      {1'234'567'890, "1,23 GB"}, {12'000'000'000'000, "12 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(byteCountText(bytes), text) << bytes;
}

TEST(StatusTexts, EstimateAndWhetherItFits) {
  EXPECT_EQ(estimateText(1'200'000'000, 48'300'000'000), "ca. 1,2 GB · 48,3 GB frei");
  EXPECT_EQ(estimateText(1'200'000'000, std::nullopt), "ca. 1,2 GB");
  EXPECT_TRUE(estimateFits(999, 1000));
  EXPECT_FALSE(estimateFits(1000, 1000));  // full to the last byte does not fit
  EXPECT_FALSE(estimateFits(1001, 1000));
  EXPECT_TRUE(estimateFits(1'000'000, std::nullopt));
}

// The rules "proxies only" applies, named from the settings it applies them with.
TEST(StatusTexts, ProxyRuleNamesEveryRuleOfTheSettings) {
  ScannerSettings custom;
  custom.maxProxyHeight = 720;
  custom.proxyFolderNames = {"prx"};
  custom.filenameMarkers = {};
  const std::pair<ScannerSettings, std::string> cases[] = {
      {ScannerSettings{},
       "Als Proxy gilt die Proxy-Datei einer Kamera, ein Clip in einem Ordner „proxy“, „proxies“ "
       "oder „optimized media“, ein Clip mit höchstens 1080 Zeilen an der kürzeren Seite oder "
       "ein Clip mit „_proxy“ oder „_prx“ im Namen. Von mehreren Fassungen eines Clips bleibt "
       "die kleinste."},
      {custom,
       "Als Proxy gilt die Proxy-Datei einer Kamera, ein Clip in einem Ordner „prx“ oder ein "
       "Clip mit höchstens 720 Zeilen an der kürzeren Seite. Von mehreren Fassungen eines Clips "
       "bleibt die kleinste."},
  };
  for (const auto& [settings, text] : cases) EXPECT_EQ(proxyRuleText(settings), text);
}

TEST(SummaryTexts, TitleCountsAndOutcome) {
  struct Case {
    BatchSummary summary;
    std::string title;
    std::string counts;
    SummaryOutcome outcome;
  };
  const auto summary = [](long long finished, long long failed, long long skipped,
                          bool wasCancelled = false, long long cancelled = 0) {
    BatchSummary s;
    s.finished = finished;
    s.failed = failed;
    s.skipped = skipped;
    s.wasCancelled = wasCancelled;
    s.cancelled = cancelled;
    return s;
  };
  const std::vector<Case> cases = {
      // The clips the cancellation stopped count as skipped; the title says why.
      {summary(3, 0, 9, true, 9), "Abgebrochen", "3 fertig, 9 übersprungen, 0 Fehler",
       SummaryOutcome::cancelled},
      {summary(3, 1, 9, true, 7), "Abgebrochen", "3 fertig, 9 übersprungen, 1 Fehler",
       SummaryOutcome::cancelled},
      {summary(10, 2, 0), "Fertig", "10 fertig, 0 übersprungen, 2 Fehler", SummaryOutcome::failed},
      // Every clip failed: the amber badge and the failures under the title say so.
      {summary(0, 1, 0), "Fertig", "0 fertig, 0 übersprungen, 1 Fehler", SummaryOutcome::failed},
      {summary(0, 3, 2), "Fertig", "0 fertig, 2 übersprungen, 3 Fehler", SummaryOutcome::failed},
      {summary(10, 0, 2), "Fertig", "10 fertig, 2 übersprungen, 0 Fehler",
       SummaryOutcome::succeeded},
      {summary(0, 0, 4), "Nichts zu tun", "0 fertig, 4 übersprungen, 0 Fehler",
       SummaryOutcome::succeeded},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summaryTitle(c.summary), c.title) << c.counts;
    EXPECT_EQ(summaryCounts(c.summary), c.counts);
    EXPECT_EQ(summaryOutcome(c.summary), c.outcome) << c.counts;
  }
  EXPECT_EQ(savingWord(0.4), "kleiner");
  EXPECT_EQ(savingWord(0), "kleiner");
  EXPECT_EQ(savingWord(-0.1), "größer");
}

TEST(SummaryTexts, ExistingOutputsQuestionForSomeAndForAllMissing) {
  EXPECT_EQ(existingOutputsText(3, 12), "3 von 12 Dateien liegen im Zielordner bereits vor.");
  EXPECT_EQ(skipExistingTooltip(9), "Rendert nur die 9 fehlenden Dateien.");
  EXPECT_EQ(skipExistingTooltip(0), "Es fehlt keine Datei — es gibt nichts zu tun.");
  EXPECT_EQ(replaceExistingTooltip(12),
            "Rendert alle 12 Dateien neu und überschreibt die vorhandenen.");
  EXPECT_EQ(skipExistingNote(9), "„Überspringen“ rendert 9 Dateien.");
  EXPECT_EQ(skipExistingNote(0), "Alle Dateien sind schon da.");
}

// German forms for one: the noun follows the total, the verb the files that exist.
TEST(SummaryTexts, OneFileReadsInTheSingular) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {existingOutputsText(1, 1), "1 von 1 Datei liegt im Zielordner bereits vor."},
      {existingOutputsText(1, 3), "1 von 3 Dateien liegt im Zielordner bereits vor."},
      {existingOutputsText(2, 3), "2 von 3 Dateien liegen im Zielordner bereits vor."},
      {skipExistingTooltip(1), "Rendert nur die 1 fehlende Datei."},
      {replaceExistingTooltip(1), "Rendert die 1 Datei neu und überschreibt die vorhandene."},
      {skipExistingNote(1), "„Überspringen“ rendert 1 Datei."},
      {fillIn(localizedPlural("%1 Datei", "%1 Dateien", 0), {"0"}), "0 Dateien"},
  };
  for (const auto& [shown, wanted] : cases) EXPECT_EQ(shown, wanted);
}

TEST(QualityChoices, PickerTextsAndUnknownRates) {
  const auto video = videoQualityChoices();
  const auto audio = audioQualityChoices();
  ASSERT_EQ(video.size(), 5u);
  ASSERT_EQ(audio.size(), 5u);
  EXPECT_EQ(videoQualityText(video[0]), "sparsam — kleine Dateien  ·  4 Mbit/s");
  EXPECT_EQ(videoQualityText(video[2]), "sehr gut — Standard  ·  10 Mbit/s");
  EXPECT_EQ(videoQualityText(video[4]), "maximal — große Dateien  ·  25 Mbit/s");
  EXPECT_EQ(audioQualityText(audio[0]), "sparsam  ·  96 kbit/s");
  EXPECT_EQ(audioQualityText(audio[4]), "maximal  ·  320 kbit/s");
  EXPECT_EQ(qualityChoiceIndex(video, 16'000'000), 3u);
  EXPECT_EQ(qualityChoiceIndex(video, 12'000'000), std::nullopt);
  EXPECT_EQ(qualityChoiceIndex(audio, 192'000), 2u);
}

}  // namespace
}  // namespace tonaldock
