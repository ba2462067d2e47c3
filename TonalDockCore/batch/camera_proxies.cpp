#include "TonalDockCore/batch/camera_proxies.h"

#include <regex>
#include <system_error>

#include "TonalDockCore/text_case.h"

namespace tonaldock {

namespace fs = std::filesystem;

namespace {

// Each row as the camera makers' manuals describe their cards. "{1}", "{2}" in an original's
// name stand for the groups of the proxy's name.
const std::vector<CameraProxyConvention>& table() {
  static const std::vector<CameraProxyConvention> rows = {
      // HERO6 and later: GX (HEVC) or GH (H.264) + chapter + clip number; the proxy is GL.
      {"GoPro", "", R"(GL(\d{6})\.LRV)", "", {"GX{1}.MP4", "GH{1}.MP4"}},
      // Older bodies: GOPRnnnn for a clip's first chapter, GPccnnnn for the later ones.
      {"GoPro (ältere Modelle)", "", R"((GOPR\d{4}|GP\d{6})\.LRV)", "", {"{1}.MP4"}},
      // Drones and gimbals: the proxy shares the clip's name.
      {"DJI", "", R"((.+)\.LRF)", "", {"{1}.MP4", "{1}.MOV"}},
      // XAVC cards: PRIVATE/M4ROOT/SUB/C0001S03.MP4 for CLIP/C0001.MP4, XDROOT/Sub for
      // Clip/*.MXF on professional bodies.
      {"Sony", "sub", R"((.+)S03\.MP4)", "clip", {"{1}.MP4", "{1}.MXF"}},
      // Single-lens clips: LRV_date_time_01_nnn for VID_date_time_00_nnn (the lens digit
      // before the 1: 0 inner, 1 outer); the proxy is .lrv on newer bodies, .mp4 on older.
      {"Insta360", "", R"(LRV_(\d{8}_\d{6}_\d)1_(\d{3})\.(LRV|MP4))", "",
       {"VID_{1}0_{2}.MP4", "VID_{1}1_{2}.MP4"}},
      {"Insta360 (PRO)", "", R"(PRO_LRV_(\d{8}_\d{6}_\d)1_(\d{3})\.(LRV|MP4))", "",
       {"PRO_VID_{1}0_{2}.MP4", "PRO_VID_{1}1_{2}.MP4"}},
  };
  return rows;
}

const std::vector<std::regex>& patterns() {
  static const std::vector<std::regex> compiled = [] {
    std::vector<std::regex> out;
    for (const auto& row : table()) {
      out.emplace_back(row.proxyName, std::regex::ECMAScript | std::regex::icase);
    }
    return out;
  }();
  return compiled;
}

std::string expanded(const std::string& pattern, const std::smatch& groups) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
      const std::size_t group = static_cast<std::size_t>(pattern[i + 1] - '0');
      if (group < groups.size()) out += groups[group].str();
      i += 2;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// The item of `folder` named `name` in any letter case, of the wanted kind.
std::optional<fs::path> itemIgnoringCase(const fs::path& folder, const std::string& name,
                                         fs::file_type type) {
  std::error_code ec;
  // Cards keep their upper-case names; try that before reading the whole folder.
  for (const std::string& guess : {name, lowercased(name)}) {
    if (fs::status(folder / guess, ec).type() == type) return folder / guess;
  }
  const std::string wanted = lowercased(name);
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (lowercased(it->path().filename().native()) != wanted) continue;
    std::error_code typeError;
    if (it->status(typeError).type() == type) return it->path();
  }
  return std::nullopt;
}

// The row whose name and folder `file` matches, with the groups of its name.
const CameraProxyConvention* matchingRow(const fs::path& file, std::smatch& groups,
                                         const std::string& name) {
  const std::string folder = lowercased(file.parent_path().filename().native());
  for (std::size_t i = 0; i < table().size(); ++i) {
    const auto& row = table()[i];
    if (!row.proxyFolder.empty() && folder != row.proxyFolder) continue;
    if (std::regex_match(name, groups, patterns()[i])) return &row;
  }
  return nullptr;
}

}  // namespace

std::span<const CameraProxyConvention> cameraProxyConventions() { return table(); }

bool isCameraProxyName(const fs::path& file) {
  const std::string extension = lowercased(file.extension().native());
  if (extension == ".lrv" || extension == ".lrf") return true;
  const std::string name = file.filename().native();
  std::smatch groups;
  return matchingRow(file, groups, name) != nullptr;
}

std::optional<fs::path> cameraOriginal(const fs::path& proxy) {
  const std::string name = proxy.filename().native();
  std::smatch groups;
  const CameraProxyConvention* row = matchingRow(proxy, groups, name);
  if (!row) return std::nullopt;
  fs::path folder = proxy.parent_path();
  if (!row->originalFolder.empty()) {
    auto sibling =
        itemIgnoringCase(folder.parent_path(), row->originalFolder, fs::file_type::directory);
    if (!sibling) return std::nullopt;
    folder = *sibling;
  }
  for (const auto& pattern : row->originalNames) {
    const std::string original = expanded(pattern, groups);
    if (lowercased(original) == lowercased(name) && folder == proxy.parent_path()) continue;
    if (auto found = itemIgnoringCase(folder, original, fs::file_type::regular)) return found;
  }
  return std::nullopt;
}

}  // namespace tonaldock
