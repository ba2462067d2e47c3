#include "tonal_dock/main_window/eliding_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace tonaldock::ui {

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ElidingComboBox::shownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The label is drawn one pixel in from each side of the field.
  const int room = field.width() - 2;
  const QFontMetrics metrics = fontMetrics();
  const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= room; };
  const QString& text = option.currentText;
  if (fits(text)) return text;
  // "word — note  ·  figure": the figure tells the choices apart, the word names it, the note
  // only explains it. They give way in that order from the back, whole, before anything is
  // cut: "sehr g…  ·  10 Mbit/s" looks as if something were missing.
  static const QString kSeparator = QStringLiteral("  ·  ");
  static const QString kNarrowSeparator = QStringLiteral(" · ");
  static const QString kNote = QStringLiteral(" — ");
  if (const qsizetype at = text.lastIndexOf(kSeparator); at > 0) {
    const QString words = text.left(at);
    const QString figure = text.mid(at + kSeparator.size());
    const qsizetype note = words.indexOf(kNote);
    const QString word = note >= 0 ? words.left(note) : words;
    for (const QString& shorter : {word + kSeparator + figure, word + kNarrowSeparator + figure}) {
      if (fits(shorter)) return shorter;
    }
    if (nameFirst_) {
      const int left = room - metrics.horizontalAdvance(kSeparator + figure);
      if (left > metrics.horizontalAdvance(QStringLiteral("MMM…"))) {
        return metrics.elidedText(words, Qt::ElideRight, left) + kSeparator + figure;
      }
      return metrics.elidedText(text, Qt::ElideRight, room);
    }
    if (fits(figure)) return figure;
  }
  return metrics.elidedText(text, Qt::ElideMiddle, room);
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = shownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace tonaldock::ui
