#include "tonal_dock/model/batch_progress.h"

namespace tonaldock::model {

BatchProgress::BatchProgress(QObject* parent) : QObject(parent) {}

void BatchProgress::setStates(JobStates states) {
  if (states == states_) return;
  states_ = std::move(states);
  emit statesChanged();
}

void BatchProgress::setOverall(double overall) {
  if (overall == overall_) return;
  overall_ = overall;
  emit overallChanged();
}

void BatchProgress::setRemainingSeconds(OptionalSeconds seconds) {
  if (seconds == remainingSeconds_) return;
  remainingSeconds_ = seconds;
  emit remainingSecondsChanged();
}

void BatchProgress::reset(JobStates states) {
  setStates(std::move(states));
  setOverall(0);
  setRemainingSeconds(std::nullopt);
}

}  // namespace tonaldock::model
