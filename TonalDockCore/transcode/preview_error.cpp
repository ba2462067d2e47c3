#include "TonalDockCore/transcode/preview_error.h"

#include <charconv>
#include <cmath>

#include "TonalDockCore/localization.h"

namespace tonaldock {

namespace {

// "%.2f" with a point whatever the process locale says (printf would follow LC_NUMERIC).
std::string twoDecimals(double value) {
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, result.ptr);
}

}  // namespace

PreviewError PreviewError::noVideoTrack(std::filesystem::path url) {
  PreviewError e(Kind::noVideoTrack);
  e.url_ = std::move(url);
  e.buildMessage();
  return e;
}

PreviewError PreviewError::unreadable(std::filesystem::path url, std::string reason) {
  PreviewError e(Kind::unreadable);
  e.url_ = std::move(url);
  e.reason_ = std::move(reason);
  e.buildMessage();
  return e;
}

PreviewError PreviewError::frameUnavailable(std::filesystem::path url, double requestedSeconds) {
  PreviewError e(Kind::frameUnavailable);
  e.url_ = std::move(url);
  e.requestedSeconds_ = requestedSeconds;
  e.buildMessage();
  return e;
}

PreviewError PreviewError::renderFailed() {
  PreviewError e(Kind::renderFailed);
  e.buildMessage();
  return e;
}

void PreviewError::buildMessage() {
  const std::string name = url_.filename().string();
  switch (kind_) {
    case Kind::noVideoTrack:
      message_ = name + localized(" enthält keine Videospur.");
      break;
    case Kind::unreadable:
      message_ = name + localized(" konnte nicht gelesen werden: ") + reason_;
      break;
    case Kind::frameUnavailable:
      message_ = localized("Frame bei ") + twoDecimals(requestedSeconds_) + localized(" s aus ") +
                 name + localized(" konnte nicht gelesen werden.");
      break;
    case Kind::renderFailed:
      message_ = localized("Die Vorschau konnte nicht berechnet werden.");
      break;
  }
}

bool PreviewError::operator==(const PreviewError& other) const {
  return kind_ == other.kind_ && url_ == other.url_ && reason_ == other.reason_ &&
         (requestedSeconds_ == other.requestedSeconds_ ||
          (std::isnan(requestedSeconds_) && std::isnan(other.requestedSeconds_)));
}

}  // namespace tonaldock
