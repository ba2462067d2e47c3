#pragma once

#include <filesystem>
#include <vector>

#include <QString>

namespace tonaldock::model {

// The text form of a list of paths kept in one preference: the paths joined by single line
// feeds, nothing before the first or after the last.
QString encodePathList(const std::vector<std::filesystem::path>& paths);

// Splits at line feeds, trims spaces and tabs (not other white space) from each piece and
// drops the pieces that are empty then. Order and duplicates are kept.
std::vector<std::filesystem::path> decodePathList(const QString& text);

// "." and ".." resolved without looking at the disk (links are not followed), no trailing
// separator: the form in which favourites and recent LUTs are compared and stored.
std::filesystem::path standardized(const std::filesystem::path& path);

// Qt text ↔ path, UTF-8 on both sides.
std::filesystem::path toPath(const QString& text);
QString toQString(const std::filesystem::path& path);

}  // namespace tonaldock::model
