#include "tonal_dock/main_window/style/prominent_button_style.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/capsule.h"
#include "tonal_dock/main_window/style/fonts.h"

namespace tonaldock::ui {

namespace {

constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 6;
constexpr qreal kPressedOpacity = 0.8;
constexpr qreal kDisabledFillOpacity = 0.15;

QFont labelFont() { return systemFont(12, QFont::DemiBold); }

}  // namespace

ProminentButtonStyle::ProminentButtonStyle() = default;

ProminentButtonStyle* ProminentButtonStyle::shared() {
  static ProminentButtonStyle* const style = new ProminentButtonStyle;
  return style;
}

void ProminentButtonStyle::drawControl(ControlElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (element != CE_PushButton || button == nullptr) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const bool enabled = (option->state & State_Enabled) != 0;
  const bool pressed = (option->state & State_Sunken) != 0;
  // The secondary style of the window around the button: a disabled palette group would fade
  // the already faded colour a second time.
  QPalette palette = option->palette;
  palette.setCurrentColorGroup(QPalette::Active);
  const QColor secondary = secondaryText(palette);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(option->rect);
  if (enabled) {
    painter->setOpacity(pressed ? kPressedOpacity : 1.0);
    fillCapsule(*painter, capsule, brandGradient(capsule));
  } else {
    painter->setOpacity(kDisabledFillOpacity);
    fillCapsule(*painter, capsule, secondary);
  }
  painter->setOpacity(1.0);
  painter->setFont(labelFont());
  painter->setPen(enabled ? QColor(Qt::white) : secondary);
  painter->drawText(option->rect, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
  painter->restore();
}

QSize ProminentButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                             const QSize& size, const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (type != CT_PushButton || button == nullptr)
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  const QFontMetrics metrics(labelFont());
  const QSize text = metrics.size(Qt::TextShowMnemonic, button->text);
  return {text.width() + 2 * kHorizontalPadding, text.height() + 2 * kVerticalPadding};
}

// The button carries the label's font itself, so that its size hint, its elided text and
// anything else that measures the text agree with what is painted.
void ProminentButtonStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QPushButton*>(widget) != nullptr) widget->setFont(labelFont());
}

void ProminentButtonStyle::unpolish(QWidget* widget) {
  if (qobject_cast<QPushButton*>(widget) != nullptr) widget->setFont(QFont());
  QProxyStyle::unpolish(widget);
}

}  // namespace tonaldock::ui
