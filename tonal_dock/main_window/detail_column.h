#pragma once

#include <QWidget>

namespace tonaldock::model {
class AppModel;
}

namespace tonaldock::ui {

class CardSlot;
class PicturePlaceholder;
class StatusBar;

// The middle column: the card about the batch above the picture, and the status bar along
// the bottom edge without a gap.
class DetailColumn : public QWidget {
  Q_OBJECT

 public:
  explicit DetailColumn(model::AppModel* model, QWidget* parent = nullptr);

  CardSlot* cardSlot() const { return cardSlot_; }
  PicturePlaceholder* picture() const { return picture_; }
  StatusBar* statusBar() const { return statusBar_; }

 private:
  CardSlot* cardSlot_;
  PicturePlaceholder* picture_;
  StatusBar* statusBar_;
};

}  // namespace tonaldock::ui
