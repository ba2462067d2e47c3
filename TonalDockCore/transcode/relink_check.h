#pragma once

#include <exception>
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

// One of the two files cannot be opened as a clip. The German message names it and says why.
class RelinkError : public std::exception {
 public:
  RelinkError(std::filesystem::path file, bool isProxy, std::string reason);
  const std::filesystem::path& file() const { return file_; }
  bool isProxy() const { return isProxy_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::filesystem::path file_;
  bool isProxy_;
  std::string message_;
};

// What an editor compares before it attaches `proxy` to `source`: base name, start timecode
// (drop-frame included), frame rate, frame count, number of sound tracks and the channels of
// each. Throws RelinkError when either file cannot be opened as a clip.
std::vector<RelinkItem> checkRelink(const std::filesystem::path& source,
                                    const std::filesystem::path& proxy);

// Whether every item matches.
bool relinks(const std::vector<RelinkItem>& items);

}  // namespace tonaldock
