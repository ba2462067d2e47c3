#pragma once

#include <QWidget>

namespace tonaldock::ui {

// One bar of the summary's size comparison: a capsule track 6 pixels high across the full
// width and, from the leading edge, a capsule over `fraction` of it. The front grows with
// `reveal` (0 before the summary's reveal, 1 after) and is never narrower than 4 pixels.
class SizeBar : public QWidget {
  Q_OBJECT

 public:
  enum class Fill { quaternary, gradient };

  explicit SizeBar(Fill fill, QWidget* parent = nullptr);

  Fill fill() const { return fill_; }
  double fraction() const { return fraction_; }
  void setFraction(double fraction);
  double reveal() const { return reveal_; }
  void setReveal(double reveal);

  // The front capsule's width on a track `trackWidth` wide.
  static double frontWidth(double fraction, double reveal, double trackWidth);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Fill fill_;
  double fraction_ = 0;
  double reveal_ = 0;
};

}  // namespace tonaldock::ui
