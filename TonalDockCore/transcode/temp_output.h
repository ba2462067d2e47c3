#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "TonalDockCore/temporary_files.h"

namespace tonaldock::media {

// The file a render writes into: beside the destination, named after it with ".sb-" and a
// random suffix (the name shortened where needed, so it stays within the 255 bytes a file
// name may have whenever the destination's own name does). It reaches the destination only
// once complete; anything else removes it, so a failed or cancelled render leaves the
// destination as it was.
//
// The writer holds a lock on its file for as long as it lives. Other processes writing to the
// same folder therefore tell a file in use from one left by a process that was killed.
class TemporaryOutput {
 public:
  // Creates the empty file. `replaceExisting`: whether commit() may replace a file at the
  // destination. Throws RenderError::cannotCreateWriter (the destination's folder must exist;
  // none is created).
  TemporaryOutput(std::filesystem::path destination, bool replaceExisting);
  ~TemporaryOutput();  // removes the file unless committed, and stale leftovers
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Moves the file to the destination. Without `replaceExisting` a file that is there by now
  // stays and RenderError::cannotCreateWriterOverExisting is thrown. Throws
  // RenderError::writerFailed when the move fails otherwise.
  void commit();

  // Removes the temporary files of `destination` that no running writer holds: what killed
  // processes left. Files of writers still at work, and names not of this form, stay.
  // Errors are ignored.
  static void removeLeftovers(const std::filesystem::path& destination);
  static void removeLeftovers(std::span<const std::filesystem::path> destinations);

  // The name every temporary file of `destinationName` starts with.
  static std::string namePrefix(const std::string& destinationName);

 private:
  std::filesystem::path destination_;
  std::filesystem::path path_;
  bool replaceExisting_;
  bool committed_ = false;
  int lock_ = -1;  // the open file, locked
  std::optional<TemporaryFileRegistration> registration_;
};

}  // namespace tonaldock::media
