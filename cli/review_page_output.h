#pragma once

#include <nlohmann/json.hpp>

#include "TonalDockCore/batch/review_page_writer.h"

namespace tonaldock::cli {

// Where the review page went, on standard output; why it did not, on standard error.
void printReviewPage(const ReviewPageOutcome& outcome);

// The same for scripts: {"file": …, "written": …} or {"error": …}.
nlohmann::ordered_json reviewPageJSON(const ReviewPageOutcome& outcome);

}  // namespace tonaldock::cli
