#pragma once

#include <QComboBox>

namespace tonaldock::ui {

// A picker for a narrow column: it asks for little width and shortens the shown item when it
// does not fit. A text like "sehr gut — Standard  ·  10 Mbit/s" drops whole parts, the note
// first, then the word, so the figure after the middle dot stays and nothing ends in "…";
// other texts lose their middle. The open list shows the full texts.
// Where the words are a name and the figure only says what kind it is ("Film Look  ·  65³"),
// the name matters most: with `setNameFirst(true)` the name is shortened at its end and the
// figure kept, and the figure alone is never shown.
class ElidingComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ElidingComboBox(QWidget* parent = nullptr);

  void setNameFirst(bool nameFirst) { nameFirst_ = nameFirst; update(); }

  // The text as drawn at the current width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool nameFirst_ = false;
};

}  // namespace tonaldock::ui
