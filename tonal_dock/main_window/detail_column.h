#pragma once

#include <QWidget>

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class CardSlot;
class PreviewPane;
class StatusBar;

// The middle column: the preview pane (the card about the batch, the picture and the grading
// controls), and the status bar along the bottom edge without a gap.
class DetailColumn : public QWidget {
  Q_OBJECT

 public:
  explicit DetailColumn(model::AppModel* model, QWidget* parent = nullptr);

  PreviewPane* previewPane() const { return previewPane_; }
  CardSlot* cardSlot() const;
  StatusBar* statusBar() const { return statusBar_; }

 private:
  PreviewPane* previewPane_;
  StatusBar* statusBar_;
};

}  // namespace tonaldock::ui
