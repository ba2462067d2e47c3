#pragma once

#include <QLabel>

namespace tonaldock::ui {

// A one-line label that shortens its text with an ellipsis instead of widening its column:
// text() stays the full text (for accessibility and tests), only the painting is shortened.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

  // As narrow as nothing, so that a long name never forces the column wider.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::TextElideMode mode_;
};

}  // namespace tonaldock::ui
