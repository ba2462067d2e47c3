#include "tonal_dock/main_window/counting_percent.h"

#include <QPainter>

#include "TonalDockCore/batch/status_texts.h"
#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"

namespace tonaldock::ui {

CountingPercent::CountingPercent(QWidget* parent) : QWidget(parent) {
  setFont(monospacedDigits(systemFont(30, QFont::DemiBold)));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CountingPercent::setValue(double percent) {
  if (percent == value_) return;
  const QString before = text();
  value_ = percent;
  // Two digits become three while counting up: the hint grows with the text.
  if (text().size() != before.size()) updateGeometry();
  update();
  emit valueChanged();
}

void CountingPercent::setAmber(bool amber) {
  if (amber == amber_) return;
  amber_ = amber;
  update();
}

QString CountingPercent::text() const {
  return QString::fromStdString(roundedPercentText(value_));
}

QSize CountingPercent::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
}

QSize CountingPercent::minimumSizeHint() const { return sizeHint(); }

void CountingPercent::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font());
  const QString shown = text();
  const QRectF ink = painter.boundingRect(QRectF(rect()), Qt::AlignCenter, shown);
  if (amber_) {
    painter.setPen(brandAmber(palette()));
  } else {
    // The gradient spans the digits themselves, so short and long figures show both ends.
    painter.setPen(QPen(QBrush(brandGradient(ink)), 0));
  }
  painter.drawText(QRectF(rect()), Qt::AlignCenter, shown);
}

}  // namespace tonaldock::ui
