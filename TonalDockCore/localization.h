#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tonaldock {

// Every user-visible text of the core library goes through here. The German text is the
// lookup key and also what is returned when no translation table is installed.
std::string localized(const char* german);

// The singular or plural form of a text about `count` things, as the string table's language
// asks for; without a table German's rule: the singular for exactly one, else the plural
// ("1 Datei", "0 Dateien", "2 Dateien"). Fill the numbers in with fillIn().
std::string localizedPlural(const char* singular, const char* plural, unsigned long count);

// Fills "%1", "%2", … of a localised template with the values, so that a translation may
// reorder them.
std::string fillIn(std::string_view templ, std::initializer_list<std::string_view> values);

}  // namespace tonaldock
