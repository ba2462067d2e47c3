#include "TonalDockCore/batch/lut_library.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "TonalDockCore/localization.h"
#include "TonalDockCore/text_case.h"

namespace tonaldock {

namespace fs = std::filesystem;

namespace {

// The last path component, also for a folder given with a trailing slash ("/L/Looks/").
std::string lastComponent(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text == "/") return text;
  return fs::path(text).filename().native();
}

bool hasCubeExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return lowercased(name.substr(dot + 1)) == "cube";
}

// Depth first, each folder's items in name order, every item before its contents. Symbolic
// links to folders are listed but not entered, so a link loop cannot trap the walk.
void walk(const fs::path& folder, const std::string& holderName, const std::string& rootName,
          std::vector<LUTEntry>& out, const std::stop_token& stop) {
  if (stop.stop_requested()) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::directory_entry> items;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().native().starts_with('.')) continue;  // hidden
    items.push_back(*it);
  }
  std::sort(items.begin(), items.end(),
            [](const auto& a, const auto& b) { return a.path().native() < b.path().native(); });
  for (const auto& item : items) {
    const std::string name = item.path().filename().native();
    if (hasCubeExtension(name)) {
      out.push_back({item.path(), holderName == rootName ? std::string() : holderName, {}});
    }
    std::error_code typeError;
    if (item.symlink_status(typeError).type() == fs::file_type::directory && !typeError) {
      walk(item.path(), name, rootName, out, stop);
    }
  }
}

// Dateimanager order: case-insensitive, digit runs by value, in the user's language.
class FinderOrder {
 public:
  FinderOrder() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::getDefault();
    // "C"/"POSIX" maps to en_US_POSIX, whose collation is plain ASCII order with upper case
    // first; the root order is what a user of such a system expects.
    if (locale.isBogus() || std::string_view(locale.getVariant()) == "POSIX") {
      locale = icu::Locale::getRoot();
    }
    collator_.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) collator_.reset();
    if (!collator_) return;
    collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator_->setStrength(icu::Collator::SECONDARY);
    if (U_FAILURE(status)) collator_.reset();
  }

  bool operator()(const std::string& a, const std::string& b) const {
    if (collator_) {
      UErrorCode status = U_ZERO_ERROR;
      auto r = collator_->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                      status);
      if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS;
    }
    return a < b;  // names equal to the collator still get one fixed order
  }

 private:
  std::unique_ptr<icu::Collator> collator_;
};

// Stable sort of entries by their lower-cased names in code-point order (UTF-8 byte order).
void sortByLowercasedName(std::vector<LUTEntry>& entries) {
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries) keys.push_back(lowercased(e.name()));
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<LUTEntry> sorted;
  sorted.reserve(entries.size());
  for (size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

}  // namespace

std::string LUTEntry::name() const { return url.stem().native(); }

std::vector<LUTEntry> LUTLibrary::index(const std::vector<fs::path>& folders,
                                        std::stop_token stop) {
  std::vector<LUTEntry> entries;
  for (const auto& folder : folders) {
    const std::string rootName = lastComponent(folder);
    walk(folder, rootName, rootName, entries, stop);
  }
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& e : entries) names.push_back(lowercased(e.name()));
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (entries[a].group != entries[b].group) return entries[a].group < entries[b].group;
    return names[a] < names[b];
  });
  std::vector<LUTEntry> sorted;
  sorted.reserve(entries.size());
  for (size_t i : order) sorted.push_back(std::move(entries[i]));
  for (auto& entry : sorted) {
    if (stop.stop_requested()) break;
    if (const auto header = CubeLUTHeader::peek(entry.url)) entry.kind = header->kind();
  }
  return sorted;
}

std::vector<LUTSection> LUTLibrary::sections(const std::vector<LUTEntry>& entries,
                                             const std::set<fs::path>& favourites,
                                             const std::vector<fs::path>& recent,
                                             int recentLimit) {
  std::vector<LUTSection> result;
  std::vector<std::string> urls;  // standardised, as text
  urls.reserve(entries.size());
  std::unordered_map<std::string, size_t> lookup;
  for (size_t i = 0; i < entries.size(); ++i) {
    urls.push_back(entries[i].url.lexically_normal().native());
    lookup.emplace(urls.back(), i);  // the first entry of a URL wins
  }
  std::unordered_set<std::string> used;

  std::vector<LUTEntry> favouriteEntries;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (favourites.count(fs::path(urls[i]))) favouriteEntries.push_back(entries[i]);
  }
  if (!favouriteEntries.empty()) {
    sortByLowercasedName(favouriteEntries);
    for (const auto& e : favouriteEntries) used.insert(e.url.lexically_normal().native());
    result.push_back({localized("Favoriten"), std::move(favouriteEntries)});
  }

  std::vector<LUTEntry> recentEntries;
  const size_t limit = static_cast<size_t>(std::max(recentLimit, 0));
  for (const auto& url : recent) {
    if (recentEntries.size() >= limit) break;
    const std::string key = url.lexically_normal().native();
    if (used.count(key)) continue;
    auto found = lookup.find(key);
    if (found == lookup.end()) continue;
    recentEntries.push_back(entries[found->second]);
  }
  if (!recentEntries.empty()) {
    for (const auto& e : recentEntries) used.insert(e.url.lexically_normal().native());
    result.push_back({localized("Zuletzt benutzt"), std::move(recentEntries)});
  }

  std::map<std::string, std::vector<LUTEntry>> groups;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!used.count(urls[i])) groups[entries[i].group].push_back(entries[i]);
  }
  std::vector<std::string> order;
  for (const auto& [group, list] : groups) order.push_back(group);
  const FinderOrder finder;
  std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    if (a.empty() != b.empty()) return b.empty();  // the loose LUTs come last
    return finder(a, b);
  });
  for (const auto& group : order) {
    auto& list = groups[group];
    sortByLowercasedName(list);
    result.push_back({group.empty() ? localized("Weitere") : group, std::move(list)});
  }
  return result;
}

CubeLUT LUTLibrary::lut(const fs::path& url) {
  std::shared_ptr<const CubeLUT> cached;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (auto it = cache_.find(url); it != cache_.end()) cached = it->second;
  }
  if (cached) return *cached;
  auto parsed = std::make_shared<const CubeLUT>(CubeLUT::load(url));
  {
    std::lock_guard<std::mutex> guard(lock_);
    cache_[url] = parsed;
  }
  return *parsed;
}

void LUTLibrary::clearCache() {
  std::map<fs::path, std::shared_ptr<const CubeLUT>> old;
  {
    std::lock_guard<std::mutex> guard(lock_);
    old.swap(cache_);
  }
  // The tables are freed here, outside the lock.
}

}  // namespace tonaldock

size_t std::hash<tonaldock::LUTEntry>::operator()(const tonaldock::LUTEntry& entry) const noexcept {
  size_t h = std::hash<std::string>()(entry.url.native());
  return h ^ (std::hash<std::string>()(entry.group) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
