#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock {

// The outcome of one sample pump, shared by the thread that waits for it, the thread that moves
// the samples and whoever cancels. The outcome is set once (the first one wins) and the waiting
// side is resumed exactly once: at installation when the outcome came first, otherwise by the
// call that sets it.
class PumpState {
 public:
  // Receives the outcome: nullopt for success, else the error.
  using Continuation = std::function<void(std::optional<RenderError>)>;

  // Records the outcome unless one is recorded already, then resumes the installed
  // continuation outside the lock. True when this call decided the outcome.
  bool finish(std::optional<RenderError> error);

  // Installs the waiting side. When the outcome is already known, resumes it at once and
  // returns false: the pump must not start moving samples then.
  bool install(Continuation continuation);

  bool isFinished() const;

 private:
  mutable std::mutex lock_;
  Continuation continuation_;
  bool finished_ = false;
  std::optional<RenderError> pendingError_;
};

}  // namespace tonaldock
