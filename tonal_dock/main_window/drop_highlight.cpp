#include "tonal_dock/main_window/drop_highlight.h"

#include <QEvent>
#include <QPainter>

#include "tonal_dock/main_window/style/brand_colors.h"

namespace tonaldock::ui {

DropHighlight::DropHighlight(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(parent->rect());
  parent->installEventFilter(this);  // follows the parent's size
  hide();
}

bool DropHighlight::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  return false;
}

void DropHighlight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  constexpr double kInset = 4, kWidth = 2, kRadius = 10;
  // An inner stroke: the line lies wholly inside the inset rectangle.
  const QRectF frame = QRectF(rect()).adjusted(kInset + kWidth / 2, kInset + kWidth / 2,
                                               -kInset - kWidth / 2, -kInset - kWidth / 2);
  painter.setPen(QPen(brandTeal(palette()), kWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(frame, kRadius - kWidth / 2, kRadius - kWidth / 2);
}

}  // namespace tonaldock::ui
