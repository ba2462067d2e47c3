#include "TonalDockCore/batch/summary_texts.h"

#include <string_view>

#include "TonalDockCore/localization.h"

namespace tonaldock {
namespace {

// The translated text with "%1", "%2", … replaced by the numbers. The number texts live until
// the end of the full expression, past fillIn's return.
template <typename... Numbers>
std::string withNumbers(const char* german, Numbers... values) {
  return fillIn(localized(german), {std::string_view(std::to_string(values))...});
}

// The same for a text whose form follows the number `n`: singular for one, plural otherwise.
template <typename... Numbers>
std::string withCount(unsigned long n, const char* singular, const char* plural,
                      Numbers... values) {
  return fillIn(localizedPlural(singular, plural, n),
                {std::string_view(std::to_string(values))...});
}

long long count(std::size_t n) { return static_cast<long long>(n); }

}  // namespace

std::string summaryTitle(const BatchSummary& summary) {
  if (summary.wasCancelled) return localized("Abgebrochen");
  if (summary.finished != 0 || summary.failed != 0) return localized("Fertig");
  return localized("Nichts zu tun");
}

std::string summaryCounts(const BatchSummary& summary) {
  return withNumbers("%1 fertig, %2 übersprungen, %3 Fehler",
                     summary.finished, summary.skipped, summary.failed);
}

SummaryOutcome summaryOutcome(const BatchSummary& summary) {
  if (summary.wasCancelled) return SummaryOutcome::cancelled;
  if (summary.failed > 0) return SummaryOutcome::failed;
  return SummaryOutcome::succeeded;
}

std::string savingWord(double savedFraction) {
  return savedFraction >= 0 ? localized("kleiner") : localized("größer");
}

std::string existingOutputsText(std::size_t existing, std::size_t jobs) {
  // The noun follows the total, the verb the files that are there: "1 von 3 Dateien liegt".
  if (jobs == 1) {
    return withCount(existing, "%1 von %2 Datei liegt im Zielordner bereits vor.",
                     "%1 von %2 Datei liegen im Zielordner bereits vor.", count(existing),
                     count(jobs));
  }
  return withCount(existing, "%1 von %2 Dateien liegt im Zielordner bereits vor.",
                   "%1 von %2 Dateien liegen im Zielordner bereits vor.", count(existing),
                   count(jobs));
}

std::string skipExistingTooltip(std::size_t missing) {
  if (missing == 0) return localized("Es fehlt keine Datei — es gibt nichts zu tun.");
  return withCount(missing, "Rendert nur die %1 fehlende Datei.",
                   "Rendert nur die %1 fehlenden Dateien.", count(missing));
}

std::string replaceExistingTooltip(std::size_t jobs) {
  return withCount(jobs, "Rendert die %1 Datei neu und überschreibt die vorhandene.",
                   "Rendert alle %1 Dateien neu und überschreibt die vorhandenen.", count(jobs));
}

std::string numberExistingTooltip() {
  return localized("Behält die vorhandenen Dateien und nummeriert die neuen durch (_2, _3).");
}

std::string skipExistingNote(std::size_t missing) {
  if (missing == 0) return localized("Alle Dateien sind schon da.");
  return withCount(missing, "„Überspringen“ rendert %1 Datei.", "„Überspringen“ rendert %1 Dateien.",
                   count(missing));
}

}  // namespace tonaldock
