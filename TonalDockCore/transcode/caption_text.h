#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/transcode/source_timecode.h"

namespace tonaldock::media {

// What the caption's placeholders stand for in one clip.
struct CaptionFacts {
  std::string name;                     // {name}: the source's base name
  std::optional<std::string> lutName;   // {lut}: empty without a LUT
  std::chrono::system_clock::time_point date;  // {date}: the render date, "YYYY-MM-DD"
};

// The facts of `source` graded with `lut`, rendered now.
CaptionFacts captionFacts(const std::filesystem::path& source, const std::optional<CubeLUT>& lut);

// The caption of one clip, frame by frame. Placeholders use the naming rule's braces:
// {name}, {timecode}, {lut}, {date}; anything else, braces included, stays as typed. Text a
// placeholder brings in is not searched again, so a clip named "{date}" shows that name.
class CaptionText {
 public:
  CaptionText(const std::string& pattern, const CaptionFacts& facts, SourceTimecode timecode);

  // Whether the text changes from frame to frame.
  bool runs() const { return runs_; }
  // The caption of the frame shown `seconds` after the source's first frame.
  std::string at(double seconds) const;

  // The placeholders, in the order the output panel lists them.
  static const std::vector<std::string>& placeholders();

 private:
  // The pattern cut at each {timecode}: the timecode goes between consecutive pieces.
  std::vector<std::string> pieces_;
  SourceTimecode timecode_;
  bool runs_ = false;
};

}  // namespace tonaldock::media
