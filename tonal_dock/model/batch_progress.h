#pragma once

#include <QObject>

#include "tonal_dock/model/model_types.h"

namespace tonaldock::model {

// The per-clip states, overall fraction and remaining time of the current or last batch.
// Separate from the model so that views showing only progress refresh only on progress.
// Main thread only.
class BatchProgress : public QObject {
  Q_OBJECT
  Q_PROPERTY(tonaldock::model::JobStates states READ states WRITE setStates NOTIFY statesChanged)
  Q_PROPERTY(double overall READ overall WRITE setOverall NOTIFY overallChanged)
  Q_PROPERTY(tonaldock::model::OptionalSeconds remainingSeconds READ remainingSeconds WRITE
                 setRemainingSeconds NOTIFY remainingSecondsChanged)

 public:
  explicit BatchProgress(QObject* parent = nullptr);

  const JobStates& states() const { return states_; }
  double overall() const { return overall_; }
  const OptionalSeconds& remainingSeconds() const { return remainingSeconds_; }

  void setStates(JobStates states);
  void setOverall(double overall);
  void setRemainingSeconds(OptionalSeconds seconds);

  // New states, overall 0, no remaining time.
  void reset(JobStates states);

 signals:
  void statesChanged();
  void overallChanged();
  void remainingSecondsChanged();

 private:
  JobStates states_;
  double overall_ = 0;
  OptionalSeconds remainingSeconds_;
};

}  // namespace tonaldock::model
