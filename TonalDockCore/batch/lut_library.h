#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TonalDockCore/image/cube_lut.h"

namespace tonaldock {

// One ".cube" file found in a registered LUT folder.
struct LUTEntry {
  std::filesystem::path url;
  // The folder directly holding the file; empty when that folder has the name of the
  // registered folder the file was found under.
  std::string group;
  // What the file's header says it holds, as CubeLUT::kind() names it ("65³", "1D 4096",
  // "1D 4096 + 33³"); empty when the header cannot be read. Only the header is looked at, so
  // a file named here may still be refused when it is loaded.
  std::string kind;

  // The file name without its extension, case as on disk.
  std::string name() const;
  const std::filesystem::path& id() const { return url; }

  bool operator==(const LUTEntry&) const = default;
};

// A titled list of LUTs as the picker shows it.
struct LUTSection {
  std::string title;
  std::vector<LUTEntry> entries;

  const std::string& id() const { return title; }

  bool operator==(const LUTSection&) const = default;
};

// Finds the LUTs of the user's folders, arranges them for the picker and keeps the parsed
// tables, so that a file is read once. Safe to share between threads.
class LUTLibrary {
 public:
  // The system-wide LUT folder of DaVinci Resolve on Linux.
  static constexpr std::string_view resolveLUTPath = "/opt/resolve/LUT";

  LUTLibrary() = default;
  LUTLibrary(const LUTLibrary&) = delete;
  LUTLibrary& operator=(const LUTLibrary&) = delete;

  // Every ".cube" under the folders (recursively, hidden names skipped), sorted by group and
  // then by lower-cased name, each with the kind its header names (CubeLUTHeader::peek: a
  // few KB of each file, never the tables). Folders that cannot be read contribute nothing,
  // files whose header cannot be read no kind; never fails. A stop request ends the walk at
  // the next folder, and the headers at the next file, with what was found so far.
  static std::vector<LUTEntry> index(const std::vector<std::filesystem::path>& folders,
                                     std::stop_token stop = {});

  // "Favoriten", then "Zuletzt benutzt" (at most `recentLimit`, most recent first), then one
  // section per folder in Dateimanager order, then "Weitere" for the LUTs directly in a
  // registered folder. Empty sections are left out.
  static std::vector<LUTSection> sections(const std::vector<LUTEntry>& entries,
                                          const std::set<std::filesystem::path>& favourites,
                                          const std::vector<std::filesystem::path>& recent,
                                          int recentLimit);

  // The parsed table, read and parsed only on the first request for `url`. Throws
  // CubeLUTError; failures are not remembered, so the next request reads the file again.
  CubeLUT lut(const std::filesystem::path& url);
  void clearCache();

 private:
  std::mutex lock_;  // guards cache_ only; never held while reading or parsing
  std::map<std::filesystem::path, std::shared_ptr<const CubeLUT>> cache_;
};

}  // namespace tonaldock

template <>
struct std::hash<tonaldock::LUTEntry> {
  size_t operator()(const tonaldock::LUTEntry& entry) const noexcept;
};
