#pragma once

#include <QMainWindow>

class QAction;
class QPushButton;
class QSplitter;
class QToolButton;

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class DetailColumn;
class DropHighlight;
class OutputPanel;
class PresetMenu;
class SourcePanel;

// The working window: clips on the left, the picture in the middle with the status bar below
// it, the output settings on the right; destination, presets, Start/Abbrechen and the output
// toggle in the toolbar. Folders and clips dropped anywhere on it open as the source folder.
// It only assembles the views and wires the toolbar, the shortcuts and the drop.
class MainWindow : public QMainWindow {
  Q_OBJECT
  Q_PROPERTY(bool showsOutput READ showsOutput WRITE setShowsOutput NOTIFY showsOutputChanged)
  Q_PROPERTY(bool isDropTargeted READ isDropTargeted NOTIFY isDropTargetedChanged)

 public:
  static constexpr QSize kDefaultSize{1320, 820};

  explicit MainWindow(model::AppModel* model, QWidget* parent = nullptr);
  ~MainWindow() override;

  bool showsOutput() const { return showsOutput_; }
  void setShowsOutput(bool shows);
  bool isDropTargeted() const { return isDropTargeted_; }

  // The parts, for tests and benchmarks.
  SourcePanel* sourcePanel() const { return sourcePanel_; }
  DetailColumn* detailColumn() const { return detailColumn_; }
  OutputPanel* outputPanel() const { return outputPanel_; }
  PresetMenu* presetMenu() const { return presetMenu_; }
  QToolButton* destinationButton() const { return destinationButton_; }
  QPushButton* startButton() const { return startButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QToolButton* outputToggle() const { return outputToggle_; }
  QSplitter* columns() const { return columns_; }

 signals:
  void showsOutputChanged();
  void isDropTargetedChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildToolbar();
  void refreshTitle();
  void refreshDestination();
  void refreshRunButtons();
  void setDropTargeted(bool targeted);
  // Handles a drag or drop event aimed at this window or any of its children.
  bool handleDrag(QEvent* event);
  void cancelBatch();
  void focusClipsIfIdle();

  model::AppModel* model_;
  bool showsOutput_ = true;
  bool isDropTargeted_ = false;
  bool focusClipsNext_ = false;  // a folder was opened: its list takes the keyboard

  QSplitter* columns_;
  SourcePanel* sourcePanel_;
  DetailColumn* detailColumn_;
  OutputPanel* outputPanel_;
  DropHighlight* dropHighlight_;
  QToolButton* destinationButton_ = nullptr;
  PresetMenu* presetMenu_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QAction* startAction_ = nullptr;
  QAction* cancelAction_ = nullptr;
  QToolButton* outputToggle_ = nullptr;
};

}  // namespace tonaldock::ui
