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
    case Kind::tooLarge:
      message_ = fillIn(localized("„%1“ ist mit %2 Bildpunkten zu groß für ein Wasserzeichen "
                                  "(höchstens 64 Millionen Bildpunkte)."),
                        {path_.string(), reason_});
      break;
    case Kind::tooComplex:
      message_ = fillIn(localized("„%1“ taugt nicht als Wasserzeichen: %2"),
                        {path_.string(), reason_});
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

WatermarkError WatermarkError::tooLarge(std::filesystem::path path, long long width,
                                        long long height) {
  return WatermarkError(Kind::tooLarge, std::move(path),
                        std::to_string(width) + " × " + std::to_string(height));
}

WatermarkError WatermarkError::tooComplex(std::filesystem::path path, std::string reason) {
  return WatermarkError(Kind::tooComplex, std::move(path), std::move(reason));
}

}  // namespace tonaldock
