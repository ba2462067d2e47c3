#include "TonalDockCore/temporary_files.h"

#include <unistd.h>

#include <mutex>
#include <set>

namespace tonaldock {

namespace {

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::multiset<std::filesystem::path>& registry() {
  // Never destroyed: a detached thread may still release its file while the process ends.
  static auto* paths = new std::multiset<std::filesystem::path>;
  return *paths;
}

}  // namespace

TemporaryFileRegistration::TemporaryFileRegistration(std::filesystem::path path)
    : path_(std::move(path)) {
  std::lock_guard lock(registryMutex());
  registry().insert(path_);
}

TemporaryFileRegistration::~TemporaryFileRegistration() { release(); }

void TemporaryFileRegistration::release() {
  std::lock_guard lock(registryMutex());
  if (!registered_) return;
  registered_ = false;
  if (auto it = registry().find(path_); it != registry().end()) registry().erase(it);
}

void removeRegisteredTemporaryFiles() {
  std::lock_guard lock(registryMutex());
  // unlink(2), not std::filesystem: no allocation, and a file renamed into place a moment ago
  // is simply not found any more.
  for (const auto& path : registry()) ::unlink(path.c_str());
}

}  // namespace tonaldock
