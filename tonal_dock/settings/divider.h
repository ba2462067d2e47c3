#pragma once

#include <QWidget>

namespace tonaldock::ui {

// A one-pixel hairline across the full width, in the separator colour of the current palette.
class Divider : public QWidget {
  Q_OBJECT

 public:
  explicit Divider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tonaldock::ui
