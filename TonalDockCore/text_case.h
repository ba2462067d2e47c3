#pragma once

#include <string>

namespace tonaldock {

// Unicode lower case of UTF-8 text, the same whatever the user's language ("Ä" → "ä"), as
// file names and folder names are compared.
std::string lowercased(const std::string& text);

// Full Unicode case folding ("STRASSE" and "straße" give one key), for comparing names
// without regard to case.
std::string caseFolded(const std::string& text);

}  // namespace tonaldock
