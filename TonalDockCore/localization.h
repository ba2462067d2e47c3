#pragma once

#include <string>

namespace tonaldock {

// Every user-visible text of the core library goes through here. The German text is the
// lookup key and also what is returned when no translation table is installed.
std::string localized(const char* german);

}  // namespace tonaldock
