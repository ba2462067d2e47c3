#pragma once

#include <memory>
#include <span>

namespace tonaldock::image {

// A 3D colour table prepared once for fast lookups. Interpolation is tetrahedral; inputs
// outside 0…1 are clamped to the cube's edge first.
class ColorCube {
 public:
  // `data` is size³ RGBA float entries with red running fastest (the ".cube" layout).
  // Null when size < 2 or the data does not hold size³·4 floats.
  static std::shared_ptr<const ColorCube> make(int size, std::span<const float> data);
  virtual ~ColorCube() = default;
  virtual int size() const = 0;
};

}  // namespace tonaldock::image
