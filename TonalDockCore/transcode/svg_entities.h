#pragma once

#include <cstddef>
#include <string_view>

namespace tonaldock::media {

// An SVG is XML, and its document type may declare entities that the parser writes out at
// every reference: a 200 kB file can stand for gigabytes of text that way. Whether all
// references of `svg` together write out at most `budget` characters. Declarations this
// reading cannot follow (parameter entities used to declare further ones) count as over it,
// as does a reference loop.
bool entitiesWithinBudget(std::string_view svg, std::size_t budget);

}  // namespace tonaldock::media
