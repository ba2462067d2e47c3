// The source column: its three states, the clip rows with their batch marks, ticking clips,
// and the list selection that follows the model both ways.
#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "tests/main_window/ui_test_support.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/main_window/activity_indicator.h"
#include "tonal_dock/main_window/circular_progress.h"
#include "tonal_dock/main_window/file_list_view.h"
#include "tonal_dock/main_window/file_row.h"
#include "tonal_dock/main_window/link_button.h"
#include "tonal_dock/main_window/source_panel.h"
#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;
using ui::FileRow;
using ui::SourcePanel;

class SourcePanelTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    panel = std::make_unique<SourcePanel>(model.get());
    panel->resize(270, 600);
    panel->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    panel.reset();
    ModelTest::TearDown();
  }

  // A ".mov" the scanner cannot read.
  fs::path unreadable(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    writeFile(folder / name, "no movie in here, only bytes");
    return folder / name;
  }

  bool shows(const QString& text) { return findText(panel.get(), text) != nullptr; }
  FileRow* row(const fs::path& url) { return panel->fileList()->rowFor(url); }
  ui::LinkButton* selectAll() { return panel->fileList()->selectAllButton(); }
  template <class T>
  static T* part(FileRow* row, const char* name) {
    return row->findChild<T*>(QString::fromLatin1(name));
  }

  std::unique_ptr<SourcePanel> panel;
};

// The picture as it is now, without handling the events that are already queued (a scan
// that ends in the meantime would replace the state being shown).
void grabNow(QWidget* widget, const QString& name) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QDir().mkpath(QStringLiteral(TONALDOCK_SCREENSHOT_DIR));
  widget->grab().save(QStringLiteral(TONALDOCK_SCREENSHOT_DIR) + "/" + name + ".png");
}

// The colour of the most opaque pixel of a label's symbol.
QColor symbolColour(QLabel* label) {
  const QImage image = label->pixmap().toImage();
  QColor best(Qt::transparent);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() > best.alpha()) best = pixel;
    }
  }
  return best;
}

// Thin glyphs have no fully opaque pixel, and un-premultiplying a blended one may be a step off.
::testing::AssertionResult sameColour(const QColor& shown, const QColor& wanted) {
  const int off = std::max({std::abs(shown.red() - wanted.red()),
                            std::abs(shown.green() - wanted.green()),
                            std::abs(shown.blue() - wanted.blue())});
  if (off <= 3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << shown.name().toStdString() << " is not "
                                       << wanted.name().toStdString();
}

TEST_F(SourcePanelTest, FollowsTheFolderFromInvitationThroughScanToList) {
  EXPECT_TRUE(shows("Ordner mit Clips hierher ziehen."));
  EXPECT_TRUE(shows("Oder Ordner wählen …"));
  EXPECT_TRUE(shows("Unterordner einbeziehen"));
  EXPECT_TRUE(shows("Nur Proxies"));
  EXPECT_FALSE(shows("Wird durchsucht…"));
  saveScreenshot(panel.get(), "source_panel_empty");

  const auto source = temp / "Drehtag 3";
  makeClip(source, {.name = "a.mp4"});
  picker.answers.push_back(source);
  QTest::mouseClick(findText(panel.get(), "Oder Ordner wählen …"), Qt::LeftButton);
  ASSERT_EQ(picker.titles, std::vector<QString>{"Quellordner wählen"});
  ASSERT_TRUE(model->isScanning());
  EXPECT_TRUE(shows("Wird durchsucht…"));
  EXPECT_FALSE(shows("Ordner mit Clips hierher ziehen."));
  EXPECT_TRUE(panel->findChild<ui::ActivityIndicator*>()->isAnimating());
  grabNow(panel.get(), "source_panel_scanning");

  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  EXPECT_FALSE(shows("Wird durchsucht…"));
  EXPECT_FALSE(panel->findChild<ui::ActivityIndicator*>()->isAnimating());
  EXPECT_TRUE(shows("Drehtag 3"));
  EXPECT_FALSE(shows("Nichts gefunden"));
  ASSERT_NE(row(source / "a.mp4"), nullptr);
  EXPECT_EQ(findText(row(source / "a.mp4"), "a")->objectName(), "name");
}

TEST_F(SourcePanelTest, SaysWhenTheFolderAskedForIsNotThere) {
  auto* problem = panel->findChild<QLabel*>(QStringLiteral("sourceFolderProblem"));
  ASSERT_NE(problem, nullptr);
  EXPECT_FALSE(problem->isVisibleTo(panel.get()));
  model->openSourceFolder("/does/not/exist");
  EXPECT_TRUE(shows("„/does/not/exist“ gibt es nicht."));
  EXPECT_TRUE(shows("Ordner mit Clips hierher ziehen."));
  saveScreenshot(panel.get(), "source_panel_missing_folder");
}

TEST_F(SourcePanelTest, ToolbarActionChoosesTheSourceFolder) {
  QAction* action = panel->chooseFolderAction();
  EXPECT_EQ(action->text(), "Quellordner wählen");
  EXPECT_EQ(action->toolTip(),
            "Ordner mit Clips wählen – oder einfach ins Fenster ziehen (Strg+O)");
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_FALSE(action->icon().isNull());

  const auto source = temp / "clips";
  fs::create_directories(source);
  picker.answers.push_back(source);
  action->trigger();
  EXPECT_EQ(picker.titles, std::vector<QString>{"Quellordner wählen"});
  EXPECT_EQ(model->sourceFolder(), source);
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
}

TEST_F(SourcePanelTest, EmptyFolderShowsHeaderAndNothingFound) {
  const auto source = temp / "leer";
  fs::create_directories(source);
  openAndScan(source);
  EXPECT_TRUE(shows("leer"));
  EXPECT_TRUE(shows("Nichts gefunden"));
  EXPECT_FALSE(selectAll()->isVisible());
  saveScreenshot(panel.get(), "source_panel_nothing_found");
}

// Camera originals are readable, only hidden by "Nur Proxies": the list, the counts and the
// reason on Start say so, and one click lists them.
TEST_F(SourcePanelTest, HiddenOriginalsAreCountedAndOneClickShowsThem) {
  ScannerSettings settings = model->scannerSettings();
  settings.maxProxyHeight = 50;  // the 72-line test clips count as originals
  model->setScannerSettings(settings);
  struct Case {
    std::string folder;
    std::vector<std::string> clips;  // "Proxy/…" lies in a proxy folder
    std::size_t listed;
    QString hiddenText, summary, reason;
  };
  const std::vector<Case> cases = {
      {"Kamera", {"A001.mov", "A002.mov", "A003.mov"}, 0, "3 Originale ausgeblendet",
       "0 Dateien, 3 ausgeblendet", "„Nur Proxies“ blendet alle 3 Originale aus."},
      {"Gemischt", {"B001.mov", "Proxy/B002.mov"}, 1, "1 Original ausgeblendet",
       "1 Datei, 1 ausgeblendet", "Erst einen Zielordner wählen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    settings.proxiesOnly = true;
    model->setScannerSettings(settings);
    const auto source = temp / c.folder;
    for (const auto& clip : c.clips) {
      makeClip((source / clip).parent_path(), {.name = fs::path(clip).filename().string()});
    }
    openAndScan(source);
    auto* list = panel->fileList();
    EXPECT_EQ(model->files().size(), c.listed);
    EXPECT_EQ(model->hiddenClipCount(), c.clips.size() - c.listed);
    EXPECT_TRUE(list->hiddenClipsRow()->isVisible());
    EXPECT_EQ(list->hiddenClipsText()->text(), c.hiddenText);
    EXPECT_TRUE(list->showAllClipsButton()->isVisible());
    EXPECT_EQ(list->showAllClipsButton()->text(), "Alle Clips zeigen");
    EXPECT_EQ(shows("Keine Proxies gefunden"), c.listed == 0);
    EXPECT_FALSE(shows("Nichts gefunden"));
    EXPECT_EQ(model->selectionSummary(), c.summary);
    EXPECT_EQ(model->renderBlockReason(), c.reason);
    if (c.listed == 0) {
      saveScreenshot(panel.get(), "source_panel_originals_hidden");
      ApplicationPalette dark(darkPalette());
      saveScreenshot(panel.get(), "source_panel_originals_hidden_dark");
    }
    // However narrow the column, the count keeps its words and the link stays whole: on one
    // line while both fit, the link below the count when not.
    // As in the window, the column's width is set from outside, below what one line asks.
    const QSize size = panel->size();
    panel->setMinimumWidth(150);
    for (const int width : {360, 230, 200}) {
      SCOPED_TRACE(width);
      panel->resize(width, size.height());
      QApplication::processEvents();
      QLabel* text = list->hiddenClipsText();
      QWidget* link = list->showAllClipsButton();
      EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
      EXPECT_GE(link->width(), link->sizeHint().width());
      EXPECT_LE(link->geometry().right(), list->hiddenClipsRow()->width());
      const bool oneLine = link->geometry().top() == text->geometry().top();
      EXPECT_EQ(oneLine, width == 360);
      if (width == 200) saveScreenshot(panel.get(), "source_panel_originals_hidden_narrow");
    }
    panel->resize(size);

    list->showAllClipsButton()->click();
    EXPECT_FALSE(model->scannerSettings().proxiesOnly);
    ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
    EXPECT_EQ(model->files().size(), c.clips.size());
    EXPECT_EQ(model->hiddenClipCount(), 0u);
    EXPECT_FALSE(list->hiddenClipsRow()->isVisible());
    EXPECT_FALSE(panel->findChild<QCheckBox*>("proxiesOnly")->isChecked());
  }
}

TEST_F(SourcePanelTest, UnreadableClipsAreDimmedLockedAndExplained) {
  const auto source = temp / "defekt";
  unreadable(source, "A001_C002_kaputt.mov");
  unreadable(source, "A001_C003_auch_kaputt.mov");
  openAndScan(source);
  ASSERT_EQ(model->files().size(), 2u);

  EXPECT_FALSE(selectAll()->isVisible());
  EXPECT_FALSE(shows("Nichts gefunden"));
  for (const auto& file : model->files()) {
    SCOPED_TRACE(file.url.string());
    FileRow* shown = row(file.url);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->includeBox()->isChecked());
    EXPECT_FALSE(shown->includeBox()->isEnabled());
    EXPECT_EQ(shown->includeBox()->toolTip(), "Nicht lesbar — wird nicht gerendert");
    EXPECT_EQ(shown->includeBox()->accessibleName(), "Rendern");
    EXPECT_TRUE(shown->includeBox()->text().isEmpty());
    auto* warning = part<QLabel>(shown, "unavailable");
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->toolTip(), QString::fromStdString(*file.unavailable));
    EXPECT_FALSE(warning->toolTip().isEmpty());
    EXPECT_FALSE(part<QLabel>(shown, "resolution")->isVisible());
    EXPECT_TRUE(shown->orientationSymbol().isEmpty());
    EXPECT_EQ(part<QLabel>(shown, "name")->palette().color(QPalette::WindowText),
              ui::secondaryText(panel->palette()));
  }
  saveScreenshot(panel.get(), "source_panel_all_unreadable");
}

TEST_F(SourcePanelTest, RowsShowOrientationResolutionAndHowTheProxyWasRecognised) {
  const auto source = temp / "formate";
  makeClip(source, {.name = "quer.mp4"});
  makeClip(source, {.name = "hoch.mp4", .width = 72, .height = 128});
  makeClip(source, {.name = "quadrat.mp4", .width = 96, .height = 96});
  openAndScan(source);

  struct Case {
    const char* name;
    QString symbol;
    QString orientation;
    QString resolution;
  };
  const Case cases[] = {
      {"quer.mp4", "rectangle", "quer", "128×72"},
      {"hoch.mp4", "rectangle.portrait", "hochkant", "72×128"},
      {"quadrat.mp4", "rectangle", "quer", "96×96"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRow* shown = row(source / c.name);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->orientationSymbol(), c.symbol);
    EXPECT_EQ(part<QLabel>(shown, "orientation")->toolTip(), c.orientation);
    auto* resolution = part<QLabel>(shown, "resolution");
    EXPECT_EQ(resolution->text(), c.resolution);
    // Small clips count as proxies by their size.
    EXPECT_EQ(resolution->toolTip(),
              c.resolution + ", " + c.orientation + " — erkannt über: Auflösung");
    EXPECT_FALSE(part<QLabel>(shown, "unavailable")->isVisible());
    EXPECT_EQ(shown->includeBox()->toolTip(), "Diesen Clip rendern");
  }
}

TEST_F(SourcePanelTest, CameraCardIsListedByTheOriginalsNames) {
  const auto card = temp / "karte";
  // The cameras' proxies are MP4 files under their own names.
  auto proxy = [&](const fs::path& folder, const std::string& name) {
    const auto made = makeClip(folder, {.name = "made.mp4"});
    fs::rename(made, folder / name);
    return folder / name;
  };
  const auto gopro = card / "DCIM/100GOPRO";
  const auto original = makeClip(gopro, {.name = "GX010042.MP4", .width = 256, .height = 144});
  const auto lrv = proxy(gopro, "GL010042.LRV");
  makeClip(card / "PRIVATE/M4ROOT/CLIP", {.name = "C0001.MP4", .width = 256, .height = 144});
  const auto sub = makeClip(card / "PRIVATE/M4ROOT/SUB", {.name = "C0001S03.MP4"});
  openAndScan(card);
  grabNow(panel.get(), "source_panel_camera_card");

  for (const auto& [shownAs, name] : {std::pair{lrv, "GX010042"}, std::pair{sub, "C0001"}}) {
    FileRow* shown = row(shownAs);
    ASSERT_NE(shown, nullptr) << name;
    EXPECT_EQ(part<QLabel>(shown, "name")->text(), name);
    EXPECT_TRUE(part<QLabel>(shown, "resolution")->toolTip().endsWith("erkannt über: Kamera-Proxy"));
  }
  // One shot, one row.
  EXPECT_EQ(row(original), nullptr);
  EXPECT_EQ(row(card / "PRIVATE/M4ROOT/CLIP/C0001.MP4"), nullptr);
  EXPECT_EQ(model->files().size(), 2u);
}

TEST_F(SourcePanelTest, RowsShowTheBatchStateOfTheirClip) {
  const auto source = temp / "Projekt Nord";
  const std::vector<std::string> names = {
      "A001_C001_läuft.mp4", "A001_C002_fertig.mp4",   "A001_C003_fehler.mp4",
      "A001_C004_übersprungen.mp4", "A001_C005_wartet.mp4", "A001_C006_ohne_Auftrag.mp4"};
  for (const auto& name : names) makeClip(source, {.name = name});
  unreadable(source, "A001_C007_kaputt.mov");
  openAndScan(source);
  ASSERT_EQ(model->files().size(), 7u);
  model->setIncluded(model->files()[5], false);
  model->progress()->setStates({
      {source / names[0], JobState::running(0.426)},
      {source / names[1], JobState::finished()},
      {source / names[2], JobState::failed("Kodierer hat aufgegeben")},
      {source / names[3], JobState::skipped("Abgebrochen")},
      {source / names[4], JobState::waiting()},
  });

  struct Case {
    std::string name;
    QString symbol;  // empty: no symbol
    QString toolTip;
    bool progress;
  };
  const Case cases[] = {
      {names[0], "", "42 %", true},
      {names[1], "checkmark.circle.fill", "", false},
      {names[2], "exclamationmark.triangle.fill", "Kodierer hat aufgegeben", false},
      {names[3], "minus.circle", "Abgebrochen", false},
      {names[4], "clock", "", false},
      {names[5], "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRow* shown = row(source / c.name);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->stateSymbol(), c.symbol);
    auto* progress = part<ui::CircularProgress>(shown, "progress");
    EXPECT_EQ(progress->isVisible(), c.progress);
    if (c.progress) {
      EXPECT_DOUBLE_EQ(progress->value(), 0.426);
      EXPECT_EQ(progress->toolTip(), c.toolTip);
    } else if (!c.symbol.isEmpty()) {
      EXPECT_EQ(part<QLabel>(shown, "stateIcon")->toolTip(), c.toolTip);
    }
  }
  EXPECT_EQ(row(source / names[0])->state(), JobState::running(0.426));
  EXPECT_FALSE(row(source / names[5])->isIncluded());
  EXPECT_EQ(part<QLabel>(row(source / names[5]), "name")->palette().color(QPalette::WindowText),
            ui::secondaryText(panel->palette()));
  EXPECT_EQ(part<QLabel>(row(source / names[1]), "name")->palette().color(QPalette::WindowText),
            ui::primaryText(panel->palette()));
  EXPECT_TRUE(sameColour(symbolColour(part<QLabel>(row(source / names[1]), "stateIcon")), ui::brandTeal(panel->palette())));
  saveScreenshot(panel.get(), "source_panel_list_states");

  // The marks change colour with the theme, without a new state.
  {
    ApplicationPalette dark(darkPalette());
    EXPECT_TRUE(sameColour(symbolColour(part<QLabel>(row(source / names[1]), "stateIcon")), ui::brandTeal(darkPalette())));
    EXPECT_TRUE(sameColour(symbolColour(part<QLabel>(row(source / names[2]), "stateIcon")), ui::brandAmber(darkPalette())));
    EXPECT_EQ(part<QLabel>(row(source / names[1]), "name")->palette().color(QPalette::WindowText),
              ui::primaryText(darkPalette()));
    saveScreenshot(panel.get(), "source_panel_list_states_dark");
  }

  // The next state of a running clip updates its row in place.
  FileRow* running = row(source / names[0]);
  auto states = model->progress()->states();
  states.insert_or_assign(source / names[0], JobState::running(0.999));
  model->progress()->setStates(states);
  EXPECT_EQ(row(source / names[0]), running);
  EXPECT_EQ(part<ui::CircularProgress>(running, "progress")->toolTip(), "99 %");
}

TEST_F(SourcePanelTest, SelectAllButtonTicksReadableClipsOnly) {
  const auto source = temp / "auswahl";
  makeClip(source, {.name = "a.mp4"});
  makeClip(source, {.name = "b.mp4"});
  const auto broken = unreadable(source, "c.mov");
  openAndScan(source);
  ASSERT_EQ(model->readableFiles().size(), 2u);

  ASSERT_TRUE(selectAll()->isVisible());
  EXPECT_EQ(selectAll()->text(), "Keine");
  EXPECT_EQ(selectAll()->toolTip(), "Alle Clips abwählen");

  // Unticking one clip by its box already turns the button to "Alle".
  QCheckBox* boxA = row(source / "a.mp4")->includeBox();
  QTest::mouseClick(boxA, Qt::LeftButton, {}, boxA->rect().center());
  EXPECT_EQ(model->excludedFiles(), model::PathSet{source / "a.mp4"});
  EXPECT_FALSE(boxA->isChecked());
  EXPECT_EQ(selectAll()->text(), "Alle");
  EXPECT_EQ(selectAll()->toolTip(), "Alle Clips anwählen");

  QTest::mouseClick(selectAll(), Qt::LeftButton);
  EXPECT_TRUE(model->excludedFiles().empty());
  EXPECT_TRUE(boxA->isChecked());
  EXPECT_EQ(selectAll()->text(), "Keine");

  QTest::mouseClick(selectAll(), Qt::LeftButton);
  EXPECT_EQ(model->excludedFiles(), (model::PathSet{source / "a.mp4", source / "b.mp4"}));
  EXPECT_TRUE(model->selectedFiles().empty());
  EXPECT_EQ(selectAll()->text(), "Alle");

  QTest::mouseClick(selectAll(), Qt::LeftButton);
  EXPECT_EQ(model->selectedFiles().size(), 2u);
  EXPECT_FALSE(row(broken)->includeBox()->isChecked());
  EXPECT_FALSE(row(broken)->includeBox()->isEnabled());
}

TEST_F(SourcePanelTest, SelectionFollowsTheModelBothWays) {
  const auto source = temp / "wahl";
  makeClip(source, {.name = "a.mp4"});
  makeClip(source, {.name = "b.mp4"});
  const auto broken = unreadable(source, "c.mov");
  openAndScan(source);
  QListView* list = panel->fileList()->list();
  ASSERT_EQ(model->selectedFile()->url, source / "a.mp4");
  EXPECT_EQ(list->currentIndex().row(), 0);

  // A click on the name of a row reaches the list behind it.
  QWidget* name = findText(row(source / "b.mp4"), "b");
  ASSERT_NE(name, nullptr);
  QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
  ASSERT_TRUE(model->selectedFile());
  EXPECT_EQ(model->selectedFile()->url, source / "b.mp4");

  // A rescan that keeps the clip keeps its row selected, though the model says nothing new.
  model->rescan();
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  EXPECT_EQ(model->selectedFile()->url, source / "b.mp4");
  EXPECT_EQ(list->currentIndex().row(), 1);
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);

  // Unreadable clips can be selected too; the preview says why it has no picture.
  list->setCurrentIndex(list->model()->index(2, 0));
  EXPECT_EQ(model->selectedFile()->url, broken);

  model->setSelectedFile(model->files()[0]);
  EXPECT_EQ(list->currentIndex().row(), 0);
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
  model->setSelectedFile(std::nullopt);
  EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());

  // Space ticks the current clip from the keyboard.
  list->setCurrentIndex(list->model()->index(1, 0));
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(model->excludedFiles(), model::PathSet{source / "b.mp4"});
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_TRUE(model->excludedFiles().empty());
}

TEST_F(SourcePanelTest, RunningBatchLocksTheBoxesButNotTheSelection) {
  const auto source = temp / "lauf";
  makeClip(source, {.name = "a.mp4"});
  makeClip(source, {.name = "b.mp4"});
  openAndScan(source);
  model->setDestinationFolder(temp / "out");
  model->startRender();
  ASSERT_TRUE(model->isRunning());

  EXPECT_FALSE(selectAll()->isEnabled());
  for (const auto& file : model->files()) {
    SCOPED_TRACE(file.url.string());
    FileRow* shown = row(file.url);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isLocked());
    EXPECT_FALSE(shown->includeBox()->isEnabled());
    EXPECT_TRUE(shown->includeBox()->isChecked());
    EXPECT_EQ(shown->stateSymbol(), "clock");
  }
  QWidget* name = findText(row(source / "b.mp4"), "b");
  QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
  EXPECT_EQ(model->selectedFile()->url, source / "b.mp4");

  ASSERT_TRUE(waitUntil([&] { return !model->isRunning(); }));
  EXPECT_TRUE(selectAll()->isEnabled());
  for (const auto& file : model->files()) {
    SCOPED_TRACE(file.url.string());
    EXPECT_TRUE(row(file.url)->includeBox()->isEnabled());
    // The marks of the last batch stay until the next one.
    EXPECT_EQ(row(file.url)->stateSymbol(), "checkmark.circle.fill");
  }
}

TEST_F(SourcePanelTest, ScannerOptionsWriteAndFollowTheModel) {
  auto* recursive = panel->findChild<QCheckBox*>("recursive");
  auto* proxiesOnly = panel->findChild<QCheckBox*>("proxiesOnly");
  EXPECT_TRUE(recursive->isChecked());
  EXPECT_TRUE(proxiesOnly->isChecked());
  // It says what counts as a proxy, from the rules the scan uses.
  EXPECT_TRUE(proxiesOnly->toolTip().startsWith("Als Proxy gilt die Proxy-Datei einer Kamera, "
                                                "ein Clip in einem Ordner „proxy“"))
      << proxiesOnly->toolTip().toStdString();
  EXPECT_TRUE(proxiesOnly->toolTip().contains("höchstens 1080 Zeilen"));
  EXPECT_TRUE(proxiesOnly->toolTip().endsWith("\nAus: auch Originalmaterial wird verarbeitet."));

  QTest::mouseClick(proxiesOnly, Qt::LeftButton, {}, QPoint(8, proxiesOnly->height() / 2));
  EXPECT_FALSE(model->scannerSettings().proxiesOnly);
  EXPECT_TRUE(model->scannerSettings().recursive);

  ScannerSettings settings = model->scannerSettings();
  settings.recursive = false;
  settings.proxiesOnly = true;
  settings.maxProxyHeight = 720;
  model->setScannerSettings(settings);
  EXPECT_FALSE(recursive->isChecked());
  EXPECT_TRUE(proxiesOnly->isChecked());
  EXPECT_TRUE(proxiesOnly->toolTip().contains("höchstens 720 Zeilen"));
}

TEST_F(SourcePanelTest, LongListKeepsFewRowWidgetsAndScrollsToTheEnd) {
  const auto source = temp / "viele";
  for (int i = 0; i < 300; ++i) {
    unreadable(source, "clip_" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") +
                           std::to_string(i) + ".mov");
  }
  openAndScan(source);
  ASSERT_EQ(model->files().size(), 300u);
  const auto widgets = panel->findChildren<FileRow*>().size();
  EXPECT_LT(widgets, 40);

  ASSERT_NE(row(model->files().front().url), nullptr);
  EXPECT_EQ(row(model->files().back().url), nullptr);
  QListView* list = panel->fileList()->list();
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  FileRow* last = row(model->files().back().url);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->file()->url, model->files().back().url);
  EXPECT_EQ(row(model->files().front().url), nullptr);
  EXPECT_EQ(panel->findChildren<FileRow*>().size(), widgets);
  // Every row in sight shows its own clip, in list order.
  std::vector<std::pair<int, std::string>> shown;
  for (FileRow* r : panel->findChildren<FileRow*>()) {
    if (r->isVisible()) shown.emplace_back(r->y(), r->file()->url.filename().string());
  }
  std::sort(shown.begin(), shown.end());
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_LT(shown[i - 1].second, shown[i].second);
    EXPECT_EQ(shown[i].first - shown[i - 1].first, shown[1].first - shown[0].first);
  }
  EXPECT_EQ(shown.back().second, "clip_299.mov");
}

// After a long list was scrolled, the next folder's rows all show, each at its own place, with
// its name: rows placed while the list still stood at the old position used to stay hidden,
// leaving a highlighted bar without a name until the window was resized.
TEST_F(SourcePanelTest, NextFolderShowsAllItsRowsAfterAScrolledList) {
  const auto longFolder = temp / "lang";
  for (int i = 0; i < 30; ++i) {
    unreadable(longFolder, "lang_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mov");
  }
  const auto shortFolder = temp / "kurz";
  makeClip(shortFolder, {.name = "K1.mov"});
  makeClip(shortFolder, {.name = "K2.mov"});
  const auto emptyFolder = temp / "leer";
  fs::create_directories(emptyFolder);

  struct Case {
    const char* what;
    double scrolledTo;  // share of the long list's scroll range
    fs::path next;
  };
  const std::vector<Case> cases = {
      {"to the end, then two clips", 1.0, shortFolder},
      {"half way, then two clips", 0.5, shortFolder},
      {"to the end, then an empty folder", 1.0, emptyFolder},
      {"to the end, then the same long list again", 1.0, longFolder},
  };
  QListView* list = panel->fileList()->list();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openAndScan(longFolder);
    QApplication::processEvents();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(static_cast<int>(bar->maximum() * c.scrolledTo));
    // The rescan of the same folder would find the list unchanged; the state to leave is a
    // scrolled list, whichever folder comes next.
    if (c.next == longFolder) model->openSourceFolder(shortFolder);
    openAndScan(c.next);
    QApplication::processEvents();

    const int height = list->viewport()->height();
    int shown = 0;
    for (std::size_t i = 0; i < model->files().size(); ++i) {
      const auto& file = model->files()[i];
      const QRect cell = list->visualRect(list->model()->index(static_cast<int>(i), 0));
      if (cell.top() >= height) break;
      if (cell.bottom() < 0) continue;
      FileRow* r = row(file.url);
      ASSERT_NE(r, nullptr) << file.url;
      EXPECT_EQ(r->y(), cell.top()) << file.url;
      EXPECT_TRUE(r->isVisible());
      ++shown;
    }
    if (c.next == shortFolder) {
      EXPECT_EQ(shown, 2);
      EXPECT_EQ(bar->value(), 0);
      EXPECT_TRUE(shows("K1"));
      EXPECT_TRUE(shows("K2"));
    }
    if (c.next == longFolder) {
      EXPECT_GT(shown, 5);
    }
    int visibleRows = 0;
    for (FileRow* r : panel->findChildren<FileRow*>()) visibleRows += r->isVisible() ? 1 : 0;
    EXPECT_EQ(visibleRows, shown) << "a row of the old list is still in sight";
  }
  grabNow(panel.get(), "source_panel_after_long_list");
}

}  // namespace
}  // namespace tonaldock::testing
