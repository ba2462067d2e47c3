#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tonaldock {

// Text for an HTML page written by hand: names come from file systems and cameras, so every
// one of them is data, never markup.

// `text` with &, <, >, " and ' replaced by character references: safe as element content
// and inside a quoted attribute value. Bytes that are not UTF-8 become U+FFFD, so a browser
// never guesses another encoding for the whole page.
std::string htmlEscaped(std::string_view text);

// A relative path as a URL path: every byte outside the unreserved set (letters, digits,
// "-._~") percent-encoded per segment (UTF-8 bytes as they are, so "ü" → "%C3%BC"), segments
// joined by "/". "#", "?", "%" and spaces in names therefore stay part of the name, and a
// segment can never be read as a scheme ("a:b" → "a%3Ab"). The result still needs
// htmlEscaped() only in theory: it holds no character that HTML treats specially.
// `relative` must be relative and free of "." and "..".
std::string percentEncodedPath(const std::filesystem::path& relative);

}  // namespace tonaldock
