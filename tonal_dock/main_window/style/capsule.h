#pragma once

#include <QBrush>
#include <QRectF>

class QPainter;

namespace tonaldock::ui {

// Fills `rect` as a capsule: a rectangle whose short sides are half circles.
void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush);

// How wide the filled part of a capsule bar is for `fraction` of a track `trackWidth` wide:
// the fraction is clamped to 0…1 (nothing known, NaN, counts as 0), and the fill never gets
// narrower than 4 pixels, so a bar at 0 still shows where it starts.
double capsuleFillWidth(double fraction, double trackWidth);

}  // namespace tonaldock::ui
