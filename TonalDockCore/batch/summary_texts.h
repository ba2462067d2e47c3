#pragma once

#include <cstddef>
#include <string>

#include "TonalDockCore/batch/job_status.h"

namespace tonaldock {

// The words of a batch's end and of the question about existing outputs, shared by the
// window's cards and the command line.

// "Abgebrochen", "Fertig" when anything finished or failed (the badge and the failures
// listed under it say how it went), else "Nichts zu tun".
std::string summaryTitle(const BatchSummary& summary);

// "10 fertig, 2 übersprungen, 0 Fehler"; clips a cancellation stopped count as skipped, as
// the title already says the batch was cancelled.
std::string summaryCounts(const BatchSummary& summary);

// How the batch ended, which decides the badge and the accent colour.
enum class SummaryOutcome { succeeded, failed, cancelled };
SummaryOutcome summaryOutcome(const BatchSummary& summary);

// "kleiner" when the outputs are smaller than the inputs, "größer" when larger.
std::string savingWord(double savedFraction);

// "3 von 12 Dateien liegen im Zielordner bereits vor."
std::string existingOutputsText(std::size_t existing, std::size_t jobs);
// Tooltips of the three answers and the line below them; `missing` is jobs − existing.
std::string skipExistingTooltip(std::size_t missing);
std::string replaceExistingTooltip(std::size_t jobs);
std::string numberExistingTooltip();
std::string skipExistingNote(std::size_t missing);

}  // namespace tonaldock
