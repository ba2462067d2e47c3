#pragma once

#include <filesystem>
#include <functional>

#include <QWidget>

class QLabel;
class QPushButton;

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

  // Looks at the disk again: whether each folder and Resolve's LUT folder are there.
  void refreshFromDisk();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refreshCount();
  void refreshResolve();
  void applyColours();

  model::AppModel* model_;
  LUTFolderList* folderList_;
  QPushButton* addFolder_;
  QPushButton* resolve_;
  QLabel* count_;
  QLabel* note_;
};

}  // namespace tonaldock::ui
