#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TonalDockCore/batch/media_file.h"

namespace tonaldock {

struct ScannerSettings {
  bool recursive = true;
  // Keep only proxy candidates, and of several files with one base name only the best.
  bool proxiesOnly = true;
  int maxProxyHeight = 1080;  // largest short edge that counts as proxy resolution
  // Compared with lower-cased folder names, hence stored in lower case.
  std::set<std::string> proxyFolderNames = {"proxy", "proxies", "optimized media"};
  // Looked for, in this order, in the lower-cased file name.
  std::vector<std::string> filenameMarkers = {"_proxy", "_prx"};
  // Folders below the source that are not searched (the destination, when it lies inside the
  // source, so that a second run does not take its own outputs for clips).
  std::vector<std::filesystem::path> leftOutFolders;

  bool operator==(const ScannerSettings&) const = default;
};

// A scan's clips, and how many readable clips "proxies only" left out of them (originals, and
// larger copies of a proxy with the same base name), so that a list can say they are there.
// Files tonal.dock wrote are no clips: left out with or without "proxies only", and counted
// apart.
struct ScanResult {
  std::vector<MediaFile> files;
  std::size_t hiddenByProxyRule = 0;
  std::size_t ownOutputs = 0;
};

// Turns a source folder into the clips the user can render.
class MediaScanner {
 public:
  // The clips under `folder` sorted by path. Never fails: unreadable clips are records with a
  // reason, a folder that cannot be read gives an empty list, files tonal.dock wrote are left
  // out. Several clips are probed at once; the result does not depend on it.
  static std::vector<MediaFile> scan(const std::filesystem::path& folder,
                                     const ScannerSettings& settings = {});
  // The same, with the count of readable clips the proxy rule left out.
  static ScanResult scanCounted(const std::filesystem::path& folder,
                                const ScannerSettings& settings = {});

  // Every file under `folder` the scan looks at, listed or not: the names of video files, in
  // the order they are probed.
  static std::vector<std::filesystem::path> videoFiles(const std::filesystem::path& folder,
                                                       const ScannerSettings& settings = {});

  // One clip: displayed size, bit depth, duration and proxy rule, or why it cannot be used,
  // and whether tonal.dock wrote it (a clip named on its own is rendered all the same).
  static MediaFile probe(const std::filesystem::path& url, const ScannerSettings& settings = {});

  // The first rule that matches: a camera's proxy name, then proxy folder on the path, then
  // resolution, then file name.
  static std::optional<ProxyRule> proxyRule(const std::filesystem::path& url, int width,
                                            int height, const ScannerSettings& settings);

  // Bit depth from a stored decoder configuration record: "hvc1" with its hvcC, "avc1" with its
  // avcC. Anything else tells nothing.
  static std::optional<int> bitDepth(std::string_view mediaSubType,
                                     std::span<const std::uint8_t> decoderConfiguration);

  // "mov", "mp4", "m4v", "mts", "m2ts", "avi", "mxf", and the cameras' proxies "lrv", "lrf":
  // compared with the lower-cased extension.
  static const std::set<std::string>& videoExtensions();
};

}  // namespace tonaldock
