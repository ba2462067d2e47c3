#pragma once

#include <filesystem>
#include <optional>

#include "TonalDockCore/temporary_files.h"

namespace tonaldock::media {

// The file a render writes into: beside the destination, named after it with ".sb-" and a
// random suffix. It replaces the destination only once complete; anything else removes it, so
// a failed or cancelled render leaves the destination as it was.
class TemporaryOutput {
 public:
  // Creates the empty file. Throws RenderError::cannotCreateWriter (the destination's folder
  // must exist; none is created).
  explicit TemporaryOutput(std::filesystem::path destination);
  ~TemporaryOutput();  // removes the file unless committed, and the ".sb-" leftovers
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Renames the file over the destination. Throws RenderError::writerFailed.
  void commit();

  // Removes every entry beside `destination` whose name is its file name followed by ".sb-".
  // Errors are ignored.
  static void removeLeftovers(const std::filesystem::path& destination);

 private:
  std::filesystem::path destination_;
  std::filesystem::path path_;
  bool committed_ = false;
  std::optional<TemporaryFileRegistration> registration_;
};

}  // namespace tonaldock::media
