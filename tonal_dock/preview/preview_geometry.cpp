#include "tonal_dock/preview/preview_geometry.h"

namespace tonaldock::ui {

void PreviewGeometry::setSplit(double split) {
  if (split == split_) return;
  split_ = split;
  emit splitChanged();
}

void PreviewGeometry::setZoom(double zoom) {
  if (zoom == zoom_) return;
  zoom_ = zoom;
  emit zoomChanged();
}

void PreviewGeometry::setPan(QPointF pan) {
  if (pan == pan_) return;
  pan_ = pan;
  emit panChanged();
}

void PreviewGeometry::setViewportSize(QSizeF size) {
  if (size == viewportSize_) return;
  viewportSize_ = size;
  emit viewportSizeChanged();
}

void PreviewGeometry::zoomTo(double zoom) {
  setZoom(zoom);
  if (zoom <= kZoomedAbove) setPan({0, 0});
}

}  // namespace tonaldock::ui
