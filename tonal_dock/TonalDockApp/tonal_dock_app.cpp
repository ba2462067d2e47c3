#include "tonal_dock/TonalDockApp/tonal_dock_app.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>

#include "tonal_dock/TonalDockApp/about_window.h"
#include "tonal_dock/TonalDockApp/update_controller.h"
#include "tonal_dock/TonalDockApp/updater.h"
#include "tonal_dock/TonalDockApp/version_info.h"
#include "tonal_dock/main_window/dialog_folder_picker.h"
#include "tonal_dock/main_window/detail_column.h"
#include "tonal_dock/main_window/main_window.h"
#include "tonal_dock/main_window/quit_prompt.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/preview/grading_panel.h"
#include "tonal_dock/preview/preview_pane.h"
#include "tonal_dock/settings/settings_view.h"

namespace tonaldock::app {
namespace {

// Brings a window that already exists to the front, or shows it for the first time.
template <class Window>
Window* raise(Window* window) {
  window->show();
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace

TonalDockApp::TonalDockApp(QObject* parent)
    : QObject(parent),
      model_(std::make_unique<model::AppModel>()),
      updater_(new Updater(updateFeedUrl(), marketingVersion(), this)),
      updates_(new UpdateController(updater_, this)),
      picker_(std::make_unique<ui::DialogFolderPicker>()) {
  QApplication::setWindowIcon(QIcon::fromTheme(
      QStringLiteral("tonal_dock"), QIcon(QStringLiteral(":/icons/hicolor/scalable/apps/tonal_dock.svg"))));
  model_->setFolderPicker(picker_.get());
  // The preset the menu names comes back with its settings (and the last LUT without one).
  model_->restoreSession();

  aboutAction_ = new QAction(tr("Über tonal.dock"), this);
  aboutAction_->setMenuRole(QAction::AboutRole);
  connect(aboutAction_, &QAction::triggered, this, [this] { showAbout(); });
  checkAction_ = new QAction(tr("Nach Updates suchen…"), this);
  checkAction_->setEnabled(updates_->canCheck() && updates_->isEnabled());
  connect(updates_, &UpdateController::canCheckChanged, checkAction_,
          [this] { checkAction_->setEnabled(updates_->canCheck() && updates_->isEnabled()); });
  connect(checkAction_, &QAction::triggered, updates_, &UpdateController::checkForUpdates);
  settingsAction_ = new QAction(tr("Einstellungen…"), this);
  settingsAction_->setMenuRole(QAction::PreferencesRole);
  // Most Linux desktops define no preferences key; Strg+, is what their programs use then.
  auto preferences = QKeySequence::keyBindings(QKeySequence::Preferences);
  if (preferences.isEmpty()) preferences = {QKeySequence(Qt::CTRL | Qt::Key_Comma)};
  settingsAction_->setShortcuts(preferences);
  connect(settingsAction_, &QAction::triggered, this, [this] { showSettings(); });

  // New LUT files appear without a restart: after the folder list changed, and when the user
  // comes back from the file manager.
  connect(model_.get(), &model::AppModel::lutFolderPathsChanged, this, &TonalDockApp::reindex);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && mainWindowShown_) reindex();
  });
}

TonalDockApp::~TonalDockApp() {
  // The windows read the model; they go first. The main window stops reporting to us before
  // it goes: while it is destroyed it is no longer a MainWindow.
  if (mainWindow_) mainWindow_->removeEventFilter(this);
  delete settings_;
  delete about_;
  delete mainWindow_;
}

ui::MainWindow* TonalDockApp::mainWindow() const { return mainWindow_; }
AboutWindow* TonalDockApp::aboutWindow() const { return about_; }
ui::SettingsView* TonalDockApp::settingsWindow() const { return settings_; }

ui::MainWindow* TonalDockApp::showMainWindow() {
  if (!mainWindow_) {
    mainWindow_ = new ui::MainWindow(model_.get());
    mainWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
    picker_->setParent(mainWindow_);
    mainWindowObject_ = mainWindow_.data();
    mainWindow_->installEventFilter(this);
    connect(mainWindow_->detailColumn()->previewPane()->gradingPanel(),
            &ui::GradingPanel::lutFoldersWanted, this, [this] {
              showSettings()->tabs()->setCurrentIndex(0);  // the LUT tab
            });
    buildMenus();
  }
  return raise(mainWindow_.data());
}

AboutWindow* TonalDockApp::showAbout() {
  if (!about_) {
    about_ = new AboutWindow();
    // In the middle of the screen the main window is on, as an About window opens.
    const QScreen* screen = mainWindow_ ? mainWindow_->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      QRect frame(QPoint(), about_->size());
      frame.moveCenter(screen->availableGeometry().center());
      about_->move(frame.topLeft());
    }
  }
  return raise(about_.data());
}

ui::SettingsView* TonalDockApp::showSettings() {
  if (!settings_) settings_ = new ui::SettingsView(model_.get(), updates_);
  return raise(settings_.data());
}

void TonalDockApp::buildMenus() {
  auto* menu = mainWindow_->menuBar()->addMenu(QStringLiteral("tonal.dock"));
  menu->addAction(aboutAction_);
  menu->addSeparator();
  menu->addAction(checkAction_);
  menu->addSeparator();
  menu->addAction(settingsAction_);
  menu->addSeparator();
  auto* quit = menu->addAction(tr("Beenden"));
  quit->setObjectName(QStringLiteral("quit"));
  quit->setMenuRole(QAction::QuitRole);
  // Some platform themes (qt6ct) define no quit key at all; Strg+Q is what users try.
  auto quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) {
    quitKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_Q));
  }
  quit->setShortcuts(quitKeys);
  connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
}

bool TonalDockApp::eventFilter(QObject* watched, QEvent* event) {
  // Compared as plain objects: a window being destroyed is no longer a MainWindow, and reading
  // it through its QPointer would cast it to one.
  const bool fromMainWindow = watched == mainWindowObject_;
  if (fromMainWindow && event->type() == QEvent::Show && !mainWindowShown_) {
    mainWindowShown_ = true;
    // After the first frame, so the window is not held back by reading the folders.
    QTimer::singleShot(0, this, &TonalDockApp::reindex);
  }
  if (fromMainWindow && event->type() == QEvent::Close) {
    // Quitting would throw the running batch away; that needs a yes.
    if (model_->isRunning() && !ui::confirmQuitDuringBatch(mainWindow_)) {
      event->ignore();
      return true;
    }
    // The main window is the program: closing it closes the About and settings windows too,
    // and so ends the program.
    if (about_) about_->close();
    if (settings_) settings_->close();
  }
  return QObject::eventFilter(watched, event);
}

void TonalDockApp::reindex() { model_->reloadLUTLibrary(); }

}  // namespace tonaldock::app
