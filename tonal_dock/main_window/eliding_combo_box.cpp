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
  // "word  ·  figure": the figure is what tells the choices apart, so the word gives way.
  static const QString kSeparator = QStringLiteral("  ·  ");
  const QString& text = option.currentText;
  if (const qsizetype at = text.lastIndexOf(kSeparator); at > 0 && metrics.horizontalAdvance(text) > room) {
    const QString tail = text.mid(at);
    const int wordRoom = room - metrics.horizontalAdvance(tail);
    const QString word = metrics.elidedText(text.left(at), Qt::ElideRight, wordRoom);
    if (wordRoom > 0 && !word.isEmpty() && word != QStringLiteral("…")) return word + tail;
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
