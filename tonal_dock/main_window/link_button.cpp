#include "tonal_dock/main_window/link_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyle>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

namespace {
// Room for the focus outline around the text.
constexpr int kPadX = 2;
constexpr int kPadY = 1;
}  // namespace

LinkButton::LinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return {metrics.horizontalAdvance(text()) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

QSize LinkButton::minimumSizeHint() const { return sizeHint(); }

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The brand teal rather than the palette's link colour, which many dark themes leave at a
  // blue that cannot be read on them.
  QColor colour = isEnabled() ? brandTeal(palette()) : tertiaryText(palette());
  if (isDown()) colour.setAlphaF(colour.alphaF() * 0.7f);
  QFont font = this->font();
  font.setUnderline(hovered_ && isEnabled());
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY),
                   Qt::AlignCenter | Qt::TextSingleLine, text());
  if (hasFocus()) {
    QColor ring = palette().color(QPalette::Highlight);
    ring.setAlphaF(0.6f);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
  }
}

void LinkButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace tonaldock::ui
