#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "TonalDockCore/batch/uuid.h"

namespace tonaldock {

// Why a clip counts as a proxy.
enum class ProxyRule {
  proxyFolder,  // a folder on its path is named like a proxy folder
  resolution,   // its short edge is small enough
  filename,     // its file name carries a proxy marker
  cameraProxy,  // named as a camera names the proxy it records beside an original
};

// "proxyFolder", "resolution", "filename", "cameraProxy".
std::string_view rawValue(ProxyRule rule);
std::optional<ProxyRule> proxyRuleFromRawValue(std::string_view raw);
// German: "Proxy-Ordner", "Auflösung", "Dateiname", "Kamera-Proxy".
std::string label(ProxyRule rule);

// One clip found by the media scanner. Every record gets a fresh identity, so two scans of
// the same file give unequal records.
struct MediaFile {
  Uuid id;
  std::filesystem::path url;
  int width = 0;   // displayed (rotated) size; 0 when unavailable
  int height = 0;
  std::optional<int> bitDepth;  // bits per colour component, when it can be told
  double duration = 0;          // seconds
  bool isProxyCandidate = false;
  std::optional<ProxyRule> matchedRule;
  std::optional<std::string> unavailable;  // German reason; absent for usable clips
  // The original a camera proxy stands for, when it is there: the proxy goes by its name.
  std::optional<std::filesystem::path> original;
  // Written by tonal.dock (a preview or proxy of an earlier run): no clip of a source folder.
  bool isOwnOutput = false;

  MediaFile(std::filesystem::path url, int width, int height, std::optional<int> bitDepth,
            double duration, bool isProxyCandidate, std::optional<ProxyRule> matchedRule,
            std::optional<std::string> unavailable,
            std::optional<std::filesystem::path> original = std::nullopt);

  // The file name without its last extension; a camera proxy's is its original's.
  std::string basename() const;
  bool isUsable() const { return !unavailable; }
  bool isPortrait() const { return width < height; }
  // "hochkant" or "quer".
  std::string orientationLabel() const;
  int shortEdge() const { return width < height ? width : height; }
  // e.g. "1920×1080".
  std::string resolutionLabel() const;
  // 8-bit material or material whose depth is unknown bands; noise helps.
  bool suggestsDither() const { return !bitDepth || *bitDepth <= 8; }

  bool operator==(const MediaFile&) const = default;
};

}  // namespace tonaldock

template <>
struct std::hash<tonaldock::MediaFile> {
  size_t operator()(const tonaldock::MediaFile& file) const noexcept;
};
