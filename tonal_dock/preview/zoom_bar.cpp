#include "tonal_dock/preview/zoom_bar.h"

#include <algorithm>
#include <utility>

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVariantAnimation>

#include "tonal_dock/main_window/style/brand_colors.h"
#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/main_window/style/symbols.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/preview/preview_geometry.h"

namespace tonaldock::ui {

namespace {

bool gAnimated = true;

constexpr double kStep = 1.5;
constexpr double kZoomInLimit = 11.99;
constexpr int kFitMinimumWidth = 62;

QToolButton* makeButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFont(systemFont(11, QFont::Medium));
  button->setIconSize({16, 16});
  return button;
}

// Keeps the zoomed picture's edges at or beyond the view's edges.
QPointF clampPan(QPointF pan, double zoom, QSizeF viewport) {
  const double limitX = std::max(0.0, (zoom * viewport.width() - viewport.width()) * 0.5);
  const double limitY = std::max(0.0, (zoom * viewport.height() - viewport.height()) * 0.5);
  return {std::clamp(pan.x(), -limitX, limitX), std::clamp(pan.y(), -limitY, limitY)};
}

}  // namespace

void ZoomBar::setAnimated(bool animated) { gAnimated = animated; }

ZoomBar::ZoomBar(model::AppModel* model, PreviewGeometry* geometry, QWidget* parent)
    : QWidget(parent),
      model_(model),
      geometry_(geometry),
      zoomOut_(makeButton(this)),
      zoomIn_(makeButton(this)),
      oneToOne_(makeButton(this)),
      fit_(makeButton(this)),
      easing_(new QVariantAnimation(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 5, 8, 5);
  row->setSpacing(2);
  for (auto* button : {zoomOut_, zoomIn_, oneToOne_, fit_}) row->addWidget(button);

  zoomOut_->setIcon(symbol(QStringLiteral("minus.magnifyingglass")));
  zoomOut_->setAccessibleName(tr("Verkleinern"));
  zoomIn_->setIcon(symbol(QStringLiteral("plus.magnifyingglass")));
  zoomIn_->setAccessibleName(tr("Vergrößern"));
  oneToOne_->setText(tr("1:1"));
  oneToOne_->setToolTip(
      tr("Ein Bildpunkt der Quelle je Punkt im Fenster — die Ansicht, in der man Banding "
         "sieht (Strg+1)."));
  fit_->setFont(monospacedDigits(systemFont(11, QFont::Medium)));
  fit_->setMinimumWidth(kFitMinimumWidth);

  connect(zoomOut_, &QToolButton::clicked, this,
          [this] { zoomTo(std::max(PreviewGeometry::kMinZoom, geometry_->zoom() / kStep)); });
  connect(zoomIn_, &QToolButton::clicked, this,
          [this] { zoomTo(std::min(PreviewGeometry::kMaxZoom, geometry_->zoom() * kStep)); });
  connect(oneToOne_, &QToolButton::clicked, this, [this] { zoomTo(oneToOneZoom()); });
  connect(fit_, &QToolButton::clicked, this, [this] { zoomTo(PreviewGeometry::kMinZoom); });
  // The buttons take no focus, so that a click leaves no frame on the picture; the keyboard
  // reaches them through the window's shortcuts instead, which do what a click does.
  const std::pair<QKeySequence, QToolButton*> keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), zoomIn_},
      {QKeySequence(Qt::CTRL | Qt::Key_Equal), zoomIn_},
      {QKeySequence(Qt::CTRL | Qt::Key_Minus), zoomOut_},
      {QKeySequence(Qt::CTRL | Qt::Key_1), oneToOne_},
      {QKeySequence(Qt::CTRL | Qt::Key_0), fit_}};
  for (const auto& [key, button] : keys) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
  }
  zoomOut_->setToolTip(tr("Verkleinern (Strg+-)"));
  zoomIn_->setToolTip(tr("Vergrößern (Strg++)"));

  easing_->setDuration(150);
  easing_->setEasingCurve(QEasingCurve::OutCubic);

  connect(geometry_, &PreviewGeometry::zoomChanged, this, &ZoomBar::refresh);
  connect(model_, &model::AppModel::previewChanged, this, &ZoomBar::refresh);
  followPalette(this, [this] { update(); });
  refresh();
}

double ZoomBar::oneToOneZoom() const {
  const auto& preview = model_->preview();
  const double width = geometry_->viewportSize().width();
  if (!preview || width <= 0) return 1.0;
  return std::clamp(preview->size.width / width, PreviewGeometry::kMinZoom,
                    PreviewGeometry::kMaxZoom);
}

void ZoomBar::zoomTo(double zoom) {
  easing_->stop();
  easing_->disconnect(this);
  const QPointF targetPan =
      zoom <= PreviewGeometry::kZoomedAbove
          ? QPointF()
          : clampPan(geometry_->pan(), zoom, geometry_->viewportSize());
  if (!gAnimated) {
    geometry_->setPan(targetPan);
    geometry_->zoomTo(zoom);
    return;
  }
  const double fromZoom = geometry_->zoom();
  const QPointF fromPan = geometry_->pan();
  easing_->setStartValue(0.0);
  easing_->setEndValue(1.0);
  connect(easing_, &QVariantAnimation::valueChanged, this,
          [this, fromZoom, fromPan, zoom, targetPan](const QVariant& value) {
            const double t = value.toDouble();
            geometry_->setZoom(fromZoom + (zoom - fromZoom) * t);
            geometry_->setPan(fromPan + (targetPan - fromPan) * t);
          });
  connect(easing_, &QVariantAnimation::finished, this, [this, zoom, targetPan] {
    geometry_->setPan(targetPan);
    geometry_->zoomTo(zoom);
  });
  easing_->start();
}

void ZoomBar::refresh() {
  const bool hasPicture = model_->preview().has_value();
  setVisible(hasPicture);
  setEnabled(hasPicture);
  const double zoom = geometry_->zoom();
  const bool zoomed = geometry_->isZoomed();
  zoomOut_->setEnabled(zoomed);
  zoomIn_->setEnabled(zoom < kZoomInLimit);
  fit_->setText(zoomed ? QString::asprintf("%.0f %%", zoom * 100) : tr("eingepasst"));
  fit_->setToolTip(zoomed ? tr("Einpassen (Strg+0)") : QString());
  setToolTip(zoomed ? tr("Ziehen verschiebt das Bild, an der Kante die Trennlinie. Alt+← und "
                         "Alt+→ verschieben die Trennlinie.")
                    : tr("Alt+← und Alt+→ verschieben die Trennlinie."));
  adjustSize();
}

void ZoomBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A regular material: the window's colour, mostly opaque, with a hairline.
  QColor fill = palette().color(QPalette::Window);
  fill.setAlphaF(0.88f);
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = capsule.height() / 2;
  painter.setPen(QPen(separator(palette()), 0.5));
  painter.setBrush(fill);
  painter.drawRoundedRect(capsule, radius, radius);
}

}  // namespace tonaldock::ui
