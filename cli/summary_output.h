#pragma once

#include <nlohmann/json.hpp>

#include "TonalDockCore/batch/job_status.h"

namespace tonaldock::cli {

// The batch summary on standard output, as the window's summary card words it: title and
// counts, bytes in and out with the saving, one line per failure.
void printSummary(const BatchSummary& summary);

// The same figures for scripts.
nlohmann::ordered_json summaryJSON(const BatchSummary& summary);

}  // namespace tonaldock::cli
