#include "cli/batch_display.h"

#include <iostream>
#include <string>

#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/localization.h"

namespace tonaldock::cli {

BatchDisplay::BatchDisplay(const std::vector<RenderJob>& jobs, bool terminal)
    : bar_(terminal), total_(static_cast<long long>(jobs.size())) {
  for (const auto& job : jobs) {
    states_.emplace(job.source, JobState::waiting());
    destinations_.emplace(job.source, job.destination);
  }
}

void BatchDisplay::update(const JobStatus& status) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  auto it = states_.find(status.source);
  if (it == states_.end()) return;
  // Progress reports can arrive late; they must not bring an ended clip back.
  if (!status.state.isFinal() && it->second.isFinal()) return;
  it->second = status.state;
  if (status.state.isFinal()) {
    ++done_;
    if (!bar_.enabled()) printLine(status);
  }
  if (!bar_.enabled()) return;
  if (!status.state.isFinal() && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  double sum = 0;
  for (const auto& [source, state] : states_) sum += state.completedFraction();
  const double overall = total_ > 0 ? sum / static_cast<double>(total_) : 0;
  if (overall > 0.02) {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    remaining_ = elapsed * (1 - overall) / overall;
  }
  std::string detail = fillIn(localizedPlural("%1 von %2 Clip", "%1 von %2 Clips", static_cast<unsigned long>(total_)),
                              {std::to_string(done_), std::to_string(total_)});
  if (remaining_) detail += " · noch " + remainingTimeText(*remaining_);
  bar_.show(overall, detail);
}

void BatchDisplay::printLine(const JobStatus& status) {
  std::string line = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "] ";
  switch (status.state.kind()) {
    case JobState::Kind::finished:
      line += "fertig: " + status.source.string() + " → " +
              destinations_.at(status.source).string();
      break;
    case JobState::Kind::failed:
      line += "Fehler: " + status.source.string() + ": " + status.state.reason();
      break;
    default:
      line += "übersprungen: " + status.source.string() + ": " + status.state.reason();
      break;
  }
  std::cerr << line << std::endl;
}

}  // namespace tonaldock::cli
