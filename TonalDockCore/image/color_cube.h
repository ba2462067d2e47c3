#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "TonalDockCore/image/pixel_kernels_avx2.h"

namespace tonaldock {
struct CubeLUT;
}

namespace tonaldock::image {

// A look-up table prepared once for fast lookups: a 3D table, a 1D table (three curves) or a
// 1D table shaping the input of a 3D one, each with its input domain. The 3D interpolation is
// tetrahedral, the 1D one linear; inputs outside a table's domain take its edge. The table's
// own values are interpolated; only the result is clamped to 0…1.
class ColorCube {
 public:
  // `data` is size³ RGBA float entries with red running fastest (the ".cube" layout), domain
  // 0…1. Null when size < 2 or the data does not hold size³·4 floats.
  static std::shared_ptr<const ColorCube> make(int size, std::span<const float> data);
  // Whatever the reader accepted; null for a table without any entries.
  static std::shared_ptr<const ColorCube> make(const CubeLUT& lut);
  virtual ~ColorCube() = default;
  virtual int size() const = 0;  // of the 3D table, 0 without one

  // Looks up n pixels in place. Tetrahedral interpolation: the grid cell around a point is
  // split into six tetrahedra along its main diagonal (from the cell's lowest to its highest
  // corner); the tetrahedron is the one given by the order of the three fractional
  // coordinates, and the result is the barycentric blend of its four corners. It is exact on
  // grid points and for tables that are linear in R, G and B. NaN inputs count as 0.
  void lookup(float* r, float* g, float* b, std::size_t n) const {
    lookup(kernels::CubePass{{r, g, b}, {r, g, b}}, n);
  }
  // The lookup with what surrounds it in a filter graph: a diagonal colour matrix on the way
  // in and a blend with the input on the way out, computed as those filters would compute
  // them.
  virtual void lookup(const kernels::CubePass& pass, std::size_t n) const = 0;
};

}  // namespace tonaldock::image
