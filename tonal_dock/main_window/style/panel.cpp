#include "tonal_dock/main_window/style/panel.h"

#include <QPainter>
#include <QVBoxLayout>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

Panel::Panel(QWidget* parent, int radius, int padding) : QFrame(parent), radius_(radius) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The hairline lies inside the rectangle: half a pixel wide, centred a quarter pixel in.
  const QRectF outline = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setBrush(secondaryBackground(palette()));
  QColor border = separator(palette());
  border.setAlphaF(border.alphaF() * 0.6f);
  painter.setPen(QPen(border, 0.5));
  painter.drawRoundedRect(outline, radius_, radius_);
}

}  // namespace tonaldock::ui
