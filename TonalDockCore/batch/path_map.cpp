#include "TonalDockCore/batch/path_map.h"

#include <string>

namespace tonaldock {

namespace {

// The number of components of `prefix` when `path` starts with all of them, else nothing.
std::optional<std::size_t> matchingComponents(const std::filesystem::path& prefix,
                                              const std::filesystem::path& path) {
  std::size_t count = 0;
  auto p = path.begin();
  for (const auto& component : prefix) {
    // A trailing separator shows up as an empty last component; it asks for nothing more.
    if (component.empty()) continue;
    if (p == path.end() || *p != component) return std::nullopt;
    ++p;
    ++count;
  }
  return count;
}

}  // namespace

std::optional<std::pair<std::filesystem::path, std::filesystem::path>> PathMap::parseRule(
    std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0 || eq + 1 == text.size()) return std::nullopt;
  return std::pair{std::filesystem::path(std::string(text.substr(0, eq))).lexically_normal(),
                   std::filesystem::path(std::string(text.substr(eq + 1))).lexically_normal()};
}

void PathMap::add(std::filesystem::path from, std::filesystem::path to) {
  rules_.emplace_back(std::move(from), std::move(to));
}

std::filesystem::path PathMap::apply(const std::filesystem::path& path) const {
  const std::pair<std::filesystem::path, std::filesystem::path>* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& rule : rules_) {
    const auto length = matchingComponents(rule.first, path);
    if (length && (!best || *length > bestLength)) {
      best = &rule;
      bestLength = *length;
    }
  }
  if (!best) return path;
  std::filesystem::path result = best->second;
  auto p = path.begin();
  for (std::size_t i = 0; i < bestLength; ++i) ++p;
  for (; p != path.end(); ++p) result /= *p;
  return result;
}

}  // namespace tonaldock
