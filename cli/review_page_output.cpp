#include "cli/review_page_output.h"

#include <iostream>

namespace tonaldock::cli {

void printReviewPage(const ReviewPageOutcome& outcome) {
  switch (outcome.kind) {
    case ReviewPageOutcome::Kind::written:
      std::cout << "Übersichtsseite: " << outcome.page.string() << '\n';
      break;
    case ReviewPageOutcome::Kind::keptExisting:
      std::cout << "Übersichtsseite liegt schon vor und bleibt: " << outcome.page.string() << '\n';
      break;
    case ReviewPageOutcome::Kind::failed:
      std::cerr << outcome.message << '\n';
      break;
  }
}

nlohmann::ordered_json reviewPageJSON(const ReviewPageOutcome& outcome) {
  if (outcome.kind == ReviewPageOutcome::Kind::failed) return {{"error", outcome.message}};
  return {{"file", outcome.page.string()},
          {"written", outcome.kind == ReviewPageOutcome::Kind::written}};
}

}  // namespace tonaldock::cli
