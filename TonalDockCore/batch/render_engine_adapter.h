#pragma once

#include <memory>

#include "TonalDockCore/batch/render_engine_interface.h"
#include "TonalDockCore/transcode/render_engine.h"

namespace tonaldock {

// Lets the batch coordinator drive the real engine; the engine stays shared with its other
// users (the application keeps one for all batches).
class RenderEngineAdapter : public RenderEngineInterface {
 public:
  explicit RenderEngineAdapter(std::shared_ptr<const RenderEngine> engine)
      : engine_(std::move(engine)) {}

  void render(const RenderJob& job, std::function<void(double)> progress,
              std::stop_token stop) const override {
    engine_->render(job, std::move(progress), std::move(stop));
  }

 private:
  std::shared_ptr<const RenderEngine> engine_;
};

}  // namespace tonaldock
