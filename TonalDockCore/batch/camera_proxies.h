#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonaldock {

// How one kind of camera names the small proxy it records beside an original. Cameras write
// upper-case names, but copies are often lower-cased, so names and folders are compared
// without regard to letter case.
struct CameraProxyConvention {
  std::string camera;  // who records it, for tests and documentation
  // Lower-case name of the folder that holds the proxy; empty: any folder.
  std::string proxyFolder;
  // ECMAScript pattern the whole file name of the proxy matches; its groups feed
  // `originalNames`.
  std::string proxyName;
  // Lower-case name of a sibling of the proxy's folder that holds the original; empty: the
  // proxy's own folder.
  std::string originalFolder;
  // The original's file name as a pattern of the groups ("GX$1.MP4"), tried in this order.
  std::vector<std::string> originalNames;
};

// The table every camera-proxy decision reads; adding a camera is adding a row.
std::span<const CameraProxyConvention> cameraProxyConventions();

// Whether `file` is named like a camera proxy: a row of the table matches its name and folder,
// or its extension is one only cameras' proxies have (".lrv", ".lrf").
bool isCameraProxyName(const std::filesystem::path& file);

// The original a camera proxy stands for: the first existing file that the first matching row
// names. Absent when `proxy` is no camera proxy or its original is not there.
std::optional<std::filesystem::path> cameraOriginal(const std::filesystem::path& proxy);

}  // namespace tonaldock
