#pragma once

#include <optional>

#include <QImage>
#include <QPointF>
#include <QWidget>

class QPainter;

class QVariantAnimation;

#include "TonalDockCore/transcode/preview_renderer.h"

namespace tonaldock::ui {

class PreviewGeometry;

// One frame as a split before/after picture: the untouched frame left of a movable vertical
// line, the graded one right of it, both at the same zoom and pan. Drags move the line or pan,
// pinches (and Strg+wheel) zoom, a double click toggles between fitted and one preview pixel
// per point. It owns nothing but the values at the start of a gesture: split, zoom and pan
// belong to `geometry`.
class ComparisonView : public QWidget {
  Q_OBJECT

 public:
  ComparisonView(PreviewGeometry* geometry, QWidget* parent = nullptr);

  // The frame to show, or none. Its pixels are wrapped, not copied: the frame must stay alive
  // and unchanged until the next call (the pane passes the model's own preview and calls
  // again on every change of it).
  void setFrame(const FramePreview* frame);
  const FramePreview* frame() const { return frame_; }

  // How close to the line (points) a drag must start to move it while zoomed.
  void setEdgeGrabDistance(double distance) { edgeGrabDistance_ = distance; }
  double edgeGrabDistance() const { return edgeGrabDistance_; }

  // The view keeps the frame's aspect ratio inside the space it is offered.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  // The largest rectangle of the frame's aspect ratio inside `available`, centred; for the
  // container that hosts the view.
  static QRect fittedRect(QSize available, QSize frameSize);

  // What a pinch does, also for the touchpad's native zoom and Strg+wheel: on every change the
  // zoom follows the gesture's total magnification from where the pinch began; at its end the
  // next pinch starts from there, and a pinch that ends unzoomed recentres the picture.
  void pinchChanged(double magnification);
  void pinchEnded();

  // Tests switch the double click's zoom animation off, so its result is there at once.
  static void setAnimationsEnabled(bool enabled);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PreviewGeometry* geometry_;
  const FramePreview* frame_ = nullptr;
  QImage original_;  // views of frame_'s buffers
  QImage graded_;
  double edgeGrabDistance_ = 28;
  // Gesture state.
  QPointF panStart_;
  double zoomStart_ = 1.0;
  bool pinching_ = false;  // a pinch gesture has reported and not ended
  std::optional<QPointF> dragStart_;
  bool dragMovesLine_ = false;
  // The line where the last single press found it, and when that press came: the first
  // click of a double click must not leave the line where the pointer was.
  double splitBeforePress_ = 0.5;
  std::optional<quint64> lastPressTime_;
  double nativeMagnification_ = 1.0;  // product of a touchpad zoom's steps so far
  QVariantAnimation* zoomAnimation_ = nullptr;

  void dragTo(QPointF position);
  QPointF clampedPan(QPointF pan) const;  // at the zoom on show
  QPointF clampedPan(QPointF pan, double zoom) const;
  void animateTo(double zoom, QPointF pan);
  void drawLayer(QPainter& painter, const QImage& image, const QRectF& target,
                 const QRect& visible) const;
  void drawLabel(QPainter& painter, const QString& text, bool leading) const;
};

}  // namespace tonaldock::ui
