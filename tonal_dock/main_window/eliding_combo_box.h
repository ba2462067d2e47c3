#pragma once

#include <QComboBox>

namespace tonaldock::ui {

// A picker for a narrow column: it asks for little width and shortens the shown item when it
// does not fit. A text like "sehr gut — Standard  ·  10 Mbit/s" drops whole parts, the note
// first, then the word, so the figure after the middle dot stays and nothing ends in "…";
// other texts lose their middle. The open list shows the full texts.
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
