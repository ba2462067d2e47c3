#include "tonal_dock/main_window/style/brand_progress_bar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/capsule.h"

namespace tonaldock::ui {

namespace {

constexpr int kHeight = 5;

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
  return capsuleFillWidth(value, trackWidth);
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
