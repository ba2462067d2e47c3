// The application shell: one window of each kind, the menu commands, and the LUT folders read
// again when the user comes back to the program.
#include "tonal_dock/TonalDockApp/tonal_dock_app.h"

#include <functional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tests/support/test_support.h"
#include "tonal_dock/TonalDockApp/about_window.h"
#include "tonal_dock/TonalDockApp/qt_translations.h"
#include "tonal_dock/TonalDockApp/update_controller.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/preset_menu.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/preview/grading_panel.h"
#include "tonal_dock/preview/preview_pane.h"
#include "tonal_dock/settings/settings_view.h"

namespace tonaldock::testing {
namespace {

// A LUT of edge 2 that leaves colours as they are.
constexpr const char* kIdentityCube =
    "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

class TonalDockAppTest : public ::testing::Test {
 protected:
  void SetUp() override { QSettings().clear(); }
  void TearDown() override { QSettings().clear(); }
  // A LUT folder holding "Warm.cube".
  std::filesystem::path lutFolder() {
    const auto folder = temp / "LUTs";
    std::filesystem::create_directories(folder);
    writeFile(folder / "Warm.cube", kIdentityCube);
    return folder;
  }
  TempDir temp;
};

TEST_F(TonalDockAppTest, EachWindowExistsOnce) {
  app::TonalDockApp shell;
  auto* window = shell.showMainWindow();
  EXPECT_EQ(shell.showMainWindow(), window);
  EXPECT_EQ(window->size(), ui::MainWindow::kDefaultSize);

  shell.aboutAction()->trigger();
  auto* about = shell.aboutWindow();
  ASSERT_NE(about, nullptr);
  shell.aboutAction()->trigger();
  EXPECT_EQ(shell.aboutWindow(), about);
  EXPECT_EQ(QApplication::topLevelWidgets().count(about), 1);
  EXPECT_TRUE(about->isVisible());

  shell.settingsAction()->trigger();
  auto* settings = shell.settingsWindow();
  ASSERT_NE(settings, nullptr);
  shell.settingsAction()->trigger();
  EXPECT_EQ(shell.settingsWindow(), settings);
  EXPECT_FALSE(shell.settingsAction()->shortcut().isEmpty());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(TonalDockAppTest, MenuHoldsTheApplicationCommandsInOrder) {
  app::TonalDockApp shell;
  auto* window = shell.showMainWindow();
  const auto menus = window->menuBar()->actions();
  ASSERT_FALSE(menus.isEmpty());
  QStringList texts;
  for (auto* action : menus.first()->menu()->actions()) {
    texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
  }
  EXPECT_EQ(texts.mid(0, 5), (QStringList{"Über tonal.dock", "—", "Nach Updates suchen…", "—",
                                          "Einstellungen…"}));
  // A build without an update feed can never check.
  if (!shell.updates().isEnabled()) {
    EXPECT_FALSE(shell.checkForUpdatesAction()->isEnabled());
  }
  EXPECT_EQ(shell.checkForUpdatesAction()->isEnabled(),
            shell.updates().canCheck() && shell.updates().isEnabled());
}

TEST_F(TonalDockAppTest, NewLUTFilesAppearWhenTheUserComesBack) {
  const auto folder = lutFolder();
  app::TonalDockApp shell;
  shell.model().setLutFolderPaths(model::toQString(folder));
  shell.showMainWindow();
  const auto names = [&] {
    QStringList all;
    for (const auto& entry : shell.model().lutEntries()) all << QString::fromStdString(entry.name());
    return all;
  };
  ASSERT_TRUE(waitFor([&] { return names().contains("Warm"); }));

  // Copied in while the program was in the background: read when it becomes active again.
  writeFile(folder / "Kalt.cube", kIdentityCube);
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(waitFor([&] { return names().contains("Kalt"); }));
  auto* picker = shell.mainWindow()->detailColumn()->previewPane()->gradingPanel()->lutPicker();
  // Each entry names its kind after the name.
  ASSERT_TRUE(waitFor([&] { return picker->findText("Kalt  ·  2³") >= 0; }));
}

TEST_F(TonalDockAppTest, StartsWithTheActivePresetsSettingsAndLUT) {
  const auto folder = lutFolder();
  {
    app::TonalDockApp first;
    first.model().setLutFolderPaths(model::toQString(folder));
    first.model().reloadLUTLibrary();
    ASSERT_TRUE(waitFor([&] { return !first.model().lutEntries().empty(); }));
    first.model().setSelectedLUT(first.model().lutEntries().at(0));
    OutputSettings output = first.model().outputSettings();
    output.bitrate = 25'000'000;
    first.model().setOutputSettings(output);
    first.model().savePreset("Kunde A");
  }
  app::TonalDockApp shell;
  auto* window = shell.showMainWindow();
  ASSERT_TRUE(waitFor([&] { return shell.model().selectedLUT().has_value(); }));
  EXPECT_EQ(window->presetMenu()->text(), "Kunde A");
  EXPECT_EQ(shell.model().selectedLUT()->name(), "Warm");
  EXPECT_EQ(shell.model().outputSettings().bitrate, 25'000'000);
}

TEST_F(TonalDockAppTest, SecondaryWindowsCloseWithEscapeOrStrgWAndStartAfresh) {
  app::TonalDockApp shell;
  shell.showMainWindow();
  struct Case {
    const char* window;
    std::function<QWidget*()> open;
    QKeyCombination key;
  };
  const std::vector<Case> cases = {
      {"settings", [&]() -> QWidget* { return shell.showSettings(); }, Qt::Key_Escape},
      {"settings", [&]() -> QWidget* { return shell.showSettings(); }, Qt::CTRL | Qt::Key_W},
      {"about", [&]() -> QWidget* { return shell.showAbout(); }, Qt::Key_Escape},
      {"about", [&]() -> QWidget* { return shell.showAbout(); }, Qt::CTRL | Qt::Key_W},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + QKeySequence(c.key).toString().toStdString());
    QWidget* window = c.open();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(window->isVisible());
    QTest::keyClick(window, c.key.key(), c.key.keyboardModifiers());
    EXPECT_FALSE(window->isVisible());
  }

  // The settings keep nothing between openings, the tab in front included.
  auto* settings = shell.showSettings();
  settings->tabs()->setCurrentIndex(1);
  settings->close();
  EXPECT_EQ(shell.showSettings()->tabs()->currentIndex(), 0);
}

TEST_F(TonalDockAppTest, FirstRunPointsFromTheLUTPickerToTheLUTFolders) {
  app::TonalDockApp shell;
  auto* window = shell.showMainWindow();
  auto* picker = window->detailColumn()->previewPane()->gradingPanel()->lutPicker();
  const int add = picker->findText("LUT-Ordner hinzufügen…");
  ASSERT_GE(add, 0);
  shell.showSettings()->tabs()->setCurrentIndex(1);
  shell.settingsWindow()->hide();
  picker->setCurrentIndex(add);
  emit picker->activated(add);
  ASSERT_TRUE(shell.settingsWindow());
  EXPECT_TRUE(shell.settingsWindow()->isVisible());
  EXPECT_EQ(shell.settingsWindow()->tabs()->currentIndex(), 0);
  EXPECT_EQ(picker->currentText(), "Keine") << "the entry is a command, not a choice";
  EXPECT_FALSE(shell.model().selectedLUT());

  // With LUTs indexed the entry goes.
  const auto folder = lutFolder();
  shell.model().setLutFolderPaths(model::toQString(folder));
  ASSERT_TRUE(waitFor([&] { return picker->findText("Warm  ·  2³") >= 0; }));
  EXPECT_LT(picker->findText("LUT-Ordner hinzufügen…"), 0);
}

TEST_F(TonalDockAppTest, QuittingDuringABatchAsksAndKeepsRenderingByDefault) {
  app::TonalDockApp shell;
  QAction* quit = nullptr;
  auto* window = shell.showMainWindow();
  for (auto* action : window->menuBar()->actions().first()->menu()->actions()) {
    if (action->objectName() == "quit") quit = action;
  }
  ASSERT_TRUE(quit);
  EXPECT_TRUE(quit->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));

  // A batch of one long clip, so that it still runs while the question is open.
  const auto clips = temp / "clips";
  std::filesystem::create_directories(clips);
  ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=12", "-c:v", "libx264",
          "-preset", "ultrafast", "-pix_fmt", "yuv420p", (clips / "A.mov").string()});
  shell.model().openSourceFolder(clips);
  ASSERT_TRUE(waitFor([&] { return !shell.model().isScanning() && !shell.model().files().empty(); }));
  shell.model().setDestinationFolder(temp / "out");
  std::filesystem::create_directories(temp / "out");
  shell.model().startRender();
  ASSERT_TRUE(shell.model().isRunning());

  // Answers the question with `button`, or with Escape when it is empty.
  QString asked, title;
  int titleRoom = 0;
  const auto answer = [&](const QString& button) {
    QTimer::singleShot(0, [&, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = box->text() + " " + box->informativeText();
      title = box->windowTitle();
      QFont bold = box->font();
      bold.setBold(true);
      titleRoom = box->width() - QFontMetrics(bold).horizontalAdvance(
                                     title + " — " + QGuiApplication::applicationDisplayName());
      saveScreenshot(box, "quit_prompt");
      if (button.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (auto* b : box->buttons()) {
        if (b->text() == button) b->click();
      }
    });
  };
  answer(QString());
  quit->trigger();
  EXPECT_TRUE(asked.startsWith("Es wird noch gerendert.")) << asked.toStdString();
  // The desktop appends the application's name; the title must not bring it a second time.
  EXPECT_FALSE(title.isEmpty());
  EXPECT_FALSE(title.contains("tonal.dock")) << title.toStdString();
  // The box is wide enough for that title beside the icon and buttons of its title bar.
  EXPECT_GE(titleRoom, 96);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(shell.model().isRunning());
  answer("Weiterrendern");
  quit->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(shell.model().isRunning());
  answer("Beenden");
  quit->trigger();
  EXPECT_FALSE(window->isVisible());
}

TEST(QtTranslations, QtsOwnDialogsSpeakGerman) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm")) {
    GTEST_SKIP() << "qt6-translations-l10n is not installed";
  }
  QTranslator* table = app::installQtTranslations(*QCoreApplication::instance());
  ASSERT_TRUE(table);
  struct Case {
    const char* context;
    const char* english;
    const char* german;
  };
  const std::vector<Case> cases = {
      {"QFileDialog", "Look in:", "Suchen in:"},
      {"QFileDialog", "New Folder", "Neues Verzeichnis"},
      {"QFileDialog", "Create New Folder", "Neuen Ordner erstellen"},
      {"QPlatformTheme", "Cancel", "Abbrechen"},
      {"QShortcut", "Ctrl", "Strg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QCoreApplication::translate(c.context, c.english), QString::fromUtf8(c.german))
        << c.english;
  }
  EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Comma).toString(QKeySequence::NativeText), "Strg+,");
  // The other tests read Qt's English texts.
  QCoreApplication::removeTranslator(table);
  delete table;

  const QTemporaryDir empty;
  EXPECT_FALSE(app::installQtTranslations(*QCoreApplication::instance(), empty.path()));
}

}  // namespace
}  // namespace tonaldock::testing
