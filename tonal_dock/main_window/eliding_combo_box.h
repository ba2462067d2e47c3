#pragma once

#include <QComboBox>

namespace tonaldock::ui {

// A picker for a narrow column: it asks for little width and shortens the shown item in the
// middle with "…" when it does not fit, so that both ends of a text like
// "sehr gut — Standard  ·  10 Mbit/s" stay readable. The open list shows the full texts.
class ElidingComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ElidingComboBox(QWidget* parent = nullptr);

  // The text as drawn at the current width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tonaldock::ui
