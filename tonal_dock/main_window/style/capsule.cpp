#include "tonal_dock/main_window/style/capsule.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace tonaldock::ui {

void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush) {
  const qreal radius = rect.height() / 2;
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, brush);
}

double capsuleFillWidth(double fraction, double trackWidth) {
  constexpr double kMinimumFill = 4;
  const double clamped = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
  return std::min(trackWidth, std::max(kMinimumFill, trackWidth * clamped));
}

}  // namespace tonaldock::ui
