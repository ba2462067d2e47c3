#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace tonaldock {

// Why a watermark image cannot be used. The case, its payload and the German message built in
// one place (message()); the message names the file.
class WatermarkError : public std::exception {
 public:
  enum class Kind {
    unreadable,  // payload: path, reason
    notAnImage,  // payload: path
    noImage,     // an image watermark without a file chosen
    tooLarge,    // payload: path, reason (its size, as the header states it)
    tooComplex,  // payload: path, reason; an SVG that would take too much to draw
  };

  static WatermarkError unreadable(std::filesystem::path path, std::string reason);
  static WatermarkError notAnImage(std::filesystem::path path);
  static WatermarkError noImage();
  static WatermarkError tooLarge(std::filesystem::path path, long long width, long long height);
  static WatermarkError tooComplex(std::filesystem::path path, std::string reason);

  Kind kind() const { return kind_; }
  const std::filesystem::path& path() const { return path_; }
  const std::string& reason() const { return reason_; }

  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const WatermarkError& other) const {
    return kind_ == other.kind_ && path_ == other.path_ && reason_ == other.reason_;
  }

 private:
  WatermarkError(Kind kind, std::filesystem::path path, std::string reason);

  Kind kind_;
  std::filesystem::path path_;
  std::string reason_;
  std::string message_;
};

}  // namespace tonaldock
