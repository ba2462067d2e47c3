#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tonaldock {

// One thing an editor compares before it attaches a proxy to its source clip.
struct RelinkItem {
  std::string what;    // German, e.g. "Start-Timecode"
  std::string source;  // the source's value as text
  std::string proxy;   // the proxy's value as text
  bool matches = false;
};

// What an editor compares before it attaches `proxy` to `source`: base name, start timecode
// (drop-frame included), frame rate, frame count, number of sound tracks and the channels of
// each. Throws RenderError when either file cannot be opened as a clip.
std::vector<RelinkItem> checkRelink(const std::filesystem::path& source,
                                    const std::filesystem::path& proxy);

// Whether every item matches.
bool relinks(const std::vector<RelinkItem>& items);

}  // namespace tonaldock
