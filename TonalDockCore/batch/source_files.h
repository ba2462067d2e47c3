#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "TonalDockCore/batch/media_scanner.h"
#include "TonalDockCore/transcode/render_job.h"

namespace tonaldock {

// The files of a source, known by device and inode, so that another name or a link of one
// does not pass for a new file. An output must never replace one of them: not the clips the
// batch renders, nor those it leaves out, skips as duplicates or cannot read.
class SourceFiles {
 public:
  // Every file the scan of `source` looks at (a clip named on its own: that clip).
  static SourceFiles of(const std::filesystem::path& source, const ScannerSettings& settings);

  // Adds one file; a missing one is ignored.
  void add(const std::filesystem::path& file);
  bool contains(const std::filesystem::path& file) const;

  // The first job whose destination is one of them.
  const RenderJob* firstReplacing(const std::vector<RenderJob>& jobs) const;

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};

}  // namespace tonaldock
