#include "TonalDockCore/batch/media_file.h"

#include <functional>
#include <utility>

#include "TonalDockCore/localization.h"

namespace tonaldock {

std::string_view rawValue(ProxyRule rule) {
  switch (rule) {
    case ProxyRule::proxyFolder:
      return "proxyFolder";
    case ProxyRule::resolution:
      return "resolution";
    case ProxyRule::filename:
      return "filename";
    case ProxyRule::cameraProxy:
      return "cameraProxy";
  }
  return {};
}

std::optional<ProxyRule> proxyRuleFromRawValue(std::string_view raw) {
  for (ProxyRule rule : {ProxyRule::proxyFolder, ProxyRule::resolution, ProxyRule::filename,
                         ProxyRule::cameraProxy}) {
    if (rawValue(rule) == raw) return rule;
  }
  return std::nullopt;
}

std::string label(ProxyRule rule) {
  switch (rule) {
    case ProxyRule::proxyFolder:
      return localized("Proxy-Ordner");
    case ProxyRule::resolution:
      return localized("Auflösung");
    case ProxyRule::filename:
      return localized("Dateiname");
    case ProxyRule::cameraProxy:
      return localized("Kamera-Proxy");
  }
  return {};
}

MediaFile::MediaFile(std::filesystem::path url, int width, int height,
                     std::optional<int> bitDepth, double duration, bool isProxyCandidate,
                     std::optional<ProxyRule> matchedRule, std::optional<std::string> unavailable,
                     std::optional<std::filesystem::path> original)
    : id(Uuid::random()),
      url(std::move(url)),
      width(width),
      height(height),
      bitDepth(bitDepth),
      duration(duration),
      isProxyCandidate(isProxyCandidate),
      matchedRule(matchedRule),
      unavailable(std::move(unavailable)),
      original(std::move(original)) {}

std::string MediaFile::basename() const { return (original ? *original : url).stem().native(); }

std::string MediaFile::orientationLabel() const {
  return isPortrait() ? localized("hochkant") : localized("quer");
}

std::string MediaFile::resolutionLabel() const {
  return std::to_string(width) + "\u00D7" + std::to_string(height);
}

}  // namespace tonaldock

size_t std::hash<tonaldock::MediaFile>::operator()(const tonaldock::MediaFile& f) const noexcept {
  size_t h = 0;
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  for (auto byte : f.id.bytes()) mix(byte);
  mix(std::hash<std::string>()(f.url.native()));
  mix(std::hash<int>()(f.width));
  mix(std::hash<int>()(f.height));
  mix(f.bitDepth ? std::hash<int>()(*f.bitDepth) : 0x51);
  mix(std::hash<double>()(f.duration));
  mix(f.isProxyCandidate);
  mix(f.matchedRule ? static_cast<size_t>(*f.matchedRule) + 1 : 0);
  mix(f.unavailable ? std::hash<std::string>()(*f.unavailable) : 0x77);
  mix(f.original ? std::hash<std::string>()(f.original->native()) : 0x3b);
  return h;
}
