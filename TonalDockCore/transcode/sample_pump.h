#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TonalDockCore/transcode/render_error.h"

namespace tonaldock {

// One track as a pump sees it: a reader side that yields samples and a writer side that takes
// them.
class PumpTrack {
 public:
  virtual ~PumpTrack() = default;
  // Whether the writer side can take another sample now. When it cannot, the pump waits for
  // SamplePump::readinessChanged() and asks again.
  virtual bool isReadyForMoreData() = 0;
  // Takes the next sample and hands it to the writer side. False when the track is exhausted.
  // Throws RenderError when the writer side rejects the sample or the read was cancelled.
  virtual bool appendNextSample() = 0;
  // The track is complete: the writer side flushes what it holds. Not called on failure or
  // cancellation, whose output is thrown away.
  virtual void markAsFinished() = 0;
};

// Moves the samples of one track until it is exhausted, the writer side fails or the render is
// cancelled. The outcome goes through a PumpState, so whichever of these comes first decides
// it and the waiting caller is resumed exactly once.
class SamplePump {
 public:
  SamplePump(std::string label, PumpTrack& track) : label_(std::move(label)), track_(track) {}

  // Runs on the calling thread and returns the outcome: nullopt when the track was exhausted.
  // A stop request ends the pump before its next sample with RenderError::cancelled().
  std::optional<RenderError> run(std::stop_token stop);

  // The writer side calls this whenever it may have become ready again.
  void readinessChanged();

  const std::string& label() const { return label_; }

 private:
  std::string label_;
  PumpTrack& track_;
  std::mutex readinessLock_;
  std::condition_variable readinessChangedSignal_;
  std::uint64_t readinessGeneration_ = 0;
};

// Runs the pumps concurrently, each on a thread of its own, and waits for all of them in the
// order they finish. The first one that fails requests `group` to stop, which ends the others
// (and whatever else watches the group); its error is the result. nullopt when all succeeded.
std::optional<RenderError> runPumps(const std::vector<SamplePump*>& pumps,
                                    std::stop_source& group);

}  // namespace tonaldock
