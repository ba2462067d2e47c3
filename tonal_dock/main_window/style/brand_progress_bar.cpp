#include "tonal_dock/main_window/style/brand_progress_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

namespace {

constexpr int kHeight = 5;
constexpr double kMinimumFill = 4;

void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush) {
  const qreal radius = rect.height() / 2;
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, brush);
}

}  // namespace

BrandProgressBar::BrandProgressBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BrandProgressBar::setValue(double value) {
  if (value == value_ || (std::isnan(value) && std::isnan(value_))) return;
  value_ = value;
  update();
  emit valueChanged();
}

double BrandProgressBar::filledWidth(double value, double trackWidth) {
  // A NaN fraction (nothing known yet) shows the starting sliver, like 0.
  const double fraction = value > 0 ? std::min(value, 1.0) : 0.0;
  return std::min(trackWidth, std::max(kMinimumFill, trackWidth * fraction));
}

QSize BrandProgressBar::sizeHint() const { return {100, kHeight}; }

void BrandProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, (height() - kHeight) / 2.0, width(), kHeight);
  fillCapsule(painter, track, quaternaryFill(palette()));
  QRectF filled = track;
  filled.setWidth(filledWidth(value_, track.width()));
  fillCapsule(painter, filled, brandGradient(filled));
}

}  // namespace tonaldock::ui
