#include "TonalDockCore/batch/status_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "TonalDockCore/localization.h"

namespace tonaldock {
namespace {


std::string number(std::size_t n) { return std::to_string(n); }

// "a, b oder c", each item passed through `shown`.
template <typename Items, typename Shown>
std::string alternatives(const Items& items, Shown shown) {
  std::string text;
  std::size_t i = 0;
  for (const std::string& item : items) {
    if (i > 0) text += i + 1 == std::size(items) ? localized(" oder ") : std::string(", ");
    text += shown(item);
    ++i;
  }
  return text;
}

// „a“, „b“ oder „c“.
template <typename Names>
std::string quotedAlternatives(const Names& names) {
  return alternatives(names, [](const std::string& name) { return "„" + name + "“"; });
}

}  // namespace

std::string remainingTimeText(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  const long long s = std::llround(seconds);
  if (s > 59) {
    char minutes[48];
    std::snprintf(minutes, sizeof minutes, "%lld:%02lld", s / 60, s % 60);
    return fillIn(localized("%1 min"), {minutes});
  }
  return fillIn(localized("%1 s"), {std::to_string(s)});
}

std::string positionText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const long long s = std::llround(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

std::string percentText(double fraction) {
  if (!std::isfinite(fraction)) fraction = 0;
  const auto percent = static_cast<long long>(std::trunc(fraction * 100));
  return std::to_string(percent) + " %";
}

std::string roundedPercentText(double percent) {
  if (!std::isfinite(percent)) percent = 0;
  return std::to_string(std::llround(percent)) + " %";
}

std::string selectionSummary(std::size_t files, std::size_t readable, std::size_t selected,
                             std::size_t hidden) {
  std::string text =
      selected == readable
          ? fillIn(localizedPlural("%1 Datei", "%1 Dateien", readable), {number(readable)})
          : fillIn(localizedPlural("%1 von %2 Datei angewählt", "%1 von %2 Dateien angewählt",
                                   readable),
                   {number(selected), number(readable)});
  const std::size_t unreadable = files > readable ? files - readable : 0;
  if (unreadable >= 1) text += fillIn(localized(", %1 nicht lesbar"), {number(unreadable)});
  if (hidden >= 1) text += fillIn(localized(", %1 ausgeblendet"), {number(hidden)});
  return text;
}

std::string proxyRuleText(const ScannerSettings& settings) {
  // Shortest first, so „proxy“ comes before „proxies“ and the long name last.
  std::vector<std::string> folders(settings.proxyFolderNames.begin(),
                                   settings.proxyFolderNames.end());
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  std::vector<std::string> rules = {localized("die Proxy-Datei einer Kamera")};
  if (!folders.empty()) {
    rules.push_back(
        fillIn(localized("ein Clip in einem Ordner %1"), {quotedAlternatives(folders)}));
  }
  rules.push_back(fillIn(localized("ein Clip mit höchstens %1 Zeilen an der kürzeren Seite"),
                         {std::to_string(settings.maxProxyHeight)}));
  if (!settings.filenameMarkers.empty()) {
    rules.push_back(fillIn(localized("ein Clip mit %1 im Namen"),
                           {quotedAlternatives(settings.filenameMarkers)}));
  }
  return localized("Als Proxy gilt ") +
         alternatives(rules, [](const std::string& rule) { return rule; }) +
         localized(". Von mehreren Fassungen eines Clips bleibt die kleinste.");
}

std::string renderBlockReason(const RenderReadiness& r) {
  if (!r.hasSourceFolder) return localized("Erst einen Ordner mit Clips wählen.");
  if (r.readable == 0 && r.hidden > 0) {
    return fillIn(localizedPlural("„Nur Proxies“ blendet das einzige Original aus.",
                                  "„Nur Proxies“ blendet alle %1 Originale aus.", r.hidden),
                  {number(r.hidden)});
  }
  if (r.readable == 0) return localized("Im Ordner sind keine lesbaren Clips.");
  if (r.selected == 0) return localized("Kein Clip angewählt.");
  if (!r.hasDestination) return localized("Erst einen Zielordner wählen.");
  if (r.hasLutError) return localized("Die LUT lässt sich nicht lesen.");
  if (!r.watermarkProblem.empty()) return r.watermarkProblem;
  return {};
}

std::int64_t estimatedOutputBytes(double seconds, std::int64_t videoBitrate,
                                  std::int64_t audioBitrate) {
  const double bitsPerSecond = static_cast<double>(videoBitrate) + static_cast<double>(audioBitrate);
  const double bytes = std::trunc(seconds * bitsPerSecond * 0.125);
  constexpr double kLargest = 9.2e18;
  if (std::isnan(bytes)) return 0;
  if (bytes >= kLargest) return static_cast<std::int64_t>(kLargest);
  if (bytes <= -kLargest) return -static_cast<std::int64_t>(kLargest);
  return static_cast<std::int64_t>(bytes);
}

std::string byteCountText(std::int64_t bytes) {
  static const char* const kUnits[] = {"Bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (std::fabs(value) >= 1000 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  const int decimals = unit >= 3 ? 2 : unit == 2 ? 1 : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string digits = text;
  if (digits.find('.') != std::string::npos) {
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  for (char& c : digits) {
    if (c == '.') c = ',';
  }
  return digits + " " + kUnits[unit];
}

std::string estimateText(std::int64_t estimate, std::optional<std::int64_t> freeSpace) {
  if (freeSpace) {
    return fillIn(localized("ca. %1 · %2 frei"), {byteCountText(estimate), byteCountText(*freeSpace)});
  }
  return fillIn(localized("ca. %1"), {byteCountText(estimate)});
}

bool estimateFits(std::int64_t estimate, std::optional<std::int64_t> freeSpace) {
  return !freeSpace || estimate < *freeSpace;
}

}  // namespace tonaldock
