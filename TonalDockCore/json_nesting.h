#pragma once

#include <string_view>

namespace tonaldock {

// How deep the JSON files we read (plans, shard results, presets) may nest arrays and
// objects. Ours nest five levels at most; the limit keeps a hostile file from exhausting the
// stack of every recursive walk over the parsed value.
inline constexpr int kJsonNestingLimit = 64;

// False when arrays and objects in `text` nest deeper than `limit`. Text that is not JSON at
// all counts as within: the caller's own parse reports that.
bool jsonNestingWithin(std::string_view text, int limit = kJsonNestingLimit);

}  // namespace tonaldock
