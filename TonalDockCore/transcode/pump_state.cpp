#include "TonalDockCore/transcode/pump_state.h"

namespace tonaldock {

bool PumpState::finish(std::optional<RenderError> error) {
  Continuation resume;
  {
    std::lock_guard guard(lock_);
    if (finished_) return false;
    finished_ = true;
    pendingError_ = error;
    resume = std::move(continuation_);
    continuation_ = nullptr;
  }
  // Outside the lock and without touching the state again: once resumed, the waiting side may
  // destroy it.
  if (resume) resume(std::move(error));
  return true;
}

bool PumpState::install(Continuation continuation) {
  std::optional<RenderError> outcome;
  {
    std::lock_guard guard(lock_);
    if (!finished_) {
      continuation_ = std::move(continuation);
      return true;
    }
    outcome = pendingError_;
  }
  continuation(std::move(outcome));
  return false;
}

bool PumpState::isFinished() const {
  std::lock_guard guard(lock_);
  return finished_;
}

}  // namespace tonaldock
