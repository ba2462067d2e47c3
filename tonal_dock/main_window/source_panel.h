#pragma once

#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QStackedWidget;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class FileListView;
class LinkButton;

// The left column: where the clips come from. Shows an invitation to drop a folder until
// there is one (with the reason when a folder asked for could not be opened), a spinner while it is scanned and the clip list otherwise; below them the two
// scanner options. Also owns the toolbar action that opens the folder dialog, which the main
// window places.
class SourcePanel : public QWidget {
  Q_OBJECT

 public:
  explicit SourcePanel(model::AppModel* model, QWidget* parent = nullptr);

  QAction* chooseFolderAction() const { return chooseFolder_; }
  FileListView* fileList() const { return fileList_; }

 private:
  void refreshMainArea();
  void refreshProblem();
  void refreshOptions();
  void applyColours();

  model::AppModel* model_;
  QAction* chooseFolder_;
  QStackedWidget* mainArea_;
  QWidget* emptyPage_;
  QLabel* problem_;  // why the folder asked for did not open
  QWidget* scanningPage_;
  QLabel* scanningText_;
  FileListView* fileList_;
  QWidget* divider_;
  QCheckBox* recursive_;
  QCheckBox* proxiesOnly_;
};

}  // namespace tonaldock::ui
