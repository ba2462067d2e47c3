#include "TonalDockCore/thread_start.h"

#include <atomic>
#include <cerrno>

#include "TonalDockCore/system_error_text.h"

namespace tonaldock {

namespace {
std::atomic<int> gStartsAllowed{-1};  // negative: no limit
}  // namespace

ThreadStartError::ThreadStartError(int errnoValue)
    : errno_(errnoValue), message_(describeThreadStartError(errnoValue)) {}

namespace detail {

void checkThreadStartAllowed() {
  int left = gStartsAllowed.load();
  while (left > 0 && !gStartsAllowed.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) throw std::system_error(EAGAIN, std::generic_category());
}

}  // namespace detail

void refuseThreadStartsAfter(int allowed) { gStartsAllowed.store(allowed < 0 ? -1 : allowed); }

}  // namespace tonaldock
