#include "TonalDockCore/image/color_cube.h"

#include <algorithm>
#include <vector>

namespace tonaldock::image {

namespace {

class TetrahedralCube final : public ColorCube {
 public:
  TetrahedralCube(int size, std::span<const float> data)
      : size_(size), table_(data.begin(), data.end()) {}

  int size() const override { return size_; }

  void lookup(float* r, float* g, float* b, std::size_t n) const override {
    for (std::size_t i = 0; i < n; ++i) lookupOne(r[i], g[i], b[i]);
  }

 private:
  void lookupOne(float& r, float& g, float& b) const {
    const int n1 = size_ - 1;
    const float scale = static_cast<float>(n1);
    float fr = clampUnit(r) * scale, fg = clampUnit(g) * scale, fb = clampUnit(b) * scale;
    // The cell's lowest corner; the top edge belongs to the last cell so that 1.0 needs no
    // corner beyond the table.
    int ir = std::min(static_cast<int>(fr), n1 - 1);
    int ig = std::min(static_cast<int>(fg), n1 - 1);
    int ib = std::min(static_cast<int>(fb), n1 - 1);
    fr -= static_cast<float>(ir);
    fg -= static_cast<float>(ig);
    fb -= static_cast<float>(ib);

    const int sr = 1, sg = size_, sb = size_ * size_;
    // Order the fractions: the tetrahedron walks from the lowest corner along the axis with the
    // largest fraction, then the middle one, then the smallest.
    float hi, mid, lo;
    int first, second;  // offsets of the corners after one and two steps
    if (fr >= fg) {
      if (fg >= fb) {
        hi = fr, mid = fg, lo = fb, first = sr, second = sr + sg;
      } else if (fr >= fb) {
        hi = fr, mid = fb, lo = fg, first = sr, second = sr + sb;
      } else {
        hi = fb, mid = fr, lo = fg, first = sb, second = sb + sr;
      }
    } else {
      if (fb > fg) {
        hi = fb, mid = fg, lo = fr, first = sb, second = sb + sg;
      } else if (fb > fr) {
        hi = fg, mid = fb, lo = fr, first = sg, second = sg + sb;
      } else {
        hi = fg, mid = fr, lo = fb, first = sg, second = sg + sr;
      }
    }
    const float w0 = 1.0f - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;
    const int base = ir * sr + ig * sg + ib * sb;
    const float* c0 = &table_[4 * static_cast<size_t>(base)];
    const float* c1 = &table_[4 * static_cast<size_t>(base + first)];
    const float* c2 = &table_[4 * static_cast<size_t>(base + second)];
    const float* c3 = &table_[4 * static_cast<size_t>(base + sr + sg + sb)];
    r = w0 * c0[0] + w1 * c1[0] + w2 * c2[0] + w3 * c3[0];
    g = w0 * c0[1] + w1 * c1[1] + w2 * c2[1] + w3 * c3[1];
    b = w0 * c0[2] + w1 * c1[2] + w2 * c2[2] + w3 * c3[2];
  }

  static float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

  int size_;
  std::vector<float> table_;  // size³ RGBA entries, red fastest
};

}  // namespace

std::shared_ptr<const ColorCube> ColorCube::make(int size, std::span<const float> data) {
  if (size < 2 || size > 256) return nullptr;
  const size_t expected = static_cast<size_t>(size) * size * size * 4;
  if (data.size() != expected) return nullptr;
  return std::make_shared<TetrahedralCube>(size, data);
}

}  // namespace tonaldock::image
