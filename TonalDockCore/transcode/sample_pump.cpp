#include "TonalDockCore/transcode/sample_pump.h"

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <new>
#include <thread>

#include "TonalDockCore/thread_start.h"
#include "TonalDockCore/transcode/pump_state.h"

extern "C" {
#include <libavutil/error.h>
}

namespace tonaldock {

namespace {

void nameThisThread(const std::string& label) {
  // Shows up in debuggers and profilers; Linux allows 15 characters.
  std::string name = ("tonal." + label).substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace

void SamplePump::readinessChanged() {
  {
    std::lock_guard guard(readinessLock_);
    ++readinessGeneration_;
  }
  readinessChangedSignal_.notify_all();
}

std::optional<RenderError> SamplePump::run(std::stop_token stop) {
  nameThisThread(label_);
  PumpState state;
  std::promise<std::optional<RenderError>> resumed;
  std::future<std::optional<RenderError>> outcome = resumed.get_future();

  // Declared after `state`, so it is gone (and a running callback has returned) before the
  // state is destroyed. When the stop is already requested it runs right here.
  std::stop_callback onCancel(stop, [&] {
    state.finish(RenderError::cancelled());
    readinessChanged();
  });

  const bool start = state.install(
      [&resumed](std::optional<RenderError> error) { resumed.set_value(std::move(error)); });

  while (start && !state.isFinished()) {
    std::uint64_t generation;
    {
      std::lock_guard guard(readinessLock_);
      generation = readinessGeneration_;
    }
    try {
      if (!track_.isReadyForMoreData()) {
        std::unique_lock lock(readinessLock_);
        readinessChangedSignal_.wait(lock, [&] {
          return readinessGeneration_ != generation || state.isFinished();
        });
        continue;
      }
      if (!track_.appendNextSample()) {
        // A cancellation that came meanwhile wins; the flush is skipped then.
        if (!state.isFinished()) {
          track_.markAsFinished();
          state.finish(std::nullopt);
        }
      }
    } catch (const RenderError& error) {
      state.finish(error);
    } catch (const std::bad_alloc&) {
      state.finish(RenderError::writerFailed(AVERROR(ENOMEM)));
    } catch (const std::exception&) {
      state.finish(RenderError::writerFailed());
    }
  }
  return outcome.get();
}

std::optional<RenderError> runPumps(const std::vector<SamplePump*>& pumps,
                                    std::stop_source& group) {
  std::mutex lock;
  std::condition_variable done;
  std::size_t ended = 0;
  std::optional<RenderError> firstError;
  // Made here, where an exception is only an exception: on a pump's thread one that escapes
  // (a failed allocation while an error is described, say) would end the process.
  std::vector<RenderError> outOfMemory(pumps.size(), RenderError::writerFailed(AVERROR(ENOMEM)));
  std::vector<std::thread> threads;
  threads.reserve(pumps.size());
  for (std::size_t i = 0; i < pumps.size(); ++i) {
    try {
      threads.push_back(startThread([&, i] {
        std::optional<RenderError> outcome;
        try {
          outcome = pumps[i]->run(group.get_token());
        } catch (...) {
          outcome = std::move(outOfMemory[i]);
        }
        bool first = false;
        {
          std::lock_guard guard(lock);
          if (outcome && !firstError) {
            firstError = std::move(outcome);
            first = true;
          }
        }
        // Outside the lock: the stop runs the other pumps' cancellation at once.
        if (first) group.request_stop();
        std::lock_guard guard(lock);
        ++ended;
        done.notify_all();
      }));
    } catch (const ThreadStartError& error) {
      // Without this pump the track cannot be written: the ones running are stopped and
      // waited for as after a failure of their own.
      {
        std::lock_guard guard(lock);
        if (!firstError) firstError = RenderError::cannotStartThread(error.errnoValue());
      }
      group.request_stop();
      break;
    }
  }
  {
    std::unique_lock wait(lock);
    done.wait(wait, [&] { return ended == threads.size(); });
  }
  for (auto& thread : threads) thread.join();
  return firstError;
}

}  // namespace tonaldock
