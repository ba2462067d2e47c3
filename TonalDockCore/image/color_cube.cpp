#include "TonalDockCore/image/color_cube.h"

#include <algorithm>
#include <vector>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/pixel_kernels.h"

namespace tonaldock::image {

namespace {

// offset and factor of (v − offset)·factor; 0…1 gives exactly 0 and 1, so that the common
// domain costs no precision.
template <class Table>
void setDomain(Table& table, const LUTDomain& domain) {
  for (int c = 0; c < 3; ++c) {
    table.offset[c] = domain.min[c];
    table.factor[c] = 1.0f / (domain.max[c] - domain.min[c]);
  }
}

class TetrahedralCube final : public ColorCube {
 public:
  TetrahedralCube(int size, std::span<const float> data, const LUTDomain& domain)
      : table_(data.begin(), data.end()) {
    cube_.size = size;
    cube_.entries = table_.data();
    setDomain(cube_, domain);
  }

  int size() const override { return cube_.size; }

  void lookup(const kernels::CubePass& pass, std::size_t n) const override {
    kernels::cubeLookup(cube_, pass, n);
  }

 private:
  std::vector<float> table_;  // size³ RGBA entries, red fastest
  kernels::CubeTable cube_;
};

// A 1D table, alone or in front of a 3D table.
class CurvedCube final : public ColorCube {
 public:
  explicit CurvedCube(const CubeLUT& lut) : curveTable_(lut.curveData), cubeTable_(lut.cubeData) {
    curve_.size = lut.curveSize;
    curve_.entries = curveTable_.data();
    setDomain(curve_, lut.curveDomain);
    cube_.size = lut.size;
    cube_.entries = cubeTable_.data();
    setDomain(cube_, lut.domain);
  }

  int size() const override { return cube_.size; }

  void lookup(const kernels::CubePass& pass, std::size_t n) const override {
    kernels::curveLookup(curve_, cube_.size > 0 ? &cube_ : nullptr, pass, n);
  }

 private:
  std::vector<float> curveTable_;  // curveSize RGB entries
  std::vector<float> cubeTable_;   // size³ RGBA entries or none
  kernels::CurveTable curve_;
  kernels::CubeTable cube_;
};

bool holdsCube(int size, std::size_t floats) {
  return size >= 2 && size <= 256 && floats == static_cast<std::size_t>(size) * size * size * 4;
}

}  // namespace

std::shared_ptr<const ColorCube> ColorCube::make(int size, std::span<const float> data) {
  if (!holdsCube(size, data.size())) return nullptr;
  return std::make_shared<TetrahedralCube>(size, data, LUTDomain{});
}

std::shared_ptr<const ColorCube> ColorCube::make(const CubeLUT& lut) {
  const bool cube = holdsCube(lut.size, lut.cubeData.size());
  if (lut.curveSize >= 2 &&
      lut.curveData.size() == static_cast<std::size_t>(lut.curveSize) * 3 &&
      (cube || (lut.size == 0 && lut.cubeData.empty()))) {
    return std::make_shared<CurvedCube>(lut);
  }
  if (lut.curveSize != 0 || !cube) return nullptr;
  return std::make_shared<TetrahedralCube>(lut.size, lut.cubeData, lut.domain);
}

}  // namespace tonaldock::image
