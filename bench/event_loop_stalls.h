#pragma once

// What the window benchmarks share: a meter of how long the main thread is held, and a way to
// turn the event loop until something has happened.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace tonaldock::bench {

// Records how late each tick of a 1 ms timer comes: any work that holds the main thread shows
// up as a gap.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      gaps_.push_back(static_cast<double>(now - last_) / 1e6);
      last_ = now;
    });
  }
  void start() {
    gaps_.clear();
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  void stop() { timer_.stop(); }
  double longest() const {
    return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end());
  }
  double percentile(double p) const {
    if (gaps_.empty()) return 0;
    auto sorted = gaps_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
  }
  std::size_t ticks() const { return gaps_.size(); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  std::vector<double> gaps_;
};

// Turns the event loop until `done` holds; false after `timeoutMs` without.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace tonaldock::bench
