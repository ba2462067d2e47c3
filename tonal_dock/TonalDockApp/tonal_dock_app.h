#pragma once

#include <memory>

#include <QObject>
#include <QPointer>

class QAction;

namespace tonaldock::model {
class AppModel;
}
namespace tonaldock::ui {
class DialogFolderPicker;
class MainWindow;
class SettingsView;
}  // namespace tonaldock::ui

namespace tonaldock::app {

class AboutWindow;
class UpdateController;
class Updater;

// The application: owns the model and the update controller for its whole life, makes the
// main, About and settings windows (one of each; asking again raises the one there is), puts
// the application's commands into the menu bar, and has the LUT folders read again when the
// main window first shows, when the folder list changes and when the user comes back to the
// program.
class TonalDockApp : public QObject {
  Q_OBJECT

 public:
  explicit TonalDockApp(QObject* parent = nullptr);
  ~TonalDockApp() override;

  model::AppModel& model() const { return *model_; }
  UpdateController& updates() const { return *updates_; }

  ui::MainWindow* showMainWindow();
  AboutWindow* showAbout();
  ui::SettingsView* showSettings();

  // The windows made so far; null before the first show.
  ui::MainWindow* mainWindow() const;
  AboutWindow* aboutWindow() const;
  ui::SettingsView* settingsWindow() const;

  // The menu commands, for tests.
  QAction* aboutAction() const { return aboutAction_; }
  QAction* checkForUpdatesAction() const { return checkAction_; }
  QAction* settingsAction() const { return settingsAction_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenus();
  void reindex();

  std::unique_ptr<model::AppModel> model_;
  Updater* updater_;
  UpdateController* updates_;
  std::unique_ptr<ui::DialogFolderPicker> picker_;
  QPointer<ui::MainWindow> mainWindow_;
  QObject* mainWindowObject_ = nullptr;  // the same window, for telling its events apart
  QPointer<AboutWindow> about_;
  QPointer<ui::SettingsView> settings_;
  QAction* aboutAction_ = nullptr;
  QAction* checkAction_ = nullptr;
  QAction* settingsAction_ = nullptr;
  bool mainWindowShown_ = false;
};

}  // namespace tonaldock::app
