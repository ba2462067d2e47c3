#pragma once

#include <filesystem>

namespace tonaldock {

// The unfinished files this process is writing (renders and pictures before they are moved
// into place). A process that has to end at once — a second Ctrl-C while the first
// cancellation still waits on a hung read — removes them first, so nothing half-written
// stays behind even then.
//
// Holds the path from construction until destruction or `release()`; thread-safe.
class TemporaryFileRegistration {
 public:
  explicit TemporaryFileRegistration(std::filesystem::path path);
  ~TemporaryFileRegistration();
  TemporaryFileRegistration(const TemporaryFileRegistration&) = delete;
  TemporaryFileRegistration& operator=(const TemporaryFileRegistration&) = delete;

  // The file was moved into place or removed by its owner.
  void release();

 private:
  std::filesystem::path path_;
  bool registered_ = true;
};

// Removes every registered file. Safe to call from any thread while others keep writing;
// errors are ignored. Not for a signal handler (it takes a lock).
void removeRegisteredTemporaryFiles();

}  // namespace tonaldock
