#pragma once

#include <QAbstractButton>

namespace tonaldock::ui {

// A button drawn as a link: its text alone in the brand teal, underlined under the
// mouse, in the tertiary text colour while disabled. For secondary actions that sit inside
// text-like rows (a list header, an empty state) where a bordered button would be too heavy.
class LinkButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit LinkButton(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool hovered_ = false;
};

}  // namespace tonaldock::ui
