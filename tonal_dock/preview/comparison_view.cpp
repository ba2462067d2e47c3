#include "tonal_dock/preview/comparison_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QShortcut>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "tonal_dock/main_window/style/fonts.h"
#include "tonal_dock/preview/preview_geometry.h"

namespace tonaldock::ui {

namespace {

bool animationsEnabled = true;

// Below this the picture is shrunk or barely enlarged and smoothing hides the resampling; above
// it every preview pixel shows as a square, so banding stays visible.
constexpr double kSmoothUpTo = 1.5;
constexpr int kDoubleClickAnimationMs = 150;
constexpr double kFallbackAspect = 16.0 / 9.0;
constexpr double kKeyboardSplitStep = 0.05;  // of the width, per press of Alt+← or Alt+→

double aspectOf(double width, double height) {
  if (width <= 0) return kFallbackAspect;
  return width / std::max(1.0, height);
}

// The image only borrows the bytes. The bitmaps are opaque decoded video; Qt 6.4 has no fast
// scaling path for either byte order, and its RGBA8888 fetch measured faster than RGBX8888's
// (bench/comparison_view_bench.cpp), while opaque pixels skip the blend anyway.
QImage wrap(const image::RGBA8Bitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return {};
  if (bitmap.pixels.size() < static_cast<size_t>(bitmap.width) * bitmap.height * 4) return {};
  return QImage(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width * 4,
                QImage::Format_RGBA8888);
}

}  // namespace

ComparisonView::ComparisonView(PreviewGeometry* geometry, QWidget* parent)
    : QWidget(parent), geometry_(geometry) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  grabGesture(Qt::PinchGesture);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(geometry_, &PreviewGeometry::splitChanged, this, qOverload<>(&QWidget::update));
  connect(geometry_, &PreviewGeometry::zoomChanged, this, qOverload<>(&QWidget::update));
  connect(geometry_, &PreviewGeometry::panChanged, this, qOverload<>(&QWidget::update));
  // The line from the keyboard, wherever the focus is in the window: the picture takes no
  // focus of its own. Alt, because the arrows alone move through lists and fields.
  for (const auto& [key, step] : {std::pair{Qt::Key_Left, -kKeyboardSplitStep},
                                  std::pair{Qt::Key_Right, kKeyboardSplitStep}}) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, [this, step = step] {
      if (frame_) geometry_->setSplit(std::clamp(geometry_->split() + step, 0.0, 1.0));
    });
  }
}

void ComparisonView::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }

void ComparisonView::setFrame(const FramePreview* frame) {
  frame_ = frame;
  original_ = frame ? wrap(frame->original) : QImage();
  graded_ = frame ? wrap(frame->graded) : QImage();
  updateGeometry();
  update();
}

int ComparisonView::heightForWidth(int width) const {
  const double aspect = frame_ ? aspectOf(frame_->size.width, frame_->size.height)
                               : kFallbackAspect;
  return std::max(0, static_cast<int>(std::lround(width / aspect)));
}

QSize ComparisonView::sizeHint() const {
  constexpr int width = 640;
  return {width, heightForWidth(width)};
}

QRect ComparisonView::fittedRect(QSize available, QSize frameSize) {
  if (available.width() <= 0 || available.height() <= 0) return {};
  const double aspect = aspectOf(frameSize.width(), frameSize.height());
  double width = available.width();
  double height = width / aspect;
  if (height > available.height()) {
    height = available.height();
    width = height * aspect;
  }
  const int w = std::clamp(static_cast<int>(std::lround(width)), 0, available.width());
  const int h = std::clamp(static_cast<int>(std::lround(height)), 0, available.height());
  return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

// ---- Painting ----

// Draws only the source pixels that land in `visible`, snapped to whole source pixels so the
// part lands exactly where the whole picture would: enlarging a full 1920-pixel frame to show
// a tenth of it would cost a hundred times the work.
void ComparisonView::drawLayer(QPainter& painter, const QImage& image, const QRectF& target,
                               const QRect& visible) const {
  if (image.isNull() || visible.isEmpty() || target.isEmpty()) return;
  const double scaleX = image.width() / target.width();   // source pixels per point
  const double scaleY = image.height() / target.height();
  // Smoothing reads one neighbour beyond the visible pixels.
  const int margin = painter.testRenderHint(QPainter::SmoothPixmapTransform) ? 1 : 0;
  const int left = std::max(
      0, static_cast<int>(std::floor((visible.left() - target.left()) * scaleX)) - margin);
  const int top = std::max(
      0, static_cast<int>(std::floor((visible.top() - target.top()) * scaleY)) - margin);
  const int right = std::min(
      image.width(),
      static_cast<int>(std::ceil((visible.right() + 1 - target.left()) * scaleX)) + margin);
  const int bottom = std::min(
      image.height(),
      static_cast<int>(std::ceil((visible.bottom() + 1 - target.top()) * scaleY)) + margin);
  if (right <= left || bottom <= top) return;
  const QRectF source(left, top, right - left, bottom - top);
  const QRectF part(target.left() + left / scaleX, target.top() + top / scaleY,
                    source.width() / scaleX, source.height() / scaleY);
  painter.setClipRect(visible);
  painter.drawImage(part, image, source);
}

void ComparisonView::drawLabel(QPainter& painter, const QString& text, bool leading) const {
  constexpr int kPaddingX = 6, kPaddingY = 2, kMargin = 8;
  constexpr double kRadius = 4;
  const QFontMetrics metrics(painter.font());
  const QSize pill(metrics.horizontalAdvance(text) + 2 * kPaddingX,
                   metrics.height() + 2 * kPaddingY);
  // Each label sits on its own picture's side, which does not mirror.
  const int x = leading ? kMargin : width() - kMargin - pill.width();
  const QRect box(QPoint(x, (height() - pill.height()) / 2), pill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 115));
  painter.drawRoundedRect(QRectF(box), kRadius, kRadius);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

void ComparisonView::paintEvent(QPaintEvent*) {
  if (!frame_ || width() <= 0 || height() <= 0) return;
  const double w = width(), h = height();
  const double zoom = geometry_->zoom();
  const QPointF pan = geometry_->pan();
  const QRectF target(w / 2 - zoom * w / 2 + pan.x(), h / 2 - zoom * h / 2 + pan.y(), zoom * w,
                      zoom * h);
  const int lineX = std::clamp(static_cast<int>(std::lround(geometry_->split() * w)), 0,
                               width());

  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom <= kSmoothUpTo);
  // Each picture is drawn only on its own side of the line, so nothing is painted twice.
  drawLayer(painter, original_, target, QRect(0, 0, lineX, height()));
  drawLayer(painter, graded_, target, QRect(lineX, 0, width() - lineX, height()));
  painter.setClipRect(rect());

  // The line, with a soft dark edge so it stays visible on light pictures.
  painter.fillRect(QRect(lineX - 2, 0, 1, height()), QColor(0, 0, 0, 38));
  painter.fillRect(QRect(lineX + 2, 0, 1, height()), QColor(0, 0, 0, 38));
  painter.fillRect(QRect(lineX - 1, 0, 1, height()), QColor(0, 0, 0, 84));
  painter.fillRect(QRect(lineX + 1, 0, 1, height()), QColor(0, 0, 0, 84));
  painter.fillRect(QRect(lineX, 0, 1, height()), Qt::white);

  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(caption2Font());
  drawLabel(painter, tr("Vorher"), true);
  drawLabel(painter, tr("Nachher"), false);
}

// ---- Gestures ----

void ComparisonView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !frame_) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The second press of a double click starts nothing; the double click decides.
  const quint64 now = event->timestamp();
  const auto interval = static_cast<quint64>(QApplication::doubleClickInterval());
  const bool secondOfDouble =
      lastPressTime_ && now >= *lastPressTime_ && now - *lastPressTime_ < interval;
  lastPressTime_ = now;
  if (secondOfDouble) {
    event->accept();
    return;
  }
  splitBeforePress_ = geometry_->split();
  const QPointF start = event->position();
  dragStart_ = start;
  // The zoom bar may have moved the picture since the last gesture; a drag that started from
  // an older offset would make it jump.
  panStart_ = geometry_->pan();
  // Decided once from where the drag starts, so one drag never turns from moving the line
  // into panning when the line leaves the pointer's neighbourhood.
  dragMovesLine_ = !geometry_->isZoomed() ||
                   std::abs(start.x() - geometry_->split() * width()) < edgeGrabDistance_;
  dragTo(start);
  event->accept();
}

void ComparisonView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragStart_ || !(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  dragTo(event->position());
  event->accept();
}

void ComparisonView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragStart_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  dragStart_.reset();
  panStart_ = geometry_->pan();
  event->accept();
}

void ComparisonView::dragTo(QPointF position) {
  const double w = width();
  if (dragMovesLine_) {
    if (w > 0) geometry_->setSplit(std::clamp(position.x() / w, 0.0, 1.0));
    return;
  }
  geometry_->setPan(clampedPan(panStart_ + (position - *dragStart_)));
}

QPointF ComparisonView::clampedPan(QPointF pan) const { return clampedPan(pan, geometry_->zoom()); }

// The zoomed picture moves only as far as its edge reaches the view's edge.
QPointF ComparisonView::clampedPan(QPointF pan, double zoom) const {
  const double w = width(), h = height();
  const double limitX = std::max(0.0, (zoom * w - w) * 0.5);
  const double limitY = std::max(0.0, (zoom * h - h) * 0.5);
  return {std::clamp(pan.x(), -limitX, limitX), std::clamp(pan.y(), -limitY, limitY)};
}

void ComparisonView::pinchChanged(double magnification) {
  geometry_->setZoom(std::clamp(zoomStart_ * magnification, PreviewGeometry::kMinZoom,
                                PreviewGeometry::kMaxZoom));
}

void ComparisonView::pinchEnded() {
  zoomStart_ = geometry_->zoom();
  if (!geometry_->isZoomed()) {
    geometry_->setPan({0, 0});
    panStart_ = {0, 0};
  }
}

void ComparisonView::wheelEvent(QWheelEvent* event) {
  // Only Strg+wheel zooms; a plain wheel belongs to whatever scrolls around the view.
  if (!(event->modifiers() & Qt::ControlModifier) || !frame_) {
    event->ignore();
    return;
  }
  const double steps = event->angleDelta().y() / 120.0;
  zoomStart_ = geometry_->zoom();
  pinchChanged(std::pow(1.1, steps));
  pinchEnded();
  // Zooming out with the wheel keeps the picture's edge at the view's edge; there is no
  // pointer still holding it.
  geometry_->setPan(clampedPan(geometry_->pan()));
  panStart_ = geometry_->pan();
  event->accept();
}

void ComparisonView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !frame_) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  // Its first click moved the line to the pointer; a double click is about the zoom.
  const auto interval = static_cast<quint64>(QApplication::doubleClickInterval());
  const bool afterItsPress = lastPressTime_ && event->timestamp() >= *lastPressTime_ &&
                             event->timestamp() - *lastPressTime_ <= interval;
  if (afterItsPress) geometry_->setSplit(splitBeforePress_);
  dragStart_.reset();
  if (geometry_->isZoomed()) {
    animateTo(1.0, {0, 0});
  } else {
    // One preview pixel per point, with the spot under the pointer staying under it.
    const double w = width();
    const double from = geometry_->zoom();
    const double zoom = w > 0 ? std::clamp(frame_->size.width / w, PreviewGeometry::kMinZoom,
                                           PreviewGeometry::kMaxZoom)
                              : 1.0;
    const QPointF fromCentre = event->position() - QPointF(width() / 2.0, height() / 2.0);
    const QPointF pan = fromCentre - (fromCentre - geometry_->pan()) * (zoom / from);
    animateTo(zoom, clampedPan(pan, zoom));
  }
  event->accept();
}

void ComparisonView::animateTo(double zoom, QPointF pan) {
  zoomStart_ = zoom;
  panStart_ = pan;
  if (zoomAnimation_) zoomAnimation_->stop();
  if (!animationsEnabled) {
    geometry_->setZoom(zoom);
    geometry_->setPan(pan);
    return;
  }
  if (!zoomAnimation_) {
    zoomAnimation_ = new QVariantAnimation(this);
    zoomAnimation_->setDuration(kDoubleClickAnimationMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    zoomAnimation_->setEasingCurve(easeOut);
    zoomAnimation_->setStartValue(0.0);
    zoomAnimation_->setEndValue(1.0);
  }
  zoomAnimation_->disconnect(this);
  const double fromZoom = geometry_->zoom();
  const QPointF fromPan = geometry_->pan();
  connect(zoomAnimation_, &QVariantAnimation::valueChanged, this,
          [this, fromZoom, fromPan, zoom, pan](const QVariant& value) {
            const double t = value.toDouble();
            geometry_->setZoom(t >= 1 ? zoom : fromZoom + (zoom - fromZoom) * t);
            geometry_->setPan(t >= 1 ? pan : fromPan + (pan - fromPan) * t);
          });
  zoomAnimation_->start();
}

bool ComparisonView::event(QEvent* event) {
  if (event->type() == QEvent::Gesture) {
    auto* gestureEvent = static_cast<QGestureEvent*>(event);
    if (auto* gesture = gestureEvent->gesture(Qt::PinchGesture)) {
      auto* pinch = static_cast<QPinchGesture*>(gesture);
      if (frame_) {
        // The first report of a pinch starts from the zoom on show, which the zoom bar may
        // have changed since the last pinch ended.
        if (!pinching_) zoomStart_ = geometry_->zoom();
        pinching_ = true;
        pinchChanged(pinch->totalScaleFactor());
        if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
          pinchEnded();
          pinching_ = false;
        }
      }
      gestureEvent->accept(pinch);
      return true;
    }
  }
  if (event->type() == QEvent::NativeGesture) {
    // A touchpad pinch arrives as steps of relative magnification.
    auto* native = static_cast<QNativeGestureEvent*>(event);
    switch (native->gestureType()) {
      case Qt::BeginNativeGesture:
        nativeMagnification_ = 1.0;
        zoomStart_ = geometry_->zoom();
        return true;
      case Qt::ZoomNativeGesture:
        nativeMagnification_ *= 1.0 + native->value();
        if (frame_) pinchChanged(nativeMagnification_);
        return true;
      case Qt::EndNativeGesture:
        if (frame_) pinchEnded();
        return true;
      default:
        break;
    }
  }
  return QWidget::event(event);
}

void ComparisonView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  geometry_->setViewportSize(QSizeF(size()));
}

}  // namespace tonaldock::ui
