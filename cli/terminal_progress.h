#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace tonaldock::cli {

// One live line on a terminal: "[#######             ]  35 %  <detail>", redrawn in place
// when the whole percent or the detail changes. Does nothing when not enabled (not a
// terminal). Safe to call from several threads.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}
  void show(double fraction, std::string_view detail = {});
  // Ends the line once something was drawn.
  void end();
  bool enabled() const { return enabled_; }

 private:
  bool enabled_;
  std::mutex mutex_;
  int shownPercent_ = -1;
  std::string shownDetail_;
};

// Whether standard error is a terminal, so a live bar makes sense there.
bool stderrIsTerminal();

}  // namespace tonaldock::cli
