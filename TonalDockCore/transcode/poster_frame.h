#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct AVFrame;

namespace tonaldock::media {

// A poster asked of a render, so that the finished video need not be decoded again for it: the
// render keeps the graded frame its output shows at `seconds` (counted from the output's first
// picture, as a player counts) and makes it into a poster once the output is in place. Filled
// on the render's thread before the render returns; read after that.
struct PosterCapture {
  double seconds = 0;
  int maximumSide = 0;
  std::optional<std::string> jpeg;  // absent until a render completed with a picture
};

// A still of a finished video: the frame shown at `seconds` (the last one when the video ends
// before; the renders write every picture upright, so no display matrix is applied), made
// into a poster as below. Absent when the video has no decodable picture.
std::optional<std::string> posterJpeg(const std::filesystem::path& video, double seconds,
                                      int maximumSide);

// A frame as the bytes of a baseline JPEG file: square pixels by its sample aspect ratio
// (unset counts as square), shrunk by area average to fit `maximumSide` pixels a side (never
// enlarged), converted by its own matrix and range. Absent when it cannot be converted.
std::optional<std::string> posterJpeg(const AVFrame& frame, int maximumSide);

// Where the window first shows a clip of this many seconds: one second in, or halfway through
// a shorter clip, so that a fade from black does not give a black picture.
double firstPreviewTime(double durationSeconds);

}  // namespace tonaldock::media
