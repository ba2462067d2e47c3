#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "TonalDockCore/temporary_files.h"
#include "TonalDockCore/transcode/held_root.h"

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
  // none is created). Under a held `root` the destination's folder is opened from it without
  // following links, and the file is made, renamed and removed in that folder alone: a folder
  // swapped for a link meanwhile gives RenderError::cannotCreateWriterOutsideRoot.
  TemporaryOutput(std::filesystem::path destination, bool replaceExisting,
                  std::shared_ptr<const HeldRoot> root = nullptr);
  ~TemporaryOutput();  // removes the file unless committed, and stale leftovers
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Where the file is written: its name, or under a held root the open file itself
  // (/proc/self/fd/…), so that nothing resolves the folders again.
  const std::filesystem::path& path() const { return writePath_; }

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
  std::filesystem::path writePath_;
  int folder_ = -100;  // AT_FDCWD, or the destination's folder opened below a held root
  // The names the *at() calls use: relative to folder_, or whole paths with AT_FDCWD.
  std::filesystem::path tempName_;
  std::filesystem::path destinationName_;
  bool replaceExisting_;
  bool committed_ = false;
  int lock_ = -1;  // the open file, locked
  std::optional<TemporaryFileRegistration> registration_;
};

}  // namespace tonaldock::media
