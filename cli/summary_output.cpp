#include "cli/summary_output.h"

#include <cmath>
#include <iostream>

#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/batch/summary_texts.h"

namespace tonaldock::cli {

void printSummary(const BatchSummary& s) {
  std::cout << summaryTitle(s) << ": " << summaryCounts(s) << '\n';
  if (s.finished >= 1 && s.inputBytes >= 1) {
    std::cout << "Verarbeitet " << byteCountText(s.inputBytes) << " · Ergebnis "
              << byteCountText(s.outputBytes);
    if (auto saved = s.savedFraction(); saved && s.outputBytes >= 1) {
      std::cout << " · " << roundedPercentText(std::fabs(*saved) * 100) << ' '
                << savingWord(*saved);
    }
    if (s.elapsed > 0) std::cout << " · in " << remainingTimeText(s.elapsed);
    std::cout << '\n';
  }
  for (const auto& failure : s.failures) {
    std::cout << "  " << failure.source.filename().string() << ": " << failure.reason << '\n';
  }
}

nlohmann::ordered_json summaryJSON(const BatchSummary& s) {
  nlohmann::ordered_json failures = nlohmann::ordered_json::array();
  for (const auto& f : s.failures) {
    failures.push_back({{"source", f.source.string()}, {"reason", f.reason}});
  }
  const auto saved = s.savedFraction();
  return {{"finished", s.finished},
          {"failed", s.failed},
          {"skipped", s.skipped},
          {"cancelled", s.cancelled},
          {"wasCancelled", s.wasCancelled},
          {"failures", failures},
          {"inputBytes", s.inputBytes},
          {"outputBytes", s.outputBytes},
          {"elapsed", s.elapsed},
          {"savedFraction", saved ? nlohmann::ordered_json(*saved) : nlohmann::ordered_json()}};
}

}  // namespace tonaldock::cli
