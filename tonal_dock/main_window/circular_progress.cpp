#include "tonal_dock/main_window/circular_progress.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

CircularProgress::CircularProgress(int diameter, QWidget* parent)
    : QWidget(parent), diameter_(diameter) {
  setFixedSize(diameter, diameter);
}

void CircularProgress::setValue(double value) {
  value = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
  if (value == value_) return;
  value_ = value;
  update();
}

QSize CircularProgress::sizeHint() const { return {diameter_, diameter_}; }

void CircularProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal line = 2.5;
  const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
  painter.setPen(QPen(quaternaryFill(palette()), line));
  painter.drawEllipse(ring);
  if (value_ <= 0) return;
  QPen done(palette().color(QPalette::Highlight), line);
  done.setCapStyle(value_ >= 1 ? Qt::FlatCap : Qt::RoundCap);
  painter.setPen(done);
  // Sixteenths of a degree, counter-clockwise positive: negative spans run clockwise.
  painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(value_ * 360 * 16)));
}

}  // namespace tonaldock::ui
