#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>

namespace tonaldock::ui {

// How the picture is looked at: where the before/after line stands, how far it is zoomed and
// panned, and how large the picture area is. Owned by the preview pane and shared with the
// comparison view, which changes it through gestures; it outlives clip changes.
class PreviewGeometry : public QObject {
  Q_OBJECT
  Q_PROPERTY(double split READ split WRITE setSplit NOTIFY splitChanged)
  Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
  Q_PROPERTY(QPointF pan READ pan WRITE setPan NOTIFY panChanged)
  Q_PROPERTY(QSizeF viewportSize READ viewportSize WRITE setViewportSize NOTIFY
                 viewportSizeChanged)

 public:
  static constexpr double kMinZoom = 1.0;
  static constexpr double kMaxZoom = 12.0;
  // Above this the picture counts as zoomed, everywhere.
  static constexpr double kZoomedAbove = 1.001;

  explicit PreviewGeometry(QObject* parent = nullptr) : QObject(parent) {}

  double split() const { return split_; }        // 0…1 of the view's width; starts at 0.5
  double zoom() const { return zoom_; }          // 1…12; starts at 1
  QPointF pan() const { return pan_; }           // points; starts at (0, 0)
  QSizeF viewportSize() const { return viewportSize_; }
  bool isZoomed() const { return zoom_ > kZoomedAbove; }

  // Plain stores; each signal fires only on a real change.
  void setSplit(double split);
  void setZoom(double zoom);
  void setPan(QPointF pan);
  void setViewportSize(QSizeF size);

  // What every zoom control does: the new zoom, and back to the centre when it is not zoomed.
  void zoomTo(double zoom);

 signals:
  void splitChanged();
  void zoomChanged();
  void panChanged();
  void viewportSizeChanged();

 private:
  double split_ = 0.5;
  double zoom_ = 1.0;
  QPointF pan_;
  QSizeF viewportSize_;
};

}  // namespace tonaldock::ui
