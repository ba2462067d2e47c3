#include "tonal_dock/main_window/activity_indicator.h"

#include <QPainter>
#include <QVariantAnimation>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

ActivityIndicator::ActivityIndicator(int diameter, QWidget* parent)
    : QWidget(parent), diameter_(diameter), rotation_(new QVariantAnimation(this)) {
  setFixedSize(diameter, diameter);
  rotation_->setStartValue(0.0);
  rotation_->setEndValue(360.0);
  rotation_->setDuration(900);
  rotation_->setLoopCount(-1);
  connect(rotation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize ActivityIndicator::sizeHint() const { return {diameter_, diameter_}; }

bool ActivityIndicator::isAnimating() const {
  return rotation_->state() == QAbstractAnimation::Running;
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal line = diameter_ >= 24 ? 3.0 : 2.0;
  const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
  painter.setPen(QPen(quaternaryFill(palette()), line));
  painter.drawEllipse(ring);
  QPen arc(secondaryText(palette()), line);
  arc.setCapStyle(Qt::RoundCap);
  painter.setPen(arc);
  // Qt counts angles counter-clockwise in sixteenths of a degree; the arc turns clockwise.
  const double angle = rotation_->currentValue().toDouble();
  painter.drawArc(ring, static_cast<int>((90.0 - angle) * 16), -100 * 16);
}

void ActivityIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  rotation_->start();
}

void ActivityIndicator::hideEvent(QHideEvent* event) {
  rotation_->stop();
  QWidget::hideEvent(event);
}

}  // namespace tonaldock::ui
