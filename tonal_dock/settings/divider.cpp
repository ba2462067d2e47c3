#include "tonal_dock/settings/divider.h"

#include <QPainter>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

Divider::Divider(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), separator(palette()));
}

}  // namespace tonaldock::ui
