#pragma once

#include <QString>
#include <QWidget>

namespace tonaldock::ui {

// A percentage that can count: `value` is a property, so an animation of it draws every value
// it passes through, rounded to a whole percent ("43 %"). Drawn centred, in the brand gradient,
// or in the brand amber when the figure is a warning (outputs larger than their sources).
class CountingPercent : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

 public:
  explicit CountingPercent(QWidget* parent = nullptr);

  double value() const { return value_; }
  void setValue(double percent);

  bool isAmber() const { return amber_; }
  void setAmber(bool amber);

  // What is drawn for the current value.
  QString text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void valueChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_ = 0;
  bool amber_ = false;
};

}  // namespace tonaldock::ui
