#pragma once

#include <QWidget>

namespace tonaldock::ui {

// A thin capsule bar, 5 pixels high: a quaternary track and, from the leading edge, the brand
// gradient over the fraction `value` (clamped to 0…1), never narrower than 4 pixels so that a
// bar at 0 still shows where it starts.
class BrandProgressBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

 public:
  explicit BrandProgressBar(QWidget* parent = nullptr);

  double value() const { return value_; }
  void setValue(double value);

  // The width of the filled capsule for a track `trackWidth` wide.
  static double filledWidth(double value, double trackWidth);

  QSize sizeHint() const override;

 signals:
  void valueChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_ = 0;
};

}  // namespace tonaldock::ui
