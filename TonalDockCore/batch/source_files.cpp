#include "TonalDockCore/batch/source_files.h"

#include <sys/stat.h>

#include <system_error>

namespace tonaldock {

SourceFiles SourceFiles::of(const std::filesystem::path& source, const ScannerSettings& settings) {
  SourceFiles files;
  std::error_code error;
  if (std::filesystem::is_directory(source, error)) {
    for (const auto& file : MediaScanner::videoFiles(source, settings)) files.add(file);
  } else {
    files.add(source);
  }
  return files;
}

void SourceFiles::add(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) files_.emplace(info.st_dev, info.st_ino);
}

bool SourceFiles::contains(const std::filesystem::path& file) const {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && files_.contains({info.st_dev, info.st_ino});
}

const RenderJob* SourceFiles::firstReplacing(const std::vector<RenderJob>& jobs) const {
  for (const auto& job : jobs) {
    if (contains(job.destination)) return &job;
  }
  return nullptr;
}

}  // namespace tonaldock
