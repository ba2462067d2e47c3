#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonaldock {

// One preview on the review page, with the facts a client asks about.
struct ReviewClip {
  std::string name;              // the clip's name, as the camera or the editor called it
  std::filesystem::path video;   // relative to the page's folder
  std::filesystem::path poster;  // relative to the page's folder; empty: no poster
  double duration = 0;           // seconds of the preview
  std::optional<std::string> startTimecode;  // the source's, when it has one
  int width = 0;                 // of the preview; 0 when unknown
  int height = 0;
  double frameRate = 0;          // of the preview; 0 when unknown
  std::int64_t fileBytes = 0;
  std::optional<std::string> lutName;  // absent: not graded with a LUT
  float lutStrength = 1;
  std::chrono::system_clock::time_point rendered;
  bool existedBefore = false;  // left as it was by this batch

  bool operator==(const ReviewClip&) const = default;
};

struct ReviewPage {
  std::string title;  // the folder's name
  std::chrono::system_clock::time_point created;
  // Grouped by the folder of `video`: the top folder first, then the sub-folders in the order
  // of their paths; clips keep their order within a folder.
  std::vector<ReviewClip> clips;
};

// The page as one self-contained HTML document: its style inline, no script, every link
// relative and percent-encoded, every name escaped. Videos play in place with the browser's
// own controls; printed, the page is a contact sheet of posters with their facts.
std::string reviewPageHtml(const ReviewPage& page);

// Texts of the facts, German: "12,5 s", "1:05 min", "1:02:05 h".
std::string reviewDurationText(double seconds);
// "25 fps", "29,97 fps", "23,976 fps"; empty when unknown.
std::string reviewFrameRateText(double framesPerSecond);
// Local time: "18.12.2026, 14:05".
std::string reviewDateTimeText(std::chrono::system_clock::time_point time);

}  // namespace tonaldock
