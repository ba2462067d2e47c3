#include "TonalDockCore/image/color_cube.h"

#include <algorithm>
#include <vector>

#include "TonalDockCore/image/pixel_kernels.h"

namespace tonaldock::image {

namespace {

class TetrahedralCube final : public ColorCube {
 public:
  TetrahedralCube(int size, std::span<const float> data)
      : size_(size), table_(data.begin(), data.end()) {}

  int size() const override { return size_; }

  void lookup(const kernels::CubePass& pass, std::size_t n) const override {
    kernels::cubeLookup(table_.data(), size_, pass, n);
  }

 private:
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
