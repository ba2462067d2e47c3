#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace tonaldock {

// Why a frame preview or a clip's duration could not be had. One type for the whole preview
// renderer: the case, its payload and the German message built in one place (message()).
class PreviewError : public std::exception {
 public:
  enum class Kind {
    noVideoTrack,      // payload: url
    unreadable,        // payload: url, reason
    frameUnavailable,  // payload: url, requestedSeconds
    renderFailed,      // no payload
  };

  static PreviewError noVideoTrack(std::filesystem::path url);
  static PreviewError unreadable(std::filesystem::path url, std::string reason);
  // `requestedSeconds` is the time the caller asked for, before any clamping.
  static PreviewError frameUnavailable(std::filesystem::path url, double requestedSeconds);
  static PreviewError renderFailed();

  Kind kind() const { return kind_; }
  const std::filesystem::path& url() const { return url_; }
  const std::string& reason() const { return reason_; }
  double requestedSeconds() const { return requestedSeconds_; }

  // The German message the user sees.
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  bool operator==(const PreviewError& other) const;

 private:
  explicit PreviewError(Kind kind) : kind_(kind) {}
  void buildMessage();

  Kind kind_;
  std::filesystem::path url_;
  std::string reason_;
  double requestedSeconds_ = 0;
  std::string message_;
};

}  // namespace tonaldock
