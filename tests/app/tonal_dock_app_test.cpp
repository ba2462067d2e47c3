// The application shell: one window of each kind, the menu commands, and the LUT folders read
// again when the user comes back to the program.
#include "tonal_dock/TonalDockApp/tonal_dock_app.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QSettings>

#include <gtest/gtest.h>

#include "tests/main_window/ui_test_support.h"
#include "tests/support/test_support.h"
#include "tonal_dock/TonalDockApp/about_window.h"
#include "tonal_dock/TonalDockApp/update_controller.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"
#include "tonal_dock/preview/grading_panel.h"
#include "tonal_dock/preview/preview_pane.h"
#include "tonal_dock/settings/settings_view.h"

namespace tonaldock::testing {
namespace {

class TonalDockAppTest : public ::testing::Test {
 protected:
  void SetUp() override { QSettings().clear(); }
  void TearDown() override { QSettings().clear(); }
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
  const auto folder = temp / "LUTs";
  std::filesystem::create_directories(folder);
  writeFile(folder / "Warm.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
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
  writeFile(folder / "Kalt.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(waitFor([&] { return names().contains("Kalt"); }));
  auto* picker = shell.mainWindow()->detailColumn()->previewPane()->gradingPanel()->lutPicker();
  ASSERT_TRUE(waitFor([&] { return picker->findText("Kalt") >= 0; }));
}

}  // namespace
}  // namespace tonaldock::testing
