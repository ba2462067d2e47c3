#include "tonal_dock/main_window/summary_badge.h"

#include <QPainter>
#include <QVariantAnimation>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/symbols.h"

namespace tonaldock::ui {
namespace {

constexpr int kDiameter = 28;
constexpr int kSymbolSize = 16;
// The theme's symbols are drawn with hairlines; four passes half a pixel apart give the mark
// the weight of a bold glyph on the small, busy circle.
constexpr qreal kBoldOffset = 0.6;
constexpr int kBounceMs = 600;
constexpr qreal kAmberOpacity = 0.9;

}  // namespace

SummaryBadge::SummaryBadge(SummaryOutcome outcome, QWidget* parent)
    : QWidget(parent), outcome_(outcome), bounce_(new QVariantAnimation(this)) {
  setFixedSize(kDiameter, kDiameter);
  // Squeezed, then past its size, then settled: one bounce, over before the reveal ends.
  bounce_->setDuration(kBounceMs);
  bounce_->setKeyValueAt(0, 1.0);
  bounce_->setKeyValueAt(0.2, 0.82);
  bounce_->setKeyValueAt(0.55, 1.22);
  bounce_->setKeyValueAt(0.8, 0.96);
  bounce_->setKeyValueAt(1, 1.0);
  bounce_->setEasingCurve(QEasingCurve::InOutSine);
  connect(bounce_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    symbolScale_ = value.toDouble();
    update();
  });
}

QString SummaryBadge::symbolName() const {
  switch (outcome_) {
    case SummaryOutcome::cancelled:
      return QStringLiteral("stop.fill");
    case SummaryOutcome::failed:
      return QStringLiteral("exclamationmark");
    case SummaryOutcome::succeeded:
      break;
  }
  return QStringLiteral("checkmark");
}

void SummaryBadge::setScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  update();
}

void SummaryBadge::bounce() {
  bounce_->stop();
  bounce_->start();
}

void SummaryBadge::finishBounce() {
  bounce_->stop();
  symbolScale_ = 1;
  update();
}

QSize SummaryBadge::sizeHint() const { return {kDiameter, kDiameter}; }

void SummaryBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPointF centre = QRectF(rect()).center();
  painter.translate(centre);
  painter.scale(scale_, scale_);
  const QRectF circle(-kDiameter / 2.0, -kDiameter / 2.0, kDiameter, kDiameter);
  painter.setPen(Qt::NoPen);
  if (outcome_ == SummaryOutcome::succeeded) {
    painter.setBrush(brandGradient(circle));
  } else {
    QColor amber = brandAmber(palette());
    amber.setAlphaF(static_cast<float>(kAmberOpacity));
    painter.setBrush(amber);
  }
  painter.drawEllipse(circle);

  painter.scale(symbolScale_, symbolScale_);
  const QPixmap mark = tintedSymbol(symbolName(), kSymbolSize, Qt::white, devicePixelRatioF());
  const QPointF origin(-(kSymbolSize + kBoldOffset) / 2.0, -(kSymbolSize + kBoldOffset) / 2.0);
  for (const QPointF offset : {QPointF(0, 0), QPointF(kBoldOffset, 0), QPointF(0, kBoldOffset),
                               QPointF(kBoldOffset, kBoldOffset)}) {
    painter.drawPixmap(origin + offset, mark);
  }
}

}  // namespace tonaldock::ui
