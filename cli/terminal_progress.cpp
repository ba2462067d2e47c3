#include "cli/terminal_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace tonaldock::cli {

void ProgressBar::show(double fraction, std::string_view detail) {
  if (!enabled_) return;
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
  std::lock_guard lock(mutex_);
  if (percent == shownPercent_ && detail == shownDetail_) return;
  shownPercent_ = percent;
  shownDetail_ = detail;
  constexpr int kWidth = 30;
  const int filled = percent * kWidth / 100;
  std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] ";
  line += std::to_string(percent) + " %";
  if (!detail.empty()) line += "  " + std::string(detail);
  line += "\x1b[K";  // a shorter line must not leave the end of the longer one behind
  std::cerr << line << std::flush;
}

void ProgressBar::end() {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  if (shownPercent_ >= 0) std::cerr << '\n';
  shownPercent_ = -1;
  shownDetail_.clear();
}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace tonaldock::cli
