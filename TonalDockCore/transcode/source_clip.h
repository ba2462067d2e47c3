#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TonalDockCore/image/pixel_buffers.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"

namespace tonaldock::media {

// An opened source clip and the facts the render needs from it.
struct SourceClip {
  std::filesystem::path path;
  InputFormatPtr format;
  AVStream* video = nullptr;
  AVStream* audio = nullptr;  // the first sound track, if any
  std::vector<AVStream*> audioTracks;  // every sound track, in file order
  image::DisplayRotation rotation = image::DisplayRotation::none;
  double durationSeconds = 0;
  // Subtracted from every timestamp so the output starts where the source starts, in
  // AV_TIME_BASE units.
  std::int64_t startTime = 0;
  // The start timecode: the timecode track's, else the video's or the file's metadata.
  std::optional<std::string> timecode;
  AVRational frameRate{0, 1};    // {0, 1} when unknown
  std::int64_t frameCount = 0;   // 0 when unknown

  // Opens `source`. Throws RenderError: noVideoTrack when there is no video stream,
  // cannotCreateReader when FFmpeg cannot open or read it.
  static SourceClip open(const std::filesystem::path& source, AVIOInterruptCB interrupt);
  // As open(), for what a listing shows of a file (size, length, rate, timecode): where the
  // container's header states them (MOV, MP4), its streams are not read, so the stream
  // parameters that only decoding tells (pixel format, colour) may be missing.
  static SourceClip openHeader(const std::filesystem::path& source, AVIOInterruptCB interrupt);
};

// How the stored picture has to be turned for a display matrix whose rotation reads
// `degrees` (counter-clockwise, FFmpeg's convention).
image::DisplayRotation displayRotationForDegrees(double degrees);

}  // namespace tonaldock::media
