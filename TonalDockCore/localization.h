#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tonaldock {

// Every user-visible text of the core library goes through here. The German text is the
// lookup key and also what is returned when no translation table is installed.
std::string localized(const char* german);

// Fills "%1", "%2", … of a localised template with the values, so that a translation may
// reorder them.
std::string fillIn(std::string_view templ, std::initializer_list<std::string_view> values);

}  // namespace tonaldock
