// The whole window as a person meets it: empty, scanning, a clip list, the status bar idle and
// during a batch, light and dark, the drop highlight; and one batch end to end through the
// toolbar and the keyboard.
#include <functional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tests/main_window/window_fixture.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/card_slot.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/eliding_combo_box.h"
#include "tonal_dock/main_window/existing_files_prompt.h"
#include "tonal_dock/main_window/file_list_view.h"
#include "tonal_dock/main_window/launch_argument.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/output_panel.h"
#include "tonal_dock/main_window/preset_menu.h"
#include "tonal_dock/main_window/preset_save_popover.h"
#include "tonal_dock/main_window/source_panel.h"
#include "tonal_dock/main_window/status_bar.h"
#include "tonal_dock/main_window/size_bar.h"
#include "tonal_dock/main_window/summary_view.h"
#include "tonal_dock/main_window/wrapped_tool_tips.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/preview/picture_area.h"
#include "tonal_dock/preview/preview_pane.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;
using ui::MainWindow;

class MainWindowTest : public WindowTest {
 protected:
  QString statusText() const {
    return visibleTexts(window->detailColumn()->statusBar()).join(QStringLiteral(" | "));
  }
  QString shot(const QString& name) { return saveScreenshot(window.get(), name); }
  ui::PictureArea* picture() const { return window->detailColumn()->previewPane()->pictureArea(); }

  // A clip folder with two readable clips and one that cannot be read.
  fs::path clipFolder() {
    const auto folder = temp / "Drehtag 1";
    makeClip(folder, {.name = "A001_C001.mov"});
    makeClip(folder, {.name = "A001_C002.mov", .width = 72, .height = 128});
    writeFile(folder / "A001_C003.mov", "kein Film");
    return folder;
  }
};

TEST_F(MainWindowTest, EmptyWindowAsksForAFolder) {
  window->show();
  EXPECT_EQ(window->windowTitle(), "tonal.dock");
  EXPECT_EQ(window->size(), QSize(1320, 820));
  EXPECT_FALSE(window->startButton()->isEnabled());
  EXPECT_EQ(window->startButton()->toolTip(), "Erst einen Ordner mit Clips wählen.");
  EXPECT_FALSE(window->cancelButton()->isVisible());
  EXPECT_EQ(window->destinationButton()->text(), "Zielordner wählen …");
  EXPECT_EQ(window->destinationButton()->toolTip(), "Hierhin werden die Vorschauen geschrieben.");
  EXPECT_TRUE(findText(window.get(), "Ordner mit Clips hierher ziehen."));
  EXPECT_EQ(statusText(), "0 Dateien");
  EXPECT_EQ(picture()->text(), "Keine Datei gewählt");
  EXPECT_EQ(window->detailColumn()->cardSlot()->card(), nullptr);
  shot("main_window_empty");
  ApplicationPalette dark(darkPalette());
  shot("main_window_empty_dark");
}

TEST_F(MainWindowTest, ColumnsKeepTheirWidthsAndTheOutputPanelToggles) {
  window->show();
  QApplication::processEvents();
  const auto sizes = window->columns()->sizes();
  ASSERT_EQ(sizes.size(), 3);
  EXPECT_EQ(sizes[0], 270);
  EXPECT_EQ(sizes[2], 310);
  EXPECT_GE(sizes[1], 460);
  EXPECT_GE(window->minimumSizeHint().width(), 230 + 460 + 280);

  QSignalSpy toggled(window.get(), &MainWindow::showsOutputChanged);
  window->outputToggle()->click();
  EXPECT_FALSE(window->showsOutput());
  EXPECT_FALSE(window->outputPanel()->isVisible());
  EXPECT_EQ(toggled.count(), 1);
  shot("main_window_output_hidden");
  window->outputToggle()->click();
  EXPECT_TRUE(window->outputPanel()->isVisible());
}

TEST_F(MainWindowTest, ScanningThenTheListWithUnreadableClips) {
  const auto folder = clipFolder();
  window->show();
  model->openSourceFolder(folder);
  ASSERT_TRUE(model->isScanning());
  EXPECT_TRUE(findText(window.get(), "Wird durchsucht…"));
  shot("main_window_scanning");
  ASSERT_TRUE(waitFor([&] { return !model->isScanning(); }));

  EXPECT_EQ(window->windowTitle(), "Drehtag 1 — tonal.dock");
  EXPECT_EQ(statusText().section(" | ", 0, 0), "2 Dateien, 1 nicht lesbar");
  // No destination yet: the estimate stands alone, and Start says what is missing.
  EXPECT_TRUE(statusText().contains("ca. ")) << statusText().toStdString();
  EXPECT_FALSE(statusText().contains("frei"));
  EXPECT_EQ(window->startButton()->toolTip(), "Erst einen Zielordner wählen.");
  // The first clip is selected: its picture is on the way or already there.
  EXPECT_TRUE(picture()->showsSpinner() || picture()->showsPicture());
  EXPECT_EQ(picture()->text(), "");
  shot("main_window_list");
}

// The estimate is plain while it fits and is smaller than the sources; amber with its reason
// when the outputs would come out larger than the clips or fill the disk.
TEST_F(MainWindowTest, EstimateFitsOrWarnsAgainstTheSourcesAndTheFreeSpace) {
  const auto folder = clipFolder();
  openAndScan(folder);
  model->setDestinationFolder(temp.path());
  window->show();
  auto* status = window->detailColumn()->statusBar();
  EXPECT_TRUE(statusText().contains(" frei")) << statusText().toStdString();
  EXPECT_TRUE(window->startButton()->isEnabled());
  // No LUT is no reason to refuse, but Start says what the batch will make.
  EXPECT_EQ(window->startButton()->toolTip(),
            "Angewählte Clips rendern (Strg+↩)\nKeine LUT gewählt: Die Ausgaben bekommen keinen "
            "Look.");
  const auto cube = writeCube(temp / "luts" / "Look.cube");
  chooseFirstLUTIn(cube);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(window->startButton()->toolTip(), "Angewählte Clips rendern (Strg+↩)");
  model->setSelectedLUT(std::nullopt);
  ASSERT_GT(model->selectedSourceBytes(), 0);
  struct Case {
    std::int64_t videoBitrate, audioBitrate;
    QString tooltipStart;
    const char* screenshot;
  };
  const std::vector<Case> cases = {
      // 0.8 s of the tiny test clips are a few kilobytes: only a trickle stays below them.
      {1000, 1000, "Geschätzt aus Bitrate und Gesamtlaufzeit.", "status_bar_fits"},
      {10'000'000, 192'000, "Die Ausgaben werden voraussichtlich größer als die Quellen (",
       "status_bar_larger_than_sources"},
      // More than any disk holds for 0.8 s of clips.
      {4'000'000'000'000'000, 192'000, "Der geschätzte Bedarf übersteigt den freien Platz.",
       "status_bar_does_not_fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenshot);
    OutputSettings settings = model->outputSettings();
    settings.bitrate = c.videoBitrate;
    settings.audioBitrate = c.audioBitrate;
    model->setOutputSettings(settings);
    QWidget* estimate = nullptr;
    for (auto* w : status->findChildren<QWidget*>()) {
      if (w->toolTip().startsWith(c.tooltipStart)) estimate = w;
    }
    EXPECT_NE(estimate, nullptr);
    saveScreenshot(status, c.screenshot);
    ApplicationPalette dark(darkPalette());
    saveScreenshot(status, QString(c.screenshot) + "_dark");
  }
  shot("main_window_ready");
  model->setDestinationFolder(std::nullopt);
  saveScreenshot(status, "status_bar_no_destination");
}

TEST_F(MainWindowTest, DropsOpenTheFirstFolderAndShowTheHighlight) {
  const auto folder = clipFolder();
  window->show();
  QWidget* target = picture();
  const QPoint at = target->rect().center();

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(model::toQString(folder)),
                 QUrl::fromLocalFile(model::toQString(temp.path()))});
  QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(window->isDropTargeted());
  shot("main_window_drop_highlight");
  {
    ApplicationPalette dark(darkPalette());
    shot("main_window_drop_highlight_dark");
  }
  QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_FALSE(window->isDropTargeted());
  ASSERT_TRUE(model->sourceFolder());
  EXPECT_EQ(*model->sourceFolder(), folder);

  // Text that is not a file, and an empty list, are refused.
  QMimeData text;
  text.setText(QStringLiteral("hallo"));
  QDragEnterEvent textEnter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &textEnter);
  EXPECT_FALSE(textEnter.isAccepted());
  EXPECT_FALSE(window->isDropTargeted());
  QMimeData none;
  none.setUrls({});
  QDropEvent emptyDrop(at, Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &emptyDrop);
  EXPECT_FALSE(emptyDrop.isAccepted());
  EXPECT_EQ(*model->sourceFolder(), folder);
}

TEST_F(MainWindowTest, LaunchArgumentOpensAFolderOrTheFolderOfAClip) {
  const auto folder = clipFolder();
  ui::openLaunchArgument(*model, model::toQString(folder / "A001_C002.mov"));
  ASSERT_TRUE(model->sourceFolder());
  EXPECT_EQ(*model->sourceFolder(), folder);
  ASSERT_TRUE(waitFor([&] { return !model->isScanning(); }));
  ui::openLaunchArgument(*model, QUrl::fromLocalFile(model::toQString(temp.path())).toString());
  EXPECT_EQ(*model->sourceFolder(), temp.path());
  ui::openLaunchArgument(*model, model::toQString(temp / "gibt es nicht"));
  EXPECT_EQ(*model->sourceFolder(), temp.path());
  ASSERT_TRUE(waitFor([&] { return !model->isScanning(); }));
}

// Every file in `folder`, by name.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

QAbstractButton* button(QWidget* root, const QString& text) {
  return qobject_cast<QAbstractButton*>(findText(root, text));
}

TEST_F(MainWindowTest, BatchEndToEndThroughTheToolbarAndTheKeyboard) {
  const auto folder = temp / "clips";
  // Long enough that a batch is still running when Escape is pressed.
  makeClip(folder, {.name = "A.mov", .width = 640, .height = 360, .seconds = 4});
  makeClip(folder, {.name = "B.mov", .width = 640, .height = 360, .seconds = 4});
  const auto dest = temp / "out";
  fs::create_directories(dest);
  window->show();

  ui::openLaunchArgument(*model, model::toQString(folder));
  ASSERT_TRUE(waitFor([&] { return !model->isScanning(); }));
  picker.answers.push_back(dest);
  window->destinationButton()->click();
  ASSERT_TRUE(model->destinationFolder());
  EXPECT_EQ(window->destinationButton()->text(), "out");

  // Start gives way to Abbrechen in the toolbar; the columns below must not move.
  QApplication::processEvents();
  const QRect columns = window->centralWidget()->geometry();
  window->startButton()->click();
  QApplication::processEvents();
  EXPECT_TRUE(window->cancelButton()->isVisible());
  EXPECT_FALSE(window->startButton()->isVisible());
  EXPECT_EQ(window->centralWidget()->geometry(), columns) << "the content jumped when the batch started";
  // The output column says that its changes wait for the next batch, along its bottom edge
  // where it is seen however far the form is scrolled.
  auto* hint = window->outputPanel()->runningHint();
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(qobject_cast<QLabel*>(hint)->text(),
            "Der Stapel läuft. Änderungen hier gelten erst für den nächsten.");
  const QRect shownPart = window->outputPanel()->viewport()->geometry();
  EXPECT_GE(hint->geometry().top(), shownPart.bottom()) << "the hint covers the form";
  EXPECT_LE(hint->geometry().bottom(), window->outputPanel()->rect().bottom());
  ASSERT_TRUE(waitFor([&] { return model->progress()->overall() > 0; }, 60000));
  shot("main_window_running");
  {
    ApplicationPalette dark(darkPalette());
    shot("main_window_running_dark");
  }
  EXPECT_TRUE(statusText().contains("%")) << statusText().toStdString();
  ASSERT_TRUE(waitFor([&] { return !model->isRunning(); }, 120000));
  QApplication::processEvents();
  EXPECT_FALSE(hint->isVisible());
  EXPECT_EQ(window->outputPanel()->viewport()->geometry().bottom(),
            window->outputPanel()->rect().bottom())
      << "the form has its whole column again";
  EXPECT_EQ(window->centralWidget()->geometry(), columns) << "the content jumped when the batch ended";

  auto* card = window->detailColumn()->cardSlot()->card();
  ASSERT_TRUE(qobject_cast<ui::SummaryView*>(card));
  EXPECT_TRUE(findText(card, "Fertig"));
  EXPECT_TRUE(findText(card, "2 fertig, 0 übersprungen, 0 Fehler"));
  EXPECT_TRUE(findText(card, "Zielordner öffnen"));
  EXPECT_EQ(namesIn(dest), (std::set<std::string>{"A_preview.mp4", "B_preview.mp4"}));
  shot("main_window_summary");

  // Again: both outputs exist, so the window asks; numbered files go beside them.
  window->startButton()->click();
  card = window->detailColumn()->cardSlot()->card();
  ASSERT_TRUE(qobject_cast<ui::ExistingFilesPrompt*>(card));
  EXPECT_TRUE(findText(card, "2 von 2 Dateien liegen im Zielordner bereits vor."));
  shot("main_window_prompt");
  button(card, "Danebenlegen")->click();
  ASSERT_TRUE(waitFor([&] { return !model->isRunning() && model->lastSummary(); }, 120000));
  EXPECT_EQ(namesIn(dest), (std::set<std::string>{"A_preview.mp4", "B_preview.mp4",
                                                  "A_preview_2.mp4", "B_preview_2.mp4"}));

  // Once more, replacing, and Escape while the first clip renders: nothing half-written stays.
  const auto before = namesIn(dest);
  window->startButton()->click();
  card = window->detailColumn()->cardSlot()->card();
  ASSERT_TRUE(qobject_cast<ui::ExistingFilesPrompt*>(card));
  button(card, "Ersetzen")->click();
  ASSERT_TRUE(model->isRunning());
  ASSERT_TRUE(waitFor([&] {
    for (const auto& [source, state] : model->progress()->states()) {
      if (state.kind() == JobState::Kind::running) return true;
    }
    return !model->isRunning();
  }, 60000));
  ASSERT_TRUE(model->isRunning()) << "the batch ended before it could be cancelled";
  QTest::keyClick(window.get(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !model->isRunning(); }, 60000));
  card = window->detailColumn()->cardSlot()->card();
  ASSERT_TRUE(qobject_cast<ui::SummaryView*>(card));
  EXPECT_TRUE(findText(card, "Abgebrochen"));
  // The clips the cancel stopped count as skipped under the "Abgebrochen" title.
  const QStringList counts = visibleTexts(card).filter("fertig, ");
  ASSERT_EQ(counts.size(), 1);
  EXPECT_TRUE(counts[0].contains(" übersprungen, ")) << counts[0].toStdString();
  shot("main_window_cancelled");
  EXPECT_EQ(namesIn(dest), before);
  for (const auto& name : namesIn(dest)) EXPECT_FALSE(name.starts_with(".sb-")) << name;
}

// Ticked in the output column, the option ends the batch with index.html and its pictures in
// the destination folder; the summary names the page and opens it.
TEST_F(MainWindowTest, BatchWithTheReviewPageWritesItAndTheSummaryNamesIt) {
  const auto folder = temp / "Drehtag 2";
  makeClip(folder, {.name = "A001_C001.mov", .width = 320, .height = 180, .seconds = 1.2});
  makeClip(folder, {.name = "A001_C002.mov", .width = 320, .height = 180, .seconds = 1.2});
  const auto dest = temp / "Abnahme";
  window->show();
  openAndScan(folder);
  model->setDestinationFolder(dest);
  auto* option = qobject_cast<QCheckBox*>(findText(window->outputPanel(), "Übersichtsseite"));
  ASSERT_TRUE(option);
  QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
  ASSERT_TRUE(model->reviewPage());

  window->startButton()->click();
  ASSERT_TRUE(waitFor([&] { return !model->isRunning() && model->lastSummary(); }, 120000));
  QApplication::processEvents();
  EXPECT_EQ(namesIn(dest), (std::set<std::string>{"A001_C001_preview.mp4",
                                                  "A001_C002_preview.mp4", "index-bilder",
                                                  "index.html"}));
  EXPECT_EQ(namesIn(dest / "index-bilder"),
            (std::set<std::string>{"A001_C001_preview.jpg", "A001_C002_preview.jpg"}));
  auto* card = qobject_cast<ui::SummaryView*>(window->detailColumn()->cardSlot()->card());
  ASSERT_TRUE(card);
  EXPECT_TRUE(findText(card, "Fertig"));
  EXPECT_TRUE(findText(card, "Übersichtsseite: index.html"));
  EXPECT_EQ(card->height(), card->heightForWidth(card->width())) << "the card was squeezed";
  saveWindowScreenshots(window.get(), "window_summary_review_page", option);

  std::vector<fs::path> opened;
  const auto previous = ui::SummaryView::setPageOpener([&](const fs::path& page) {
    opened.push_back(page);
    return true;
  });
  button(card, "Im Browser öffnen")->click();
  ui::SummaryView::setPageOpener(previous);
  EXPECT_EQ(opened, std::vector<fs::path>{dest / "index.html"});
}

// The summary card takes the height its content asks for, also when the note that no file
// manager answered comes later; and it goes when another folder's clips are listed.
TEST_F(MainWindowTest, SummaryCardGrowsForItsNoteAndGoesWithAnotherFolder) {
  const auto folder = temp / "clips";
  makeClip(folder, {.name = "A.mov", .width = 320, .height = 180, .seconds = 1});
  const auto other = temp / "anderer Tag";
  makeClip(other, {.name = "B.mov"});
  const auto dest = temp / "out";
  window->show();
  openAndScan(folder);
  model->setDestinationFolder(dest);
  window->startButton()->click();
  ASSERT_TRUE(waitFor([&] { return !model->isRunning() && model->lastSummary(); }, 120000));
  auto* card = qobject_cast<ui::SummaryView*>(window->detailColumn()->cardSlot()->card());
  ASSERT_TRUE(card);
  auto* failure = card->findChild<QLabel*>("openFailure");
  ASSERT_TRUE(failure);
  const int before = card->height();

  const auto previous = ui::SummaryView::setFolderOpener(
      [](const fs::path&, const std::function<void()>& failed) { failed(); });
  button(card, "Zielordner öffnen")->click();
  QApplication::processEvents();
  ASSERT_TRUE(failure->isVisible());
  EXPECT_GT(card->height(), before);
  EXPECT_EQ(card->height(), card->heightForWidth(card->width())) << "the card was squeezed";
  const auto bars = card->findChildren<ui::SizeBar*>();
  ASSERT_EQ(bars.size(), 2);
  for (auto* bar : bars) {
    EXPECT_GE(bar->height(), bar->sizeHint().height()) << "a bar was squashed";
    EXPECT_GE(bar->geometry().top(), failure->geometry().bottom()) << "the note lies over a bar";
  }
  saveWindowScreenshots(window.get(), "window_summary_open_failed");
  ui::SummaryView::setFolderOpener(previous);

  // The same folder again keeps it; another one's list does not carry it.
  openAndScan(folder);
  EXPECT_TRUE(window->detailColumn()->cardSlot()->card());
  openAndScan(other);
  QApplication::processEvents();
  EXPECT_FALSE(model->lastSummary());
  EXPECT_EQ(window->detailColumn()->cardSlot()->card(), nullptr);
}

// Long tooltips are shown wrapped, so a sentence does not run off the side of the screen;
// short ones and the widgets' own texts stay as they are.
TEST_F(MainWindowTest, LongToolTipsWrapInsteadOfRunningOffTheScreen) {
  const auto folder = clipFolder();
  window->show();
  openAndScan(folder);
  QComboBox* frameRate = nullptr;
  for (auto* label : window->outputPanel()->findChildren<QLabel*>()) {
    if (label->text() == "Bildrate") frameRate = qobject_cast<QComboBox*>(label->buddy());
  }
  ASSERT_TRUE(frameRate);
  struct Case {
    const char* what;
    QWidget* widget;
    bool wraps;
  };
  const Case cases[] = {
      {"Bildrate", frameRate, true},
      {"Nur Proxies", window->sourcePanel()->findChild<QWidget*>("proxiesOnly"), true},
      {"Ausgabe", window->outputToggle(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.widget);
    const QString plain = c.widget->toolTip();
    ASSERT_FALSE(plain.isEmpty());
    const QPoint at = c.widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, c.widget->mapToGlobal(at));
    QApplication::sendEvent(c.widget, &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(c.widget->toolTip(), plain) << "the widget's own text changed";
    EXPECT_EQ(QToolTip::text() != plain, c.wraps) << QToolTip::text().toStdString();
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    }
    ASSERT_TRUE(tip);
    // Rich text wraps at about 80 characters; on one line these would be twice that.
    if (c.wraps) {
      EXPECT_LE(tip->width(), tip->fontMetrics().averageCharWidth() * 90);
    }
    QToolTip::hideText();
    QApplication::processEvents();
  }

  struct Text {
    QString given, shown;
  };
  const QString longLine = QString("Wort ").repeated(20).trimmed();
  const Text texts[] = {
      {"kurz", "kurz"},
      {longLine, "<qt>" + longLine + "</qt>"},
      {longLine + "\nAus: <alles> & mehr",
       "<qt>" + longLine + "<br>Aus: &lt;alles&gt; &amp; mehr</qt>"},
      {"<b>" + longLine + "</b>", "<b>" + longLine + "</b>"},  // already rich text
  };
  for (const auto& t : texts) {
    EXPECT_EQ(ui::shownToolTip(t.given), t.shown) << t.given.toStdString();
  }
}

// The keyboard walks the window as the eye reads it: the toolbar first, then the columns from
// left to right, each from top to bottom. It starts on the clip list, not on the "Keine" link
// above it, where Space would untick every clip.
TEST_F(MainWindowTest, TabFollowsTheScreenFromTheToolbarThroughTheColumns) {
  const auto folder = clipFolder();
  window->show();
  QApplication::setActiveWindow(window.get());
  ui::openLaunchArgument(*model, model::toQString(folder));
  ASSERT_TRUE(waitFor([&] { return !model->isScanning() && !model->files().empty(); }));
  ASSERT_TRUE(waitFor([&] { return model->previewDuration() > 0; }));  // the slider takes part
  QApplication::processEvents();
  auto* list = window->sourcePanel()->fileList()->list();
  EXPECT_EQ(QApplication::focusWidget(), list);

  const auto describe = [](QWidget* widget) -> QString {
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      return button->text().isEmpty() ? button->toolTip() : button->text();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    if (auto* field = qobject_cast<QLineEdit*>(widget)) return field->placeholderText();
    return widget->objectName();
  };
  // One round of Tab from the first toolbar button.
  QWidget* first = window->findChildren<QToolButton*>().front();
  for (auto* button : window->findChildren<QToolButton*>()) {
    if (button->text() == "Quellordner wählen") first = button;
  }
  first->setFocus(Qt::TabFocusReason);
  QStringList walk;
  for (int i = 0; i < 80; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    if (i > 0 && focus == first) break;
    walk << describe(focus);
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  const QStringList screenOrder = {
      "Quellordner wählen", "Zielordner wählen …", "Preset", "Ausgabe",        // toolbar
      "Keine", "Clips", "Unterordner einbeziehen", "Nur Proxies",               // left
      "Position", "LUT", "LUT-Ordner neu einlesen", "Levels",                  // middle
      // The purpose is one stop (the arrow keys move within it, as in any button group).
      "Kundenvorschau", "{name}_preview", "Ordnerstruktur spiegeln", "Dither",  // right
  };
  qsizetype at = -1;
  for (const QString& expected : screenOrder) {
    const qsizetype found = walk.indexOf(expected, at + 1);
    EXPECT_GT(found, at) << expected.toStdString() << " in " << walk.join(" → ").toStdString();
    if (found > at) at = found;
  }
}

// With the desktop font at 9, 12 or 14 points and the window at its smallest, every label and
// button shows its whole text; the pickers keep their figures and give up words instead.
TEST_F(MainWindowTest, LayoutKeepsEveryLabelWholeAtEachSystemFontSize) {
  const auto folder = clipFolder();
  openAndScan(folder);
  model->setDestinationFolder(temp.path());
  const QFont original = QApplication::font();
  for (const int points : {9, 12, 14}) {
    SCOPED_TRACE(points);
    QFont font = original;
    font.setPointSize(points);
    QApplication::setFont(font);
    window = std::make_unique<MainWindow>(model.get());
    window->show();
    window->resize(window->minimumSizeHint());
    QApplication::processEvents();
    shot(QStringLiteral("main_window_minimum_%1pt").arg(points));

    for (auto* label : window->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
      if (label->inherits("tonaldock::ui::ElidedLabel") ||
          label->inherits("tonaldock::ui::LineLimitedLabel") || label->textFormat() == Qt::RichText) {
        continue;  // these shorten their text on purpose
      }
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
          << label->text().toStdString();
    }
    for (auto* button : window->findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || button->text().isEmpty()) continue;
      EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
          << button->text().toStdString();
    }
    for (auto* picker : window->findChildren<ui::ElidingComboBox*>()) {
      const QString shown = picker->shownText();
      if (picker->currentText().contains("bit/s")) {
        EXPECT_TRUE(shown.endsWith(picker->currentText().section("  ·  ", -1)))
            << shown.toStdString();
      }
    }
  }
  window.reset();
  QApplication::setFont(original);
}

}  // namespace
}  // namespace tonaldock::testing
