#pragma once

#include <filesystem>
#include <functional>

#include <QWidget>

class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QTimer;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class LUTFolderList;

// The "LUTs" tab: the registered LUT folders, buttons to add one (and DaVinci Resolve's
// folder where Resolve is installed), the number of LUTs indexed, and a note on what the
// application does not bring along.
class LUTSettings : public QWidget {
  Q_OBJECT

 public:
  explicit LUTSettings(model::AppModel* model, QWidget* parent = nullptr);

  // Whether something is at a path; asked for Resolve's LUT folder each time the tab is
  // shown. Tests replace it, as no test machine has Resolve; an empty function restores the
  // look at the disk. Returns the one it replaces.
  using PathProbe = std::function<bool(const std::filesystem::path&)>;
  static PathProbe setPathProbe(PathProbe probe);

  LUTFolderList* folderList() const { return folderList_; }
  QPushButton* addFolderButton() const { return addFolder_; }
  QPushButton* resolveButton() const { return resolve_; }
  QLabel* countLabel() const { return count_; }
  QLabel* note() const { return note_; }

  // Looks at the disk again: whether each folder and Resolve's LUT folder are there. A
  // folder that came or went is indexed again, so the count follows.
  void refreshFromDisk();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshCount();
  void refreshResolve();
  void applyColours();
  // While the tab is on screen, the folders and the folders they lie in are watched: a
  // folder deleted or its LUTs changed in a file manager shows here without reopening.
  void watchFolders();

  model::AppModel* model_;
  LUTFolderList* folderList_;
  QPushButton* addFolder_;
  QPushButton* resolve_;
  QLabel* count_;
  QLabel* note_;
  QFileSystemWatcher* watcher_;
  QTimer* lookAgain_;
  bool contentsChanged_ = false;  // LUT files came or went in a registered folder
};

}  // namespace tonaldock::ui
