#pragma once

#include <QWidget>

namespace tonaldock::ui {

// The frame that shows a drag is over the window: a rounded teal line 2 pixels wide, 4 pixels
// inside the window's content. Lets every mouse event through to what lies below.
class DropHighlight : public QWidget {
  Q_OBJECT

 public:
  explicit DropHighlight(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tonaldock::ui
