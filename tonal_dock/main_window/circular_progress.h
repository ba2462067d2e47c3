#pragma once

#include <QWidget>

namespace tonaldock::ui {

// A mini determinate progress ring: a faint full circle and, clockwise from twelve o'clock,
// the part done in the palette's highlight colour. `value` is clamped to 0…1.
class CircularProgress : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double value READ value WRITE setValue)

 public:
  explicit CircularProgress(int diameter = 14, QWidget* parent = nullptr);

  double value() const { return value_; }
  void setValue(double value);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int diameter_;
  double value_ = 0;
};

}  // namespace tonaldock::ui
