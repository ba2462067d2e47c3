// The two cards above the picture: the question about existing outputs, and the summary of
// the last batch with its reveal; and the counting percentage the summary shows.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "tests/main_window/ui_test_support.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/counting_percent.h"
#include "tonal_dock/main_window/existing_files_prompt.h"
#include "tonal_dock/main_window/line_limited_label.h"
#include "tonal_dock/main_window/link_button.h"
#include "tonal_dock/main_window/size_bar.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/summary_badge.h"
#include "tonal_dock/main_window/summary_view.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;
using ui::CountingPercent;
using ui::ExistingFilesPrompt;
using ui::SizeBar;
using ui::SummaryView;

constexpr int kCardWidth = 600;

// Lays a card out at the width of the middle column and shows it in its final state.
void showCard(QWidget* card) {
  card->resize(kCardWidth, card->heightForWidth(kCardWidth) > 0
                               ? card->heightForWidth(kCardWidth)
                               : card->sizeHint().height());
  card->show();
  QApplication::processEvents();
  // A window of its own focuses its first button; inside the main window a card takes no
  // focus, and the pictures should show it that way.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

QPushButton* button(QWidget* root, const QString& text) {
  return qobject_cast<QPushButton*>(findText(root, text));
}

class CardsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    SummaryView::setAnimationsEnabled(false);
  }
  void TearDown() override {
    SummaryView::setAnimationsEnabled(true);
    ModelTest::TearDown();
  }

  // `jobs` jobs into out/, the first `existing` of whose destinations exist.
  static model::PendingRun pendingRun(std::size_t jobs, std::size_t existing) {
    model::PendingRun run;
    for (std::size_t i = 0; i < jobs; ++i) {
      RenderJob job;
      job.source = fs::path("/clips") / ("C" + std::to_string(i) + ".mov");
      job.destination = fs::path("/out") / ("C" + std::to_string(i) + "_preview.mp4");
      if (i < existing) run.existing.insert(job.destination);
      run.jobs.push_back(std::move(job));
    }
    return run;
  }
};

// ---- The prompt ----

TEST_F(CardsTest, PromptSaysHowManyExistAndWhatEachAnswerDoes) {
  struct Case {
    const char* screenshot;
    std::size_t jobs;
    std::size_t existing;
    QString message;
    QString skipTooltip;
    QString replaceTooltip;
    QString note;
  };
  const std::vector<Case> cases = {
      {"prompt_missing", 12, 3, "3 von 12 Dateien liegen im Zielordner bereits vor.",
       "Rendert nur die 9 fehlenden Dateien.",
       "Rendert alle 12 Dateien neu und überschreibt die vorhandenen.",
       "„Überspringen“ rendert 9 Dateien."},
      {"prompt_all_exist", 4, 4, "4 von 4 Dateien liegen im Zielordner bereits vor.",
       "Es fehlt keine Datei — es gibt nichts zu tun.",
       "Rendert alle 4 Dateien neu und überschreibt die vorhandenen.",
       "Alle Dateien sind schon da."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenshot);
    ExistingFilesPrompt prompt(model.get(), pendingRun(c.jobs, c.existing));
    showCard(&prompt);
    saveScreenshot(&prompt, c.screenshot);

    EXPECT_EQ(visibleTexts(&prompt), (QStringList{c.message, "Überspringen", "Ersetzen",
                                                  "Danebenlegen", "Abbrechen", c.note}));
    QPushButton* skip = button(&prompt, "Überspringen");
    QPushButton* replace = button(&prompt, "Ersetzen");
    QPushButton* number = button(&prompt, "Danebenlegen");
    QPushButton* cancel = button(&prompt, "Abbrechen");
    ASSERT_TRUE(skip && replace && number && cancel);
    EXPECT_EQ(skip->toolTip(), c.skipTooltip);
    EXPECT_EQ(replace->toolTip(), c.replaceTooltip);
    EXPECT_EQ(number->toolTip(),
              "Behält die vorhandenen Dateien und nummeriert die neuen durch (_2, _3).");
    // Skipping is offered even when nothing is missing: it then shows a summary.
    for (QPushButton* answer : {skip, replace, number, cancel}) {
      EXPECT_TRUE(answer->isEnabled()) << answer->text().toStdString();
      // Escape belongs to the window, which cancels a running batch with it.
      EXPECT_TRUE(answer->shortcut().isEmpty()) << answer->text().toStdString();
    }
    EXPECT_TRUE(prompt.findChildren<QShortcut*>().isEmpty());
    // The two answers that render are the prominent ones.
    EXPECT_EQ(skip->styleSheet(), replace->styleSheet());
    EXPECT_EQ(number->styleSheet(), cancel->styleSheet());
    EXPECT_NE(skip->styleSheet(), number->styleSheet());
  }
}

class CardsPromptModelTest : public CardsTest {
 protected:
  // Clips a and b in source/; out/a_preview.mp4 exists, and the model waits for an answer.
  void prepare() {
    source = temp / "source";
    destination = temp / "out";
    clipA = makeClip(source, {.name = "a.mp4"});
    clipB = makeClip(source, {.name = "b.mp4"});
    openAndScan(source);
    model->setDestinationFolder(destination);
  }
  void askAgain(const std::vector<std::string>& existing) {
    fs::remove_all(destination);
    fs::create_directories(destination);
    for (const auto& name : existing) writeFile(destination / name, "old");
    model->setAllIncluded(true);
    model->startRender();
  }
  std::set<fs::path> runningSources() const {
    std::set<fs::path> sources;
    for (const auto& [url, state] : model->progress()->states()) sources.insert(url);
    return sources;
  }

  fs::path source, destination, clipA, clipB;
};

TEST_F(CardsPromptModelTest, EachAnswerTakesItsOwnPathThroughTheModel) {
  prepare();
  // After the prompt appears, b is taken out of the selection: skipping and replacing work on
  // the prepared jobs (b alone, both), numbering builds the jobs again (a alone).
  struct Case {
    QString answer;
    bool runs;
    std::set<fs::path> sources;
  };
  const std::vector<Case> cases = {
      {"Überspringen", true, {clipB}},
      {"Ersetzen", true, {clipA, clipB}},
      {"Danebenlegen", true, {clipA}},
      {"Abbrechen", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    askAgain({"a_preview.mp4"});
    ASSERT_TRUE(model->pendingRun());
    model->progress()->reset({});
    model->dismissSummary();  // the previous case's
    ExistingFilesPrompt prompt(model.get(), *model->pendingRun());
    showCard(&prompt);
    ASSERT_EQ(model->files().at(1).url, clipB);
    model->setIncluded(model->files()[1], false);

    QPushButton* answer = button(&prompt, c.answer);
    ASSERT_TRUE(answer);
    QTest::mouseClick(answer, Qt::LeftButton);

    EXPECT_FALSE(model->pendingRun());
    EXPECT_EQ(model->isRunning(), c.runs);
    EXPECT_EQ(runningSources(), c.sources);
    EXPECT_FALSE(model->lastSummary());
    // The render itself is the model's business; stop it rather than wait for it.
    if (model->coordinator()) model->coordinator()->cancel();
    ASSERT_TRUE(waitUntil([&] { return !model->isRunning(); }));
  }
}

TEST_F(CardsPromptModelTest, SkippingWhenAllExistShowsNothingToDoUntilDismissed) {
  prepare();
  askAgain({"a_preview.mp4", "b_preview.mp4"});
  ASSERT_TRUE(model->pendingRun());
  ExistingFilesPrompt prompt(model.get(), *model->pendingRun());
  showCard(&prompt);
  QTest::mouseClick(button(&prompt, "Überspringen"), Qt::LeftButton);
  EXPECT_FALSE(model->isRunning());
  EXPECT_FALSE(model->pendingRun());
  ASSERT_TRUE(model->lastSummary());

  SummaryView summary(model.get(), *model->lastSummary(), model->destinationFolder());
  showCard(&summary);
  EXPECT_TRUE(findText(&summary, "Nichts zu tun"));
  EXPECT_TRUE(findText(&summary, "0 fertig, 2 übersprungen, 0 Fehler"));
  auto* dismiss = summary.findChild<QToolButton*>();
  ASSERT_TRUE(dismiss);
  EXPECT_EQ(dismiss->toolTip(), "Ausblenden");
  QTest::mouseClick(dismiss, Qt::LeftButton);
  EXPECT_FALSE(model->lastSummary());
}

// ---- The summary ----

BatchSummary finishedSummary() {
  BatchSummary s;
  s.finished = 10;
  s.skipped = 2;
  s.inputBytes = 1'000'000'000;
  s.outputBytes = 430'000'000;
  s.elapsed = 187.4;
  return s;
}

BatchSummary failuresSummary() {
  BatchSummary s;
  s.finished = 3;
  s.failed = 2;
  s.inputBytes = 600'000'000;
  s.outputBytes = 150'000'000;
  s.elapsed = 42;
  s.failures = {
      {"/clips/day1/A001.mov", "Die Datei enthält keine Videospur."},
      {"/clips/day1/A002_a_rather_long_clip_name_from_the_camera.mov",
       "Die Ausgabedatei konnte nicht geschrieben werden, weil auf dem Zielvolume kein Platz "
       "mehr frei ist. Bitte geben Sie Speicherplatz frei oder wählen Sie einen anderen "
       "Zielordner und starten Sie den Stapel erneut, damit die übrigen Clips gerendert werden."},
  };
  return s;
}

struct SummaryCase {
  const char* name;
  BatchSummary summary;
  bool withDestination;
  QString title;
  QString counts;
  QString symbol;
  QStringList sizes;    // the byte counts and "in …", empty: no size row
  QString percent;      // empty: no saving column
  QString savingWord;
  bool amber;
  double processedFraction;
  double resultFraction;
  QStringList failures;
};

std::vector<SummaryCase> summaryCases() {
  BatchSummary cancelled = finishedSummary();
  cancelled.finished = 2;
  cancelled.skipped = 5;
  cancelled.cancelled = 5;
  cancelled.wasCancelled = true;
  cancelled.inputBytes = 200'000'000;
  cancelled.outputBytes = 50'000'000;
  cancelled.elapsed = 12.5;
  BatchSummary nothing;
  nothing.skipped = 3;
  BatchSummary allFailed = failuresSummary();
  allFailed.finished = 0;
  allFailed.inputBytes = 0;
  allFailed.outputBytes = 0;
  BatchSummary larger;
  larger.finished = 1;
  larger.inputBytes = 100'000'000;
  larger.outputBytes = 250'000'000;
  return {
      {"summary_finished", finishedSummary(), true, "Fertig",
       "10 fertig, 2 übersprungen, 0 Fehler", "checkmark", {"1 GB", "430 MB", "in 3:07 min"},
       "57 %", "kleiner", false, 1.0, 0.43, {}},
      {"", finishedSummary(), false, "Fertig", "10 fertig, 2 übersprungen, 0 Fehler",
       "checkmark", {"1 GB", "430 MB", "in 3:07 min"}, "57 %", "kleiner", false, 1.0, 0.43, {}},
      {"summary_failures", failuresSummary(), true, "Fertig", "3 fertig, 0 übersprungen, 2 Fehler",
       "exclamationmark", {"600 MB", "150 MB", "in 42 s"}, "75 %", "kleiner", false, 1.0, 0.25,
       {"A001.mov: Die Datei enthält keine Videospur.",
        "A002_a_rather_long_clip_name_from_the_camera.mov: " +
            QString::fromStdString(failuresSummary().failures[1].reason)}},
      {"summary_cancelled", cancelled, true, "Abgebrochen", "2 fertig, 5 übersprungen, 0 Fehler",
       "stop.fill", {"200 MB", "50 MB", "in 13 s"}, "75 %", "kleiner", false, 1.0, 0.25, {}},
      {"summary_all_failed", allFailed, true, "Fertig",
       "0 fertig, 0 übersprungen, 2 Fehler",
       "exclamationmark", {}, "", "", false, 0, 0,
       {"A001.mov: Die Datei enthält keine Videospur.",
        "A002_a_rather_long_clip_name_from_the_camera.mov: " +
            QString::fromStdString(failuresSummary().failures[1].reason)}},
      {"summary_nothing", nothing, true, "Nichts zu tun", "0 fertig, 3 übersprungen, 0 Fehler",
       "checkmark", {}, "", "", false, 0, 0, {}},
      {"summary_larger", larger, true, "Fertig", "1 fertig, 0 übersprungen, 0 Fehler",
       "checkmark", {"100 MB", "250 MB"}, "150 %", "größer", true, 0.4, 1.0, {}},
  };
}

TEST_F(CardsTest, SummaryShowsHowTheBatchEnded) {
  const fs::path destination = "/media/exports/Tag 1";
  for (const auto& c : summaryCases()) {
    SCOPED_TRACE(c.name[0] ? c.name : "without destination");
    SummaryView view(model.get(), c.summary,
                     c.withDestination ? std::optional(destination) : std::nullopt);
    showCard(&view);
    if (c.name[0]) saveScreenshot(&view, c.name);

    EXPECT_EQ(view.revealProgress(), 1);
    EXPECT_TRUE(findText(&view, c.title));
    EXPECT_TRUE(findText(&view, c.counts));
    auto* badge = view.findChild<ui::SummaryBadge*>();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->symbolName(), c.symbol);
    EXPECT_EQ(badge->scale(), 1);

    QPushButton* open = button(&view, "Zielordner öffnen");
    EXPECT_EQ(open != nullptr, c.withDestination);
    if (open) {
      EXPECT_EQ(open->toolTip(), "/media/exports/Tag 1");
    }

    const bool sizeRow = !c.sizes.isEmpty();
    EXPECT_EQ(findText(&view, "Verarbeitet") != nullptr, sizeRow);
    EXPECT_EQ(findText(&view, "Ergebnis") != nullptr, sizeRow);
    for (const QString& size : c.sizes) EXPECT_TRUE(findText(&view, size)) << size.toStdString();
    const auto elapsedLines = visibleTexts(&view).filter(QRegularExpression("^in "));
    EXPECT_EQ(elapsedLines.size(), c.sizes.filter(QRegularExpression("^in ")).size());
    const auto bars = view.findChildren<SizeBar*>();
    ASSERT_EQ(bars.size(), sizeRow ? 2 : 0);
    if (sizeRow) {
      EXPECT_EQ(bars[0]->fill(), SizeBar::Fill::quaternary);
      EXPECT_DOUBLE_EQ(bars[0]->fraction(), c.processedFraction);
      EXPECT_EQ(bars[1]->fill(), SizeBar::Fill::gradient);
      EXPECT_DOUBLE_EQ(bars[1]->fraction(), c.resultFraction);
      for (SizeBar* bar : bars) EXPECT_EQ(bar->reveal(), 1);
    }

    auto* percent = view.findChild<CountingPercent*>();
    EXPECT_EQ(percent != nullptr, !c.percent.isEmpty());
    if (percent) {
      EXPECT_EQ(percent->text(), c.percent);
      EXPECT_EQ(percent->isAmber(), c.amber);
      EXPECT_TRUE(findText(&view, c.savingWord));
    }

    QStringList failures;
    for (auto* line : view.findChildren<ui::LineLimitedLabel*>(QStringLiteral("failure"))) failures << line->text();
    EXPECT_EQ(failures, c.failures);
  }
}

TEST_F(CardsTest, LongFailureReasonsStopAtTwoLines) {
  SummaryView view(model.get(), failuresSummary(), fs::path("/out"));
  // The narrowest middle column still holds the whole card.
  constexpr int kNarrow = 420;
  EXPECT_LE(view.minimumSizeHint().width(), kNarrow);
  view.resize(kNarrow, view.heightForWidth(kNarrow));
  saveScreenshot(&view, "summary_failures_narrow");
  const auto lines = view.findChildren<ui::LineLimitedLabel*>(QStringLiteral("failure"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]->shownLines(lines[0]->width()), QStringList{lines[0]->text()});
  const QStringList shown = lines[1]->shownLines(lines[1]->width());
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[1].endsWith(QChar(0x2026))) << shown[1].toStdString();
  EXPECT_EQ(lines[1]->height(), lines[1]->heightForWidth(lines[1]->width()));
}

TEST_F(CardsTest, OpenFolderHandsTheDestinationToTheFileManagerOrShowsThePath) {
  std::vector<fs::path> opened;
  bool answers = true;
  const auto previous = SummaryView::setFolderOpener(
      [&](const fs::path& dir, const std::function<void()>& failed) {
        opened.push_back(dir);
        if (!answers) failed();
      });
  {
    SummaryView view(model.get(), finishedSummary(), fs::path("/media/exports/Tag 1"));
    showCard(&view);
    auto* failure = view.findChild<QLabel*>("openFailure");
    ASSERT_TRUE(failure);
    QTest::mouseClick(button(&view, "Zielordner öffnen"), Qt::LeftButton);
    EXPECT_FALSE(failure->isVisible());

    // No file manager answers: the card says so and shows the path to copy.
    answers = false;
    QTest::mouseClick(button(&view, "Zielordner öffnen"), Qt::LeftButton);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(),
              "Kein Dateimanager hat den Ordner geöffnet. Er liegt hier:\n/media/exports/Tag 1");
    EXPECT_TRUE(failure->textInteractionFlags() & Qt::TextSelectableByMouse);
    view.finishRevealForTest();
    saveScreenshot(&view, "summary_open_failed");
    ApplicationPalette dark(darkPalette());
    saveScreenshot(&view, "summary_open_failed_dark");
  }
  SummaryView::setFolderOpener(previous);
  EXPECT_EQ(opened, (std::vector<fs::path>{"/media/exports/Tag 1", "/media/exports/Tag 1"}));
}

// Where the review page went, in the card: its name and a way to open it; a page kept from
// before says so; a page that failed says why in amber and leaves the batch "Fertig".
TEST_F(CardsTest, SummaryNamesTheReviewPageOrWhyItIsMissing) {
  const fs::path folder = "/media/exports/Tag 1";
  const std::string failure = "Die Übersichtsseite /media/exports/Tag 1/index.html konnte nicht "
                              "geschrieben werden: Der Ordner für die Bilder fehlt.";
  struct Case {
    const char* screenshot;
    ReviewPageOutcome page;
    QString line;   // empty: none
    bool link;
  };
  const Case cases[] = {
      {"summary_review_page", {ReviewPageOutcome::Kind::written, folder / "index_2.html", {}},
       "Übersichtsseite: index_2.html", true},
      {"summary_review_page_kept",
       {ReviewPageOutcome::Kind::keptExisting, folder / "index.html", {}},
       "Übersichtsseite: index.html (lag schon vor und bleibt)", true},
      {"summary_review_page_failed",
       {ReviewPageOutcome::Kind::failed, folder / "index.html", failure}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenshot);
    SummaryView view(model.get(), finishedSummary(), folder, c.page);
    showCard(&view);
    saveScreenshot(&view, c.screenshot);
    EXPECT_TRUE(findText(&view, "Fertig"));
    EXPECT_EQ(view.findChild<ui::SummaryBadge*>()->symbolName(), "checkmark");
    auto* line = view.findChild<QLabel*>(QStringLiteral("reviewPage"));
    EXPECT_EQ(line != nullptr, !c.line.isEmpty());
    if (line) {
      EXPECT_EQ(line->text(), c.line);
      EXPECT_EQ(line->toolTip(), model::toQString(c.page.page));
    }
    EXPECT_EQ(findText(&view, "Im Browser öffnen") != nullptr, c.link);
    auto* reason = view.findChild<ui::LineLimitedLabel*>(QStringLiteral("reviewPageFailure"));
    EXPECT_EQ(reason != nullptr, !c.page.message.empty());
    if (reason) {
      EXPECT_EQ(reason->text(), QString::fromStdString(failure));
      EXPECT_EQ(reason->palette().color(QPalette::WindowText),
                ui::brandAmber(QApplication::palette()));
      ApplicationPalette dark(darkPalette());
      saveScreenshot(&view, QString(c.screenshot) + "_dark");
    }
  }
}

TEST_F(CardsTest, OpeningTheReviewPageHandsItToTheBrowserOrShowsThePath) {
  std::vector<fs::path> opened;
  bool answers = true;
  const auto previous = SummaryView::setPageOpener([&](const fs::path& page) {
    opened.push_back(page);
    return answers;
  });
  {
    const fs::path page = "/media/exports/Tag 1/index.html";
    SummaryView view(model.get(), finishedSummary(), page.parent_path(),
                     ReviewPageOutcome{ReviewPageOutcome::Kind::written, page, {}});
    showCard(&view);
    auto* failure = view.findChild<QLabel*>(QStringLiteral("pageOpenFailure"));
    ASSERT_TRUE(failure);
    auto* link = qobject_cast<ui::LinkButton*>(findText(&view, "Im Browser öffnen"));
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_FALSE(failure->isVisible());

    answers = false;
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(),
              "Kein Browser hat die Seite geöffnet. Sie liegt hier:\n"
              "/media/exports/Tag 1/index.html");
    EXPECT_TRUE(failure->textInteractionFlags() & Qt::TextSelectableByMouse);
    view.resize(kCardWidth, view.heightForWidth(kCardWidth));
    saveScreenshot(&view, "summary_review_page_open_failed");
    EXPECT_EQ(opened, (std::vector<fs::path>{page, page}));
  }
  SummaryView::setPageOpener(previous);
}

TEST_F(CardsTest, RevealGrowsEverythingTogetherAfterTheCardIsShown) {
  SummaryView::setAnimationsEnabled(true);
  SummaryView view(model.get(), finishedSummary(), fs::path("/out"));
  auto* percent = view.findChild<CountingPercent*>();
  auto* badge = view.findChild<ui::SummaryBadge*>();
  const auto bars = view.findChildren<SizeBar*>();
  ASSERT_TRUE(percent && badge && bars.size() == 2);
  std::vector<double> counted;
  QObject::connect(percent, &CountingPercent::valueChanged,
                   [&] { counted.push_back(percent->value()); });

  EXPECT_EQ(view.revealProgress(), 0);
  EXPECT_EQ(badge->scale(), 0.6);
  EXPECT_EQ(percent->text(), "0 %");
  showCard(&view);
  EXPECT_EQ(view.revealProgress(), 0);  // it waits a moment before it starts
  ASSERT_TRUE(waitFor([&] { return view.revealProgress() == 1; }, 5000));
  EXPECT_EQ(badge->scale(), 1);
  EXPECT_EQ(bars[1]->reveal(), 1);
  EXPECT_EQ(percent->text(), "57 %");
  // The percentage counted up through values between, rather than jumping to the end.
  const auto between = std::count_if(counted.begin(), counted.end(),
                                     [](double v) { return v > 1 && v < 56; });
  EXPECT_GE(between, 2);
  EXPECT_TRUE(std::is_sorted(counted.begin(), counted.end()));

  // A card shown again does not reveal itself a second time.
  view.hide();
  view.show();
  QTest::qWait(250);
  EXPECT_EQ(view.revealProgress(), 1);
}

TEST_F(CardsTest, HalfwayThroughTheRevealEverythingIsHalfway) {
  SummaryView view(model.get(), finishedSummary(), fs::path("/out"));
  showCard(&view);
  view.setRevealProgress(0.5);
  saveScreenshot(&view, "summary_mid_reveal");
  EXPECT_DOUBLE_EQ(view.findChild<ui::SummaryBadge*>()->scale(), 0.8);
  EXPECT_NEAR(view.findChild<CountingPercent*>()->value(), 28.5, 1e-9);
  for (auto* bar : view.findChildren<SizeBar*>()) EXPECT_EQ(bar->reveal(), 0.5);
}

TEST_F(CardsTest, SummaryColoursFollowTheSystemAppearance) {
  SummaryView view(model.get(), failuresSummary(), fs::path("/out"));
  showCard(&view);
  auto* failure = view.findChildren<ui::LineLimitedLabel*>(QStringLiteral("failure")).value(0);
  ASSERT_TRUE(failure);
  const QColor lightAmber = ui::brandAmber(QApplication::palette());
  EXPECT_EQ(failure->palette().color(QPalette::WindowText), lightAmber);
  {
    ApplicationPalette dark(darkPalette());
    EXPECT_EQ(failure->palette().color(QPalette::WindowText), ui::brandAmber(darkPalette()));
    EXPECT_NE(ui::brandAmber(darkPalette()), lightAmber);

    SummaryView finished(model.get(), finishedSummary(), fs::path("/media/exports/Tag 1"));
    showCard(&finished);
    saveScreenshot(&finished, "summary_finished_dark");
    auto* larger = new SummaryView(model.get(), summaryCases().back().summary, fs::path("/out"));
    showCard(larger);
    saveScreenshot(larger, "summary_larger_dark");
    delete larger;
    ExistingFilesPrompt prompt(model.get(), pendingRun(12, 3));
    showCard(&prompt);
    saveScreenshot(&prompt, "prompt_missing_dark");
  }
  EXPECT_EQ(failure->palette().color(QPalette::WindowText), lightAmber);
}

// ---- The counting percentage ----

TEST(CardsCountingPercent, DrawsEveryValueItPasses) {
  CountingPercent percent;
  percent.setValue(42.5);
  EXPECT_EQ(percent.text(), "43 %");
  percent.setValue(0.4);
  EXPECT_EQ(percent.text(), "0 %");

  QPropertyAnimation counting(&percent, "value");
  counting.setStartValue(0.0);
  counting.setEndValue(80.0);
  counting.setDuration(1000);
  counting.start();
  counting.pause();
  for (const auto& [time, text] : std::vector<std::pair<int, QString>>{
           {0, "0 %"}, {250, "20 %"}, {631, "50 %"}, {1000, "80 %"}}) {
    counting.setCurrentTime(time);
    EXPECT_EQ(percent.text(), text) << time;
  }
}

}  // namespace
}  // namespace tonaldock::testing
