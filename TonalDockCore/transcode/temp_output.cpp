#include "TonalDockCore/transcode/temp_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

extern "C" {
#include <libavutil/error.h>
}

#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock::media {

namespace {

constexpr const char* kMarker = ".sb-";

std::string randomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix.push_back(kAlphabet[pick(device)]);
  return suffix;
}

}  // namespace

TemporaryOutput::TemporaryOutput(std::filesystem::path destination)
    : destination_(std::move(destination)) {
  for (int attempt = 0;; ++attempt) {
    path_ = destination_;
    path_ += std::string(kMarker) + randomSuffix();
    // Exclusive creation: never write into somebody else's file.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      registration_.emplace(path_);
      return;
    }
    if (errno != EEXIST || attempt >= 8) {
      const int error = errno;
      path_.clear();
      throw RenderError::cannotCreateWriter(AVERROR(error));
    }
  }
}

TemporaryOutput::~TemporaryOutput() {
  if (!committed_ && !path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  registration_.reset();
  removeLeftovers(destination_);
}

void TemporaryOutput::commit() {
  if (::rename(path_.c_str(), destination_.c_str()) != 0) {
    throw RenderError::writerFailed(AVERROR(errno));
  }
  committed_ = true;
  registration_.reset();
}

void TemporaryOutput::removeLeftovers(const std::filesystem::path& destination) {
  const std::string prefix = destination.filename().string() + kMarker;
  std::filesystem::path folder = destination.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error), end;
  while (!error && it != end) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
    it.increment(error);
  }
}

}  // namespace tonaldock::media
