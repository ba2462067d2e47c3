#include "tonal_dock/main_window/size_bar.h"

#include <algorithm>

#include <QPainter>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/capsule.h"

namespace tonaldock::ui {
namespace {

constexpr int kHeight = 6;
constexpr int kMinimumFront = 4;

}  // namespace

SizeBar::SizeBar(Fill fill, QWidget* parent) : QWidget(parent), fill_(fill) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SizeBar::setFraction(double fraction) {
  if (fraction == fraction_) return;
  fraction_ = fraction;
  update();
}

void SizeBar::setReveal(double reveal) {
  if (reveal == reveal_) return;
  reveal_ = reveal;
  update();
}

double SizeBar::frontWidth(double fraction, double reveal, double trackWidth) {
  return capsuleFillWidth(std::clamp(fraction, 0.0, 1.0) * std::max(reveal, 0.0), trackWidth);
}

QSize SizeBar::sizeHint() const { return {120, kHeight}; }

QSize SizeBar::minimumSizeHint() const { return {kMinimumFront, kHeight}; }

void SizeBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, (height() - kHeight) / 2.0, width(), kHeight);
  fillCapsule(painter, track, quinaryFill(palette()));
  QRectF front = track;
  front.setWidth(frontWidth(fraction_, reveal_, track.width()));
  if (fill_ == Fill::gradient) {
    fillCapsule(painter, front, brandGradient(front));
  } else {
    fillCapsule(painter, front, quaternaryFill(palette()));
  }
}

}  // namespace tonaldock::ui
