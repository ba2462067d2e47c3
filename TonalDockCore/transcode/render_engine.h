#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/render_error.h"
#include "TonalDockCore/transcode/render_job.h"

namespace tonaldock {

// Turns one clip into one graded, encoded file. One engine serves any number of renders at
// once, from different threads; its only state is the shared image context.
class RenderEngine {
 public:
  explicit RenderEngine(std::shared_ptr<image::RenderContext> context);

  // Blocks until the output is complete. `progress` (may be empty) receives fractions 0…1 from
  // the render's video thread: one per frame before it is encoded, and 1.0 once at the end.
  // A stop request ends the render at its next frame with RenderError::cancelled().
  // A job's poster (see RenderJob::poster) is filled once the output is in place.
  // Throws RenderError. A failed or cancelled render leaves the destination as it was.
  void render(const RenderJob& job, std::function<void(double)> progress = {},
              std::stop_token stop = {}) const;

  const std::shared_ptr<image::RenderContext>& context() const { return context_; }

 private:
  std::shared_ptr<image::RenderContext> context_;
};

}  // namespace tonaldock
