#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tonaldock::media {

// A still of a finished video: the frame shown at `seconds` (the last one when the video ends
// before; the renders write every picture upright, so no display matrix is applied), shrunk by area average to fit `maximumSide` pixels a side (never enlarged),
// as the bytes of a baseline JPEG file. Absent when the video has no decodable picture.
std::optional<std::string> posterJpeg(const std::filesystem::path& video, double seconds,
                                      int maximumSide);

// Where the window first shows a clip of this many seconds: one second in, or halfway through
// a shorter clip, so that a fade from black does not give a black picture.
double firstPreviewTime(double durationSeconds);

}  // namespace tonaldock::media
