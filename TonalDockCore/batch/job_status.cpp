#include "TonalDockCore/batch/job_status.h"

namespace tonaldock {

std::optional<double> BatchSummary::savedFraction() const {
  if (inputBytes <= 0 || outputBytes <= 0) return std::nullopt;
  return 1.0 - static_cast<double>(outputBytes) / static_cast<double>(inputBytes);
}

}  // namespace tonaldock
