#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/image/pixel_buffers.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/preview_error.h"
#include "TonalDockCore/transcode/render_size.h"

namespace tonaldock {

// One frame of a clip before and after grading, ready to show.
struct FramePreview {
  // The decoded frame, upright, at most 1920 on either side (with caption and watermark only
  // where setOverlaysOnOriginal asked for them).
  image::RGBA8Bitmap original;
  image::RGBA8Bitmap graded;    // the same frame through the filter chain
  double time = 0;              // seconds of the frame actually delivered
  Size size;                    // the frame's size in pixels as delivered
};

// What a caller of PreviewRenderer::preview may ask beside the frame.
struct PreviewProgress {
  // Stops the request between two decoded frames (it then fails with frameUnavailable). The
  // clip keeps its decoding position, so a newer request for a later time goes on from there.
  std::stop_token stop;
  // Called at most once, on the calling thread, before preview() returns: when the exact frame
  // will take longer than `approximateAfter` (or than 1.3 × the clip's key-frame decode plus
  // 25 ms, where that is less), with the nearest picture already at hand (the key
  // frame decoded on the way, or the last frame decoded), graded like the final one.
  std::function<void(const FramePreview&)> approximate;
  std::chrono::milliseconds approximateAfter{150};
  // The stand-in is fitted into this many pixels a side, the size it is shown at: at 4K a
  // full-size stand-in would cost the exact frame as much time as it saves the eye.
  int approximateSide = 960;
};

// What the renderer did for one clip since it was opened, for tests and benchmarks.
struct PreviewStatistics {
  std::int64_t seeks = 0;           // decoder flushed and the file sought
  std::int64_t framesDecoded = 0;   // frames the decoder gave
  std::int64_t packetsSkipped = 0;  // packets sent with non-reference frames left undecoded
  bool operator==(const PreviewStatistics&) const = default;
};

// Before/after frames and durations for the preview pane. Keeps one opened clip per file so
// that scrubbing does not reopen it, and caches durations.
//
// All operations block and are meant to be called from worker threads; any number may run at
// once. Requests for different clips run in parallel; requests for the same clip take turns
// (a stopped one gives way within about one frame's decode).
class PreviewRenderer {
 public:
  // `decoderThreads`: frame threads per clip; 0 lets the renderer choose (up to four).
  explicit PreviewRenderer(std::shared_ptr<image::RenderContext> context, int decoderThreads = 0);
  ~PreviewRenderer();
  PreviewRenderer(const PreviewRenderer&) = delete;
  PreviewRenderer& operator=(const PreviewRenderer&) = delete;

  // The clip's duration in seconds; 0 when it cannot be told numerically. Cached per file.
  // Throws PreviewError (unreadable).
  double duration(const std::filesystem::path& url);

  // The frame nearest `seconds` (within a quarter second; times ≤ 0 mean 0), rotated upright,
  // scaled to fit 1920×1920, and the same frame graded by `lut` and `settings`, its caption
  // showing that frame's timecode. The frame is the one a decode from the start of the clip
  // gives for that time. Throws PreviewError, or WatermarkError when the watermark image
  // cannot be used.
  FramePreview preview(const std::filesystem::path& url, double seconds,
                       const std::optional<CubeLUT>& lut, const FilterSettings& settings,
                       const PreviewProgress& progress = {});

  // A picture for a position that is still moving, scaled to fit `maximumSide`: a frame decoded
  // earlier within a quarter second of `seconds`; else, when the time lies ahead in the group
  // the decoder stands in, the frame reached by decoding on for about a tenth of a second;
  // else the key frame at or before the time (one frame decoded). Pictures are kept small and
  // few (32 MB a clip), so memory stays bounded. Graded, with the caption of the frame shown
  // and the watermark, as the exact picture.
  // Throws PreviewError.
  FramePreview quickPreview(const std::filesystem::path& url, double seconds,
                            const std::optional<CubeLUT>& lut, const FilterSettings& settings,
                            int maximumSide, std::stop_token stop = {});

  // Draws the caption and the watermark over the original as well: where the two are shown
  // side by side, the comparison is about the grade, and an overlay that stopped at the line
  // between them (or a caption hidden in the "before" half) would only confuse. Off by default:
  // the original is then the decoded frame as it is.
  void setOverlaysOnOriginal(bool on);

  PreviewStatistics statistics(const std::filesystem::path& url) const;
  // Bytes of pictures kept for all clips: decoded frames held for decoding on, small pictures
  // for moving positions, shrunk frames. Not counted: the decoders' own reference pictures.
  std::size_t cachedBytes() const;

  // Stops an extraction still running for `url` (it fails with frameUnavailable) and drops the
  // opened clip and the duration, so the next request opens the file anew.
  void forget(const std::filesystem::path& url);
  // As forget() for every clip.
  void forgetAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tonaldock
