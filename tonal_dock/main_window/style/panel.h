#pragma once

#include <QFrame>

namespace tonaldock::ui {

// A rounded container for a group of controls: 14 pixels of padding, the secondary background
// inside a rectangle of radius `radius` and a hairline border in the separator colour at 0.6.
// Put the content into layout() (a vertical box) or set a layout of your own.
class Panel : public QFrame {
  Q_OBJECT

 public:
  explicit Panel(QWidget* parent = nullptr, int radius = 10, int padding = 14);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int radius_;
};

}  // namespace tonaldock::ui
