#pragma once

#include <functional>
#include <stop_token>

#include "TonalDockCore/transcode/render_job.h"

namespace tonaldock {

// What the batch coordinator needs of a render engine: render one job, blocking, reporting
// fractions done; return normally once the output is at the job's destination; throw an
// exception whose message is a sentence for the user when it fails; end early when `stop` is
// requested (throwing RenderError::cancelled() or any other error).
class RenderEngineInterface {
 public:
  virtual ~RenderEngineInterface() = default;
  virtual void render(const RenderJob& job, std::function<void(double)> progress,
                      std::stop_token stop) const = 0;
};

}  // namespace tonaldock
