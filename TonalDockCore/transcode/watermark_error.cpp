#include "TonalDockCore/transcode/watermark_error.h"

#include "TonalDockCore/localization.h"

namespace tonaldock {

WatermarkError::WatermarkError(Kind kind, std::filesystem::path path, std::string reason)
    : kind_(kind), path_(std::move(path)), reason_(std::move(reason)) {
  switch (kind_) {
    case Kind::unreadable:
      message_ = fillIn(localized("Das Wasserzeichen „%1“ lässt sich nicht lesen: %2"),
                        {path_.string(), reason_});
      break;
    case Kind::notAnImage:
      message_ = fillIn(localized("„%1“ ist kein PNG- oder SVG-Bild und taugt nicht als "
                                  "Wasserzeichen."),
                        {path_.string()});
      break;
    case Kind::noImage:
      message_ = localized("Für das Wasserzeichen ist kein Bild gewählt.");
      break;
  }
}

WatermarkError WatermarkError::unreadable(std::filesystem::path path, std::string reason) {
  return WatermarkError(Kind::unreadable, std::move(path), std::move(reason));
}

WatermarkError WatermarkError::notAnImage(std::filesystem::path path) {
  return WatermarkError(Kind::notAnImage, std::move(path), {});
}

WatermarkError WatermarkError::noImage() { return WatermarkError(Kind::noImage, {}, {}); }

}  // namespace tonaldock
