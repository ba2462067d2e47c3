#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tonaldock {

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

}  // namespace tonaldock
