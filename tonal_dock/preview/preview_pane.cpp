#include "tonal_dock/preview/preview_pane.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "tonal_dock/main_window/card_slot.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/preview/grading_panel.h"
#include "tonal_dock/preview/picture_area.h"
#include "tonal_dock/preview/position_row.h"
#include "tonal_dock/preview/preview_geometry.h"
#include "tonal_dock/preview/zoom_bar.h"

namespace tonaldock::ui {

namespace {

constexpr int kMargin = 18;
constexpr int kSpacing = 14;
constexpr int kZoomBarFromEdge = 12;

}  // namespace

PreviewPane::PreviewPane(model::AppModel* model, QWidget* parent)
    : QWidget(parent),
      geometry_(new PreviewGeometry(this)),
      cardSlot_(new CardSlot(model, this)),
      pictureArea_(new PictureArea(model, geometry_, this)),
      zoomBar_(new ZoomBar(model, geometry_, this)),
      positionRow_(new PositionRow(model, this)),
      gradingPanel_(new GradingPanel(model, this)) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  stack->setSpacing(0);
  // The slot keeps its own gap below a card, so it takes no room at all while empty.
  cardSlot_->setGap(kSpacing);
  stack->addWidget(cardSlot_);
  stack->addWidget(pictureArea_, 1);
  stack->addSpacing(kSpacing);
  stack->addWidget(positionRow_);
  stack->addSpacing(kSpacing);
  // The panel grows with the column up to its own limit, then stays at the leading edge.
  auto* gradingRow = new QHBoxLayout;
  gradingRow->setContentsMargins(0, 0, 0, 0);
  gradingRow->addWidget(gradingPanel_, 1);
  gradingRow->addStretch(0);
  stack->addLayout(gradingRow);

  // The bar lies over the picture without being part of it: it keeps the window's colours,
  // while everything in the picture area takes those of a dark window.
  zoomBar_->raise();
  pictureArea_->installEventFilter(this);
  zoomBar_->installEventFilter(this);
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == pictureArea_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) ||
      (watched == zoomBar_ && event->type() == QEvent::Resize)) {
    placeZoomBar();
  }
  return QWidget::eventFilter(watched, event);
}

void PreviewPane::placeZoomBar() {
  const QRect area = pictureArea_->geometry();
  zoomBar_->move(area.right() + 1 - kZoomBarFromEdge - zoomBar_->width(),
                 area.bottom() + 1 - kZoomBarFromEdge - zoomBar_->height());
}

void PreviewPane::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  PictureArea::paintShadow(painter, pictureArea_->geometry());
}

}  // namespace tonaldock::ui
