#pragma once

#include <cmath>
#include <limits>

namespace tonaldock::image {

// Pixel coordinates with the origin at the bottom left, as in the image graph.
// A pixel (x, y) covers [x, x+1) × [y, y+1).
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static Rect infinite() {
    constexpr double big = std::numeric_limits<double>::infinity();
    return {-big, -big, big, big};
  }
  bool isInfinite() const { return std::isinf(width) || std::isinf(height); }
  bool isEmpty() const { return !(width > 0) || !(height > 0); }
  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }

  Rect intersection(const Rect& other) const {
    if (isInfinite()) return other;
    if (other.isInfinite()) return *this;
    double x0 = std::max(x, other.x), y0 = std::max(y, other.y);
    double x1 = std::min(maxX(), other.maxX()), y1 = std::min(maxY(), other.maxY());
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  Rect offsetBy(double dx, double dy) const {
    if (isInfinite()) return *this;
    return {x + dx, y + dy, width, height};
  }
  bool operator==(const Rect&) const = default;
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Vec4&) const = default;
};

}  // namespace tonaldock::image
