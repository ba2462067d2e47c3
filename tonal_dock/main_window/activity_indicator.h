#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tonaldock::ui {

// A small indeterminate progress indicator: an arc turning on a faint ring. It turns only
// while it is visible, so a hidden one costs nothing.
class ActivityIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit ActivityIndicator(int diameter = 16, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  bool isAnimating() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int diameter_;
  QVariantAnimation* rotation_;
};

}  // namespace tonaldock::ui
