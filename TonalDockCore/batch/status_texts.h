#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "TonalDockCore/batch/media_scanner.h"

namespace tonaldock {

// The texts that the window's status bar and the command line's progress line derive from a
// batch's figures, so that both say the same thing in the same words.

// Seconds rounded half away from zero: "45 s" below a minute, "3:07 min" from 60 seconds on
// (minutes are not wrapped into hours: "60:00 min").
std::string remainingTimeText(double seconds);

// A position in a clip, seconds rounded half away from zero, as "%d:%02d" with the minutes not
// wrapped into hours: 59.5 → "1:00", 3725 → "62:05". Negative or unknown times show "0:00".
std::string positionText(double seconds);

// The whole percent of a fraction, truncated toward zero: 0.999 → "99 %".
std::string percentText(double fraction);

// A percentage rounded to the nearest integer, halves away from zero: 42.5 → "43 %".
std::string roundedPercentText(double percent);

// "12 Dateien", "1 Datei", "5 von 12 Dateien angewählt", "12 Dateien, 2 nicht lesbar" (the
// readable ones counted, the unreadable ones beside them), and ", 3 ausgeblendet" for readable
// clips "proxies only" leaves out of the list.
std::string selectionSummary(std::size_t files, std::size_t readable, std::size_t selected,
                             std::size_t hidden = 0);

// What "proxies only" keeps, from the rules of `settings`, in the order they are tried:
// "Als Proxy gilt: die Proxy-Datei einer Kamera, ein Clip in einem Ordner „proxy“, … ".
std::string proxyRuleText(const ScannerSettings& settings);

// What stands between the user and a render, in the order the user meets it.
struct RenderReadiness {
  bool hasSourceFolder = false;
  std::size_t readable = 0;
  std::size_t selected = 0;
  bool hasDestination = false;
  bool hasLutError = false;
  std::size_t hidden = 0;  // readable clips "proxies only" leaves out
  std::string watermarkProblem = {};  // why the watermark picture cannot be used; empty when it can
};

// The first reason a render cannot start, or the empty text when nothing stands in the way.
std::string renderBlockReason(const RenderReadiness& readiness);

// A byte count as file managers show it, in decimal units and the German style: no decimals
// up to kilobytes, one for megabytes, two from gigabytes on, trailing zeros dropped
// ("999 Bytes", "350 kB", "1,5 MB", "1,2 GB", "1,23 GB").
std::string byteCountText(std::int64_t bytes);

// The output size `seconds` of clips come to at these bit rates (bits per second), as the
// estimate shows it. Absurd rates typed by hand saturate instead of overflowing.
std::int64_t estimatedOutputBytes(double seconds, std::int64_t videoBitrate,
                                  std::int64_t audioBitrate);

// "ca. 1,2 GB · 48,3 GB frei", or "ca. 1,2 GB" when the free space is not known.
std::string estimateText(std::int64_t estimate, std::optional<std::int64_t> freeSpace);

// Whether the outputs fit: an unknown free space always fits; an estimate equal to the free
// space does not (the volume would be full to the last byte).
bool estimateFits(std::int64_t estimate, std::optional<std::int64_t> freeSpace);

}  // namespace tonaldock
