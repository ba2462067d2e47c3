#include "TonalDockCore/batch/naming_rule.h"

#include <ctime>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "TonalDockCore/local_date.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/text_case.h"

namespace tonaldock {
namespace {

// Characters that file systems or the file manager refuse or treat specially in a name.
constexpr std::string_view kUnsafeCharacters = "/\\:*?\"<>|";

void replaceAll(std::string& text, std::string_view token, std::string_view replacement) {
  std::size_t position = 0;
  while ((position = text.find(token, position)) != std::string::npos) {
    text.replace(position, token.size(), replacement);
    // Skip the inserted text: it is searched by the later tokens, not by this one again.
    position += replacement.size();
  }
}

// Space separators and the tab; line breaks are deliberately not whitespace here.
bool isTrimmedWhitespace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::string sanitize(std::string text) {
  for (char& c : text) {
    if (kUnsafeCharacters.find(c) != std::string_view::npos) c = '-';
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !isTrimmedWhitespace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !isTrimmedWhitespace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// Standardised without touching the file system: "." and ".." are removed lexically and
// symbolic links are left alone. Empty components (from a trailing slash) are dropped.
std::vector<std::string> standardizedComponents(const std::filesystem::path& path) {
  std::vector<std::string> components;
  for (const auto& component : path.lexically_normal()) {
    if (!component.empty()) components.push_back(component.string());
  }
  return components;
}

std::string lastComponent(const std::filesystem::path& path) {
  const auto components = standardizedComponents(path);
  return components.empty() ? std::string() : components.back();
}

bool itemExists(const std::filesystem::path& path) {
  std::error_code error;
  // A link counts as an item even when it dangles: writing there would follow it.
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::exists(status);
}

std::string reservationKey(const std::filesystem::path& folder, const std::string& candidate) {
  std::string folderText = folder.string();
  while (folderText.size() > 1 && folderText.back() == '/') folderText.pop_back();
  return caseFolded(folderText) + "/" + caseFolded(candidate);
}

constexpr const char* kPatternKey = "pattern";
constexpr const char* kFileExtensionKey = "fileExtension";
constexpr const char* kMirrorSourceStructureKey = "mirrorSourceStructure";
constexpr const char* kFoldersToSkipKey = "foldersToSkip";

std::optional<std::string> readText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Usable only as an array of texts throughout; one stray element spoils the whole field.
std::optional<std::set<std::string>> readTextSet(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::set<std::string> result;
  for (const auto& element : *it) {
    if (!element.is_string()) return std::nullopt;
    result.insert(element.get<std::string>());
  }
  return result;
}

}  // namespace

nlohmann::json encodeNamingRule(const NamingRule& rule) {
  nlohmann::json json = nlohmann::json::object();
  json[kPatternKey] = rule.pattern;
  json[kFileExtensionKey] = rule.fileExtension;
  json[kMirrorSourceStructureKey] = rule.mirrorSourceStructure;
  json[kFoldersToSkipKey] = rule.foldersToSkip;
  return json;
}

NamingRule decodeNamingRule(const nlohmann::json& json) {
  if (!json.is_object()) {
    throw std::invalid_argument("naming rule is not a keyed object");
  }
  NamingRule rule;
  if (auto pattern = readText(json, kPatternKey)) rule.pattern = std::move(*pattern);
  if (auto extension = readText(json, kFileExtensionKey)) {
    rule.fileExtension = std::move(*extension);
  }
  if (const auto it = json.find(kMirrorSourceStructureKey); it != json.end() && it->is_boolean()) {
    rule.mirrorSourceStructure = it->get<bool>();
  }
  if (auto folders = readTextSet(json, kFoldersToSkipKey)) {
    rule.foldersToSkip = std::move(*folders);
  }
  return rule;
}

const std::vector<NamingToken>& NamingRule::availableTokens() {
  static const std::vector<NamingToken> tokens = {
      {"{name}", localized("Basisname ohne Endung")},
      {"{lut}", localized("LUT-Name ohne Endung")},
      {"{date}", localized("Renderdatum, JJJJ-MM-TT")},
      {"{parent}", localized("Name des übergeordneten Ordners")},
  };
  return tokens;
}

std::string NamingRule::filename(const std::filesystem::path& source,
                                 const std::optional<std::string>& lutName,
                                 std::chrono::system_clock::time_point date) const {
  std::string name = pattern;
  replaceAll(name, "{name}", source.filename().stem().string());
  replaceAll(name, "{lut}", lutName ? *lutName : std::string("nolut"));
  replaceAll(name, "{date}", localDate(date));
  replaceAll(name, "{parent}", lastComponent(source.parent_path()));
  return sanitize(std::move(name));
}

std::filesystem::path NamingRule::targetFolder(
    const std::filesystem::path& source, const std::filesystem::path& destinationRoot,
    const std::optional<std::filesystem::path>& sourceRoot) const {
  if (!mirrorSourceStructure || !sourceRoot) return destinationRoot;
  const auto root = standardizedComponents(*sourceRoot);
  const auto folder = standardizedComponents(source.parent_path());
  if (root.size() >= folder.size() ||
      !std::equal(root.begin(), root.end(), folder.begin())) {
    return destinationRoot;
  }
  std::filesystem::path result = destinationRoot;
  for (auto it = folder.begin() + static_cast<std::ptrdiff_t>(root.size()); it != folder.end();
       ++it) {
    if (foldersToSkip.contains(lowercased(*it))) continue;
    const std::string component = sanitize(*it);
    if (!component.empty()) result /= component;
  }
  return result;
}

std::filesystem::path NamingRule::destination(
    const std::filesystem::path& source, const std::filesystem::path& destinationRoot,
    const std::optional<std::string>& lutName,
    const std::optional<std::filesystem::path>& sourceRoot, ExistingOutputPolicy policy,
    std::set<std::string>& reserved) const {
  const std::filesystem::path folder = targetFolder(source, destinationRoot, sourceRoot);
  const std::string base = filename(source, lutName, std::chrono::system_clock::now());
  const auto fileIn = [&](const std::string& candidate) {
    return folder / (candidate + "." + fileExtension);
  };

  std::string candidate = base;
  // Numbers always go onto the unnumbered base: A_preview_2, A_preview_3, never A_preview_2_3.
  for (long long n = 2;; ++n) {
    const bool taken = reserved.contains(reservationKey(folder, candidate)) ||
                       (policy == ExistingOutputPolicy::number && itemExists(fileIn(candidate)));
    if (!taken) break;
    candidate = base + "_" + std::to_string(n);
  }
  reserved.insert(reservationKey(folder, candidate));
  return fileIn(candidate);
}

}  // namespace tonaldock
