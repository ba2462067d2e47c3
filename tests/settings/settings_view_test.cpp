#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "TonalDockCore/batch/lut_library.h"
#include "tests/main_window/ui_test_support.h"
#include "tests/model/model_fixture.h"
#include "tests/support/test_support.h"
#include "tonal_dock/TonalDockApp/update_controller.h"
#include "tonal_dock/TonalDockApp/updater.h"
#include "tonal_dock/main_window/elided_label.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/settings/divider.h"
#include "tonal_dock/settings/lut_folder_list.h"
#include "tonal_dock/settings/lut_folder_row.h"
#include "tonal_dock/settings/lut_settings.h"
#include "tonal_dock/settings/settings_view.h"
#include "tonal_dock/settings/update_settings.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;
using ui::LUTFolderList;
using ui::LUTFolderRow;
using ui::LUTSettings;
using ui::SettingsView;
using ui::UpdateSettings;

std::vector<fs::path> rowFolders(const LUTFolderList* list) {
  std::vector<fs::path> folders;
  for (const LUTFolderRow* row : list->rows()) {
    if (row->isVisibleTo(list)) folders.push_back(row->folder());
  }
  return folders;
}

int visibleDividers(const LUTFolderList* list) {
  int count = 0;
  for (const ui::Divider* divider : list->dividers()) count += divider->isVisibleTo(list) ? 1 : 0;
  return count;
}

// A model and the settings window on it. Resolve's folder is absent unless a test says
// otherwise, and no test reaches a real file manager.
class SettingsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    previousProbe_ = LUTSettings::setPathProbe([this](const fs::path&) { return resolveExists; });
    previousRevealer_ = SettingsView::setFolderRevealer(
        [this](const fs::path& folder) { revealed.push_back(folder); });
  }
  void TearDown() override {
    view.reset();
    LUTSettings::setPathProbe(std::move(previousProbe_));
    SettingsView::setFolderRevealer(std::move(previousRevealer_));
    ModelTest::TearDown();
  }

  SettingsView* show(app::UpdateController* updates = nullptr) {
    view = std::make_unique<SettingsView>(model.get(), updates);
    view->show();
    QApplication::processEvents();
    return view.get();
  }

  // Registers `folders` as if the user had added them and indexes them.
  void registerFolders(const std::vector<fs::path>& folders) {
    model->setLutFolderPaths(model::encodePathList(folders));
    model->reloadLUTLibrary();
    waitForLUTs();
  }

  LUTSettings* luts() const { return view->lutSettings(); }
  LUTFolderList* list() const { return view->lutSettings()->folderList(); }

  bool resolveExists = false;
  std::vector<fs::path> revealed;
  std::unique_ptr<SettingsView> view;

 private:
  LUTSettings::PathProbe previousProbe_;
  SettingsView::FolderRevealer previousRevealer_;
};

// ---- LUT folders ----

TEST_F(SettingsTest, WindowHasBothTabsInAFixedFrame) {
  show();
  QTabBar* tabs = view->tabs();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("LUTs"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Updates"));
  EXPECT_FALSE(tabs->tabIcon(0).isNull());
  EXPECT_FALSE(tabs->tabIcon(1).isNull());
  EXPECT_EQ(luts()->size(), QSize(540, 380));
  EXPECT_TRUE(luts()->isVisible());
  const QSize window = view->size();
  tabs->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_FALSE(luts()->isVisible());
  EXPECT_TRUE(view->updateSettings()->isVisible());
  EXPECT_EQ(view->updateSettings()->size(), QSize(540, 380));
  EXPECT_EQ(view->size(), window);
  EXPECT_EQ(view->palette().color(QPalette::Highlight), ui::brandTeal(view->palette()));
}

TEST_F(SettingsTest, WithoutFoldersSayNoneIsRegisteredAndCountNoLUTs) {
  show();
  EXPECT_TRUE(list()->rows().empty());
  EXPECT_TRUE(list()->emptyNote()->isVisible());
  EXPECT_NE(findText(view.get(), QStringLiteral("Noch kein Ordner hinterlegt")), nullptr);
  EXPECT_EQ(luts()->countLabel()->text(), QStringLiteral("0 LUTs"));
  EXPECT_NE(findText(view.get(), QStringLiteral("Ordner hinzufügen…")), nullptr);
  EXPECT_FALSE(luts()->resolveButton()->isVisible());
  EXPECT_TRUE(luts()->note()->isVisible());
  EXPECT_EQ(luts()->note()->text(),
            QStringLiteral("Die App bringt keine LUTs mit — Hersteller-LUTs sind nicht frei "
                           "weiterverteilbar. Gelesen werden .cube-Dateien mit 3D- oder "
                           "1D-Tabelle."));
  saveScreenshot(view.get(), QStringLiteral("settings_luts_empty"));
}

TEST_F(SettingsTest, ListFoldersInOrderAndRemovingTheMiddleOneKeepsTheOthers) {
  // Deep enough that the containing folder's path has to shorten at its start.
  const fs::path looks =
      temp / "Projekte/2026/Kunde Nord/Werbefilm Frühjahr/Postproduktion/Grading/Looks";
  const fs::path camera = temp / "Kamera-LUTs";
  const fs::path unmounted = "/media/Archiv 2019/LUTs/Alt";
  writeCube(looks / "Teal.cube");
  writeCube(looks / "Warm.cube");
  writeCube(camera / "LogC.cube");
  registerFolders({looks, camera, unmounted});
  show();

  EXPECT_EQ(rowFolders(list()), (std::vector<fs::path>{looks, camera, unmounted}));
  EXPECT_EQ(visibleDividers(list()), 2);
  EXPECT_FALSE(list()->emptyNote()->isVisible());
  EXPECT_EQ(luts()->countLabel()->text(), QStringLiteral("3 LUTs"));

  const LUTFolderRow* first = list()->rows()[0];
  EXPECT_EQ(first->nameLabel()->text(), QStringLiteral("Looks"));
  EXPECT_EQ(first->parentLabel()->text(), model::toQString(looks.parent_path()));
  EXPECT_EQ(first->symbolName(), QStringLiteral("folder"));
  EXPECT_EQ(first->symbolColour(), ui::secondaryText(first->palette()));
  EXPECT_EQ(first->revealButton()->toolTip(), QStringLiteral("Im Dateimanager zeigen"));
  EXPECT_EQ(first->removeButton()->toolTip(), QStringLiteral("Entfernen"));

  // A folder that has gone stays listed, marked, and can still be removed.
  const LUTFolderRow* missing = list()->rows()[2];
  EXPECT_EQ(missing->nameLabel()->text(), QStringLiteral("Alt"));
  EXPECT_EQ(missing->symbolName(), QStringLiteral("folder.badge.questionmark"));
  EXPECT_EQ(missing->symbolColour(), ui::brandAmber(missing->palette()));
  saveScreenshot(view.get(), QStringLiteral("settings_luts_folders"));

  QTest::mouseClick(list()->rows()[1]->removeButton(), Qt::LeftButton);
  waitForLUTs();
  QApplication::processEvents();
  EXPECT_EQ(model::decodePathList(model->lutFolderPaths()),
            (std::vector<fs::path>{looks, unmounted}));
  EXPECT_EQ(rowFolders(list()), (std::vector<fs::path>{looks, unmounted}));
  EXPECT_EQ(visibleDividers(list()), 1);
  EXPECT_EQ(list()->rows()[0], first) << "a folder that stays keeps its row";
  EXPECT_EQ(luts()->countLabel()->text(), QStringLiteral("2 LUTs"));

  QTest::mouseClick(list()->rows()[1]->removeButton(), Qt::LeftButton);
  QTest::mouseClick(list()->rows()[0]->removeButton(), Qt::LeftButton);
  waitForLUTs();
  QApplication::processEvents();
  EXPECT_TRUE(model->lutFolderPaths().isEmpty());
  EXPECT_EQ(visibleDividers(list()), 0);
  EXPECT_TRUE(list()->emptyNote()->isVisible());
  EXPECT_EQ(luts()->countLabel()->text(), QStringLiteral("0 LUTs"));
}

TEST_F(SettingsTest, MissingFolderIsAmberInADarkWindowToo) {
  const fs::path looks = temp / "Projekte/Kunde Nord/Grading/Looks";
  writeCube(looks / "Teal.cube");
  registerFolders({looks, temp / "Kamera-LUTs", "/media/Archiv 2019/LUTs/Alt"});
  std::filesystem::create_directories(temp / "Kamera-LUTs");
  ApplicationPalette dark(darkPalette());
  show();
  const LUTFolderRow* missing = list()->rows()[2];
  EXPECT_EQ(missing->symbolName(), QStringLiteral("folder.badge.questionmark"));
  EXPECT_EQ(missing->symbolColour(), ui::brandAmber(darkPalette()));
  EXPECT_EQ(list()->rows()[0]->symbolColour(), ui::secondaryText(darkPalette()));
  saveScreenshot(view.get(), QStringLiteral("settings_luts_folders_dark"));
}

TEST_F(SettingsTest, AddingThroughThePickerShowsTheFolderAndCountsItsLUTs) {
  const fs::path folder = temp / "Neu";
  writeCube(folder / "A.cube");
  writeCube(folder / "Sub/B.cube");
  show();
  picker.answers.push_back(folder);
  QTest::mouseClick(luts()->addFolderButton(), Qt::LeftButton);
  waitForLUTs();
  EXPECT_EQ(picker.titles, (std::vector<QString>{QStringLiteral("LUT-Ordner hinzufügen")}));
  EXPECT_EQ(rowFolders(list()), (std::vector<fs::path>{folder}));
  EXPECT_FALSE(list()->emptyNote()->isVisible());
  EXPECT_EQ(visibleDividers(list()), 0);
  EXPECT_EQ(luts()->countLabel()->text(), QStringLiteral("2 LUTs"));

  // Cancelling the chooser changes nothing.
  QTest::mouseClick(luts()->addFolderButton(), Qt::LeftButton);
  EXPECT_EQ(rowFolders(list()), (std::vector<fs::path>{folder}));
}

TEST_F(SettingsTest, RevealHandsTheRowsFolderToTheFileManager) {
  const fs::path a = temp / "A", b = temp / "B";
  fs::create_directories(a);
  fs::create_directories(b);
  registerFolders({a, b});
  show();
  QTest::mouseClick(list()->rows()[1]->revealButton(), Qt::LeftButton);
  EXPECT_EQ(revealed, (std::vector<fs::path>{b}));
  EXPECT_EQ(model::decodePathList(model->lutFolderPaths()), (std::vector<fs::path>{a, b}));
}

TEST_F(SettingsTest, LookAtTheDiskAgainEachTimeTheTabIsShown) {
  const fs::path folder = temp / "Wandert";
  fs::create_directories(folder);
  registerFolders({folder});
  show();
  EXPECT_FALSE(luts()->resolveButton()->isVisible());
  EXPECT_EQ(list()->rows()[0]->symbolName(), QStringLiteral("folder"));

  view->hide();
  fs::remove_all(folder);
  resolveExists = true;
  view->show();
  QApplication::processEvents();
  EXPECT_EQ(list()->rows()[0]->symbolName(), QStringLiteral("folder.badge.questionmark"));
  ASSERT_TRUE(luts()->resolveButton()->isVisible());
  EXPECT_EQ(luts()->resolveButton()->text(), QStringLiteral("Resolve-Ordner"));
  EXPECT_EQ(luts()->resolveButton()->toolTip(),
            QString::fromUtf8(LUTLibrary::resolveLUTPath.data(),
                              static_cast<qsizetype>(LUTLibrary::resolveLUTPath.size())));

  QTest::mouseClick(luts()->resolveButton(), Qt::LeftButton);
  EXPECT_EQ(rowFolders(list()),
            (std::vector<fs::path>{folder, fs::path(std::string(LUTLibrary::resolveLUTPath))}));
}

// A folder deleted, or LUTs added, in a file manager while the window is open shows at once:
// the row turns amber and the count follows the index, without closing the window.
TEST_F(SettingsTest, FolderChangesWhileTheWindowIsOpenShowAtOnce) {
  const fs::path folder = temp / "Looks";
  for (const char* name : {"A.cube", "B.cube"}) writeCube(folder / name);
  registerFolders({folder});
  show();
  ASSERT_EQ(luts()->countLabel()->text(), QStringLiteral("2 LUTs"));
  struct Case {
    const char* what;
    std::function<void()> change;
    QString count, symbol;
  };
  const Case cases[] = {
      {"a LUT added", [&] { writeCube(folder / "C.cube"); }, "3 LUTs", "folder"},
      {"the folder deleted", [&] { fs::remove_all(folder); }, "0 LUTs",
       "folder.badge.questionmark"},
      {"the folder back", [&] { writeCube(folder / "A.cube"); }, "1 LUT", "folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(waitUntil([&] {
      return luts()->countLabel()->text() == c.count && list()->rows()[0]->symbolName() == c.symbol;
    }, std::chrono::seconds(5)))
        << luts()->countLabel()->text().toStdString() << " "
        << list()->rows()[0]->symbolName().toStdString();
    if (c.symbol != "folder") {
      saveScreenshot(view.get(), QStringLiteral("settings_luts_folder_vanished"));
      ApplicationPalette dark(darkPalette());
      saveScreenshot(view.get(), QStringLiteral("settings_luts_folder_vanished_dark"));
    }
  }
}

// ---- Updates ----

// A real updater and controller on a feed at a local port that accepts connections and never
// answers, so a check runs until the updater's time-out. Automatic checks start switched off,
// so nothing goes out unasked.
class SettingsUpdatesTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  }
  void TearDown() override {
    view.reset();
    controller.reset();
    updater.reset();
    SettingsTest::TearDown();
  }

  void makeController(bool withFeed, bool checksOnLaunch = false) {
    QSettings().setValue(QLatin1String(app::Updater::kChecksOnLaunchKey), checksOnLaunch);
    const QUrl feed =
        withFeed ? QUrl(QStringLiteral("https://127.0.0.1:%1/feed.json").arg(server.serverPort()))
                 : QUrl();
    updater = std::make_unique<app::Updater>(feed, QStringLiteral("1.0.0"));
    updater->setTimeout(std::chrono::milliseconds(300));
    updater->setPresenter([](const app::UpdateCheckResult&) {});
    controller = std::make_unique<app::UpdateController>(updater.get());
  }

  UpdateSettings* updates() const { return view->updateSettings(); }
  void showUpdates(app::UpdateController* updates) {
    show(updates);
    view->tabs()->setCurrentIndex(1);
    QApplication::processEvents();
  }

  QTcpServer server;
  std::unique_ptr<app::Updater> updater;
  std::unique_ptr<app::UpdateController> controller;
};

TEST_F(SettingsUpdatesTest, AreOffWithoutControllerOrFeed) {
  for (const bool withController : {false, true}) {
    SCOPED_TRACE(withController ? "controller without feed" : "no controller");
    if (withController) makeController(false);
    showUpdates(withController ? controller.get() : nullptr);
    EXPECT_FALSE(updates()->checksOnLaunchToggle()->isEnabled());
    EXPECT_FALSE(updates()->checkNowButton()->isEnabled());
    EXPECT_TRUE(updates()->unavailableNote()->isVisible());
    EXPECT_FALSE(updates()->explanation()->isVisible());
    EXPECT_EQ(updates()->lastCheckLabel()->text(), QStringLiteral("noch nie gesucht"));
    if (!withController) saveScreenshot(view.get(), QStringLiteral("settings_updates_off"));
  }
}

TEST_F(SettingsUpdatesTest, ToggleWritesThroughAtOnceAndOnlyWhenChanged) {
  makeController(true);
  showUpdates(controller.get());
  QCheckBox* toggle = updates()->checksOnLaunchToggle();
  EXPECT_FALSE(updates()->unavailableNote()->isVisible());
  EXPECT_TRUE(toggle->isEnabled());
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(toggle->text(), QStringLiteral("Beim Öffnen nach Updates suchen"));
  EXPECT_EQ(updates()->explanation()->text(),
            QStringLiteral("Es wird von sich aus nicht nachgesehen. Die Suche lässt sich unten "
                           "jederzeit anstoßen."));
  QSignalSpy writes(updater.get(), &app::Updater::automaticallyChecksForUpdatesChanged);

  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(controller->checksOnLaunch());
  EXPECT_TRUE(updater->automaticallyChecksForUpdates());
  EXPECT_EQ(writes.count(), 1);
  EXPECT_EQ(updates()->explanation()->text(),
            QStringLiteral("Gefundene Updates werden vorgeschlagen, nicht still installiert."));

  // A change from elsewhere (the menu, another window) is shown, not written back.
  controller->setChecksOnLaunch(false);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(writes.count(), 2);
  toggle->setChecked(false);
  EXPECT_EQ(writes.count(), 2);

  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_EQ(writes.count(), 3);
  EXPECT_TRUE(QSettings().value(QLatin1String(app::Updater::kChecksOnLaunchKey)).toBool());
  saveScreenshot(view.get(), QStringLiteral("settings_updates"));
}

TEST_F(SettingsUpdatesTest, CheckNowFollowsCanCheckAndShowsTheLastCheck) {
  const QDateTime last(QDate(2026, 3, 14), QTime(9, 26), Qt::UTC);
  QSettings().setValue(QLatin1String(app::Updater::kLastCheckDateKey),
                       last.toString(Qt::ISODateWithMs));
  makeController(true);
  showUpdates(controller.get());
  QPushButton* button = updates()->checkNowButton();
  const QString shown =
      QStringLiteral("zuletzt ") + QLocale().toString(last.toLocalTime(), QLocale::ShortFormat);
  EXPECT_EQ(updates()->lastCheckLabel()->text(), shown);
  ASSERT_TRUE(button->isEnabled());

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(controller->canCheck());
  EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return controller->canCheck(); }));
  EXPECT_TRUE(button->isEnabled());
  // A check that got no answer is no check.
  EXPECT_EQ(updates()->lastCheckLabel()->text(), shown);
}

}  // namespace
}  // namespace tonaldock::testing
