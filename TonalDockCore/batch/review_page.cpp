#include "TonalDockCore/batch/review_page.h"

#include <cmath>
#include <map>

#include "TonalDockCore/batch/html_text.h"
#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/local_date.h"
#include "TonalDockCore/localization.h"

namespace tonaldock {

namespace {

// Inline, so the page needs nothing from elsewhere. System fonts only; colours follow the
// reader's light or dark setting. Printed, the page becomes a contact sheet: three posters a
// row with their facts, four rows to an A4 page, a card never split across pages.
constexpr const char* kStyle = R"css(
:root { color-scheme: light dark; --ink: #1d2327; --muted: #5f6b73; --card: #ffffff;
  --page: #f2f4f5; --line: #d9dee1; --accent: #0d9488; --note: #a35f00; }
@media (prefers-color-scheme: dark) {
  :root { --ink: #e8ecee; --muted: #9aa6ad; --card: #22282c; --page: #161a1d; --line: #343c41;
    --accent: #14b8a6; --note: #f59e0b; }
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--page); color: var(--ink);
  font: 15px/1.4 system-ui, -apple-system, "Segoe UI", "Noto Sans", "DejaVu Sans", sans-serif; }
.page-head { padding: 28px 32px 8px; border-top: 4px solid var(--accent); }
.page-head h1 { margin: 0 0 4px; font-size: 26px; font-weight: 600; overflow-wrap: anywhere; }
.page-head p { margin: 0; color: var(--muted); }
main { padding: 8px 32px 40px; }
.folder h2 { margin: 28px 0 12px; font-size: 17px; font-weight: 600; color: var(--muted);
  overflow-wrap: anywhere; }
.clips { list-style: none; margin: 0; padding: 0; display: grid; gap: 20px;
  grid-template-columns: repeat(auto-fill, minmax(300px, 1fr)); }
.clip { background: var(--card); border: 1px solid var(--line); border-radius: 10px;
  overflow: hidden; display: flex; flex-direction: column; }
.clip video { display: block; width: 100%; height: auto; aspect-ratio: 16 / 9;
  background: #000; object-fit: contain; }
.print-poster { display: none; }
.clip-text { padding: 10px 14px 14px; }
.clip h3 { margin: 0 0 8px; font-size: 16px; font-weight: 600; overflow-wrap: anywhere; }
.facts { margin: 0; display: grid; grid-template-columns: auto 1fr; gap: 2px 12px;
  font-size: 13px; }
.facts dt { color: var(--muted); }
.facts dd { margin: 0; font-variant-numeric: tabular-nums; overflow-wrap: anywhere; }
.note { margin: 8px 0 0; font-size: 12px; color: var(--note); }
.page-foot { padding: 0 32px 28px; color: var(--muted); font-size: 12px; }
@page { size: A4 portrait; margin: 12mm; }
@media print {
  :root { --ink: #000; --muted: #444; --card: #fff; --page: #fff; --line: #bbb; --note: #7a4700; }
  body { font-size: 9pt; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  .page-head { padding: 0 0 3mm; border-top: 0; border-bottom: 0.6mm solid var(--accent); }
  .page-head h1 { font-size: 15pt; }
  main { padding: 0; }
  .folder { break-before: auto; }
  .folder h2 { margin: 4mm 0 2mm; font-size: 11pt; break-after: avoid; }
  .clips { display: grid; grid-template-columns: repeat(3, 1fr); gap: 4mm; }
  .clip { break-inside: avoid; border-radius: 2mm; }
  .clip video { display: none; }
  .print-poster { display: block; width: 100%; aspect-ratio: 16 / 9; object-fit: contain;
    background: #000; }
  .clip-text { padding: 1.5mm 2.5mm 2.5mm; }
  .clip h3 { font-size: 9.5pt; margin-bottom: 1mm; }
  .facts { font-size: 7.5pt; gap: 0 2mm; }
  .note { font-size: 7pt; margin-top: 1mm; }
  .page-foot { padding: 3mm 0 0; font-size: 7pt; }
  .screen-only { display: none; }
}
)css";

std::string decimalText(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const auto scaled = static_cast<long long>(std::llround(value * scale));
  std::string text = std::to_string(scaled / static_cast<long long>(scale));
  long long fraction = scaled % static_cast<long long>(scale);
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return text + "," + digits;
}

std::string twoDigits(long long value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}


void appendFact(std::string& out, const char* label, const std::string& value) {
  out += "<dt>";
  out += htmlEscaped(localized(label));
  out += "</dt><dd>";
  out += htmlEscaped(value);
  out += "</dd>\n";
}

void appendClip(std::string& out, const ReviewClip& clip) {
  const std::string video = percentEncodedPath(clip.video);
  const std::string poster = clip.poster.empty() ? std::string() : percentEncodedPath(clip.poster);
  out += "<li class=\"clip\">\n<video controls playsinline preload=\"metadata\" src=\"";
  out += video;
  out += '"';
  if (!poster.empty()) out += " poster=\"" + poster + '"';
  if (clip.width > 0 && clip.height > 0) {
    out += " width=\"" + std::to_string(clip.width) + "\" height=\"" +
           std::to_string(clip.height) + "\" style=\"aspect-ratio: " +
           std::to_string(clip.width) + " / " + std::to_string(clip.height) + "\"";
  }
  out += " title=\"" + htmlEscaped(clip.name) + "\"></video>\n";
  if (!poster.empty()) {
    out += "<img class=\"print-poster\" src=\"" + poster + "\" alt=\"\">\n";
  }
  out += "<div class=\"clip-text\">\n<h3>" + htmlEscaped(clip.name) + "</h3>\n<dl class=\"facts\">\n";
  appendFact(out, "Dauer", reviewDurationText(clip.duration));
  appendFact(out, "Start-Timecode", clip.startTimecode.value_or("–"));
  if (clip.width > 0 && clip.height > 0) {
    std::string frame = std::to_string(clip.width) + " × " + std::to_string(clip.height);
    if (const auto rate = reviewFrameRateText(clip.frameRate); !rate.empty()) {
      frame += " · " + rate;
    }
    appendFact(out, "Bild", frame);
  }
  appendFact(out, "Dateigröße", byteCountText(clip.fileBytes));
  if (clip.lutName) {
    appendFact(out, "LUT",
               *clip.lutName + " · " +
                   std::to_string(std::lround(static_cast<double>(clip.lutStrength) * 100)) +
                   " %");
  } else {
    appendFact(out, "LUT", localized("ohne"));
  }
  appendFact(out, "Gerendert", reviewDateTimeText(clip.rendered));
  out += "</dl>\n";
  if (clip.existedBefore) {
    out += "<p class=\"note\">" +
           htmlEscaped(localized("Lag schon vor und wurde nicht neu gerendert.")) + "</p>\n";
  }
  out += "</div>\n</li>\n";
}

}  // namespace

std::string reviewDurationText(double seconds) {
  if (!(seconds > 0)) return "0 s";
  if (seconds < 59.95) return decimalText(seconds, 1) + " s";
  const long long whole = std::llround(seconds);
  const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
  if (hours > 0) {
    return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest) + " h";
  }
  return std::to_string(minutes) + ":" + twoDigits(rest) + " min";
}

std::string reviewFrameRateText(double framesPerSecond) {
  if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond)) return {};
  return decimalText(framesPerSecond, 3) + " fps";
}

std::string reviewDateTimeText(std::chrono::system_clock::time_point time) {
  return localTimeText(time, "%d.%m.%Y, %H:%M");
}

std::string reviewPageHtml(const ReviewPage& page) {
  // The folder a video lies in, relative to the page, is the group it is listed under.
  std::map<std::filesystem::path, std::vector<const ReviewClip*>> folders;
  for (const auto& clip : page.clips) folders[clip.video.parent_path()].push_back(&clip);
  // One list without a heading unless the clips lie in more than the top folder.
  const bool headings = !(folders.size() == 1 && folders.begin()->first.empty());

  const std::string title = htmlEscaped(page.title);
  const std::string count = fillIn(
      localizedPlural("%1 Clip", "%1 Clips", page.clips.size()), {std::to_string(page.clips.size())});
  std::string out;
  out.reserve(4096 + page.clips.size() * 1400);
  out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"tonal.dock\">\n<title>";
  out += title + " – " + htmlEscaped(localized("Übersicht"));
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<header class=\"page-head\">\n<h1>" + title + "</h1>\n<p>";
  out += htmlEscaped(count) + " · " +
         htmlEscaped(fillIn(localized("Stand %1"), {reviewDateTimeText(page.created)}));
  out += "</p>\n</header>\n<main>\n";
  for (const auto& [folder, clips] : folders) {
    out += "<section class=\"folder\">\n";
    if (headings) {
      out += "<h2>" +
             htmlEscaped(folder.empty() ? localized("Hauptordner") : folder.generic_string()) +
             "</h2>\n";
    }
    out += "<ul class=\"clips\">\n";
    for (const ReviewClip* clip : clips) appendClip(out, *clip);
    out += "</ul>\n</section>\n";
  }
  if (page.clips.empty()) {
    out += "<p>" + htmlEscaped(localized("Keine Vorschauen in diesem Ordner.")) + "</p>\n";
  }
  out += "</main>\n<footer class=\"page-foot\"><span class=\"screen-only\">" +
         htmlEscaped(localized("Zum Abspielen ein Bild anklicken.")) + " </span>" +
         htmlEscaped(localized("Erstellt mit tonal.dock.")) + "</footer>\n</body>\n</html>\n";
  return out;
}

}  // namespace tonaldock
