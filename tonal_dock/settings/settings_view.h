#pragma once

#include <filesystem>
#include <functional>

#include <QWidget>

class QStackedWidget;
class QTabBar;

namespace tonaldock::model {
class AppModel;
}
namespace tonaldock::app {
class UpdateController;
}

namespace tonaldock::ui {

class LUTSettings;
class UpdateSettings;

// The application's settings window: the LUT folders and the update preferences, one tab
// each, in a fixed frame. It keeps nothing of its own; the model and the update controller
// hold every value shown. `updates` may be null (a build without updates): the update tab then
// says so.
class SettingsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = 540;
  static constexpr int kContentHeight = 380;

  SettingsView(model::AppModel* model, app::UpdateController* updates,
               QWidget* parent = nullptr);

  // What "Im Dateimanager zeigen" calls with the folder of its row; by default the desktop's
  // file manager. An empty function restores that. Returns the one it replaces.
  using FolderRevealer = std::function<void(const std::filesystem::path&)>;
  static FolderRevealer setFolderRevealer(FolderRevealer revealer);

  QTabBar* tabs() const { return tabs_; }
  LUTSettings* lutSettings() const { return lutSettings_; }
  UpdateSettings* updateSettings() const { return updateSettings_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refreshTitle();

  QTabBar* tabs_;
  QStackedWidget* pages_;
  LUTSettings* lutSettings_;
  UpdateSettings* updateSettings_;
};

}  // namespace tonaldock::ui
