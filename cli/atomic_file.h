#pragma once

#include <filesystem>
#include <string_view>

namespace tonaldock::cli {

// Writes the file beside its final place and renames it there, so that a reader on any
// machine sees the old content or the whole new one, never a part. False when it fails (the
// temporary file is removed again).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace tonaldock::cli
