#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonaldock {

// A 128-bit identity. Text form: 8-4-4-4-12 hexadecimal digits, written in upper case.
class Uuid {
 public:
  Uuid() = default;  // all zero
  explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A fresh random (version 4) identity.
  static Uuid random();
  // Accepts digits of either case; anything but the 36-character form is refused.
  static std::optional<Uuid> fromString(std::string_view text);

  std::string toString() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace tonaldock
