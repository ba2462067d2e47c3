#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/image/pixel_buffers.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/preview_error.h"
#include "TonalDockCore/transcode/render_size.h"

namespace tonaldock {

// One frame of a clip before and after grading, ready to show.
struct FramePreview {
  image::RGBA8Bitmap original;  // the decoded frame, upright, at most 1920 on either side
  image::RGBA8Bitmap graded;    // the same frame through the filter chain
  double time = 0;              // seconds of the frame actually delivered
  Size size;                    // the frame's size in pixels as delivered
};

// Before/after frames and durations for the preview pane. Keeps one opened clip per file so
// that scrubbing does not reopen it, and caches durations.
//
// All operations block and are meant to be called from worker threads; any number may run at
// once. Requests for different clips run in parallel; requests for the same clip take turns.
class PreviewRenderer {
 public:
  explicit PreviewRenderer(std::shared_ptr<image::RenderContext> context);
  ~PreviewRenderer();
  PreviewRenderer(const PreviewRenderer&) = delete;
  PreviewRenderer& operator=(const PreviewRenderer&) = delete;

  // The clip's duration in seconds; 0 when it cannot be told numerically. Cached per file.
  // Throws PreviewError (unreadable).
  double duration(const std::filesystem::path& url);

  // The frame nearest `seconds` (within a quarter second; times ≤ 0 mean 0), rotated upright,
  // scaled to fit 1920×1920, and the same frame graded by `lut` and `settings`, its caption
  // showing that frame's timecode. Throws PreviewError, or WatermarkError when the watermark
  // image cannot be used.
  FramePreview preview(const std::filesystem::path& url, double seconds,
                       const std::optional<CubeLUT>& lut, const FilterSettings& settings);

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
