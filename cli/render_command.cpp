// tonal-dock-cli render SOURCE --dest DIR [options]: the whole batch without the application —
// scan, build the jobs as the application does, render them a few at a time, sum up.

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "TonalDockCore/batch/batch_coordinator.h"
#include "TonalDockCore/batch/render_engine_adapter.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/transcode/temp_output.h"
#include "cli/arguments.h"
#include "cli/overlay_options.h"
#include "cli/batch_display.h"
#include "cli/batch_options.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/review_page_output.h"
#include "cli/summary_output.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli render QUELLE --dest ZIELORDNER [OPTIONEN]\n"
    "\n"
    "Rendert die Clips eines Quellordners (oder einen einzelnen Clip) in den Zielordner,\n"
    "mehrere gleichzeitig, und fasst das Ergebnis zusammen. Ein Ordner wird wie mit „scan“\n"
    "durchsucht: ohne --all nur Proxys, je Basisname der beste. Nicht lesbare Dateien werden\n"
    "genannt und ausgelassen, von tonal.dock geschriebene (Vorschauen und Proxys früherer\n"
    "Läufe) gezählt und ausgelassen. Dither wird eingeschaltet, sobald ein Clip 8 bit hat oder\n"
    "seine Bittiefe unbekannt ist, außer --dither oder --no-dither ist angegeben.\n"
    "\n"
    "Optionen:\n"
    "  --dest ORDNER             Zielordner (wird angelegt)\n"
    "  --lut DATEI               LUT (.cube), mit dem graduiert wird\n"
    "  --strength S              Stärke der LUT, 0 bis 1 (Vorgabe 1)\n"
    "  --levels auto|limited|full  Behandlung des Signalbereichs (Vorgabe auto)\n"
    "  --colour-after-lut rec709|source  Farbe nach der LUT: als Rec. 709 schreiben und\n"
    "                            kennzeichnen (Vorgabe) oder wie die Quelle (für Looks im\n"
    "                            Farbraum der Quelle)\n"
    "  --dither, --no-dither     feines Rauschen gegen Banding ein oder aus\n"
    TONALDOCK_OVERLAY_OPTIONS_HELP
    "  --purpose clientPreview|editingProxy  Zweck (Vorgabe clientPreview): MP4 fürs Web\n"
    "                            oder MOV-Proxy mit Timecode und Dateinamen der Quelle\n"
    "  --codec h264|hevc|prores-proxy|prores-lt|prores-hq|dnxhr-lb|dnxhr-sq|dnxhr-hqx\n"
    "                            Videocodec (Vorgabe h264, für Schnitt-Proxys\n"
    "                            prores-proxy); ProRes und DNxHR nur für Schnitt-Proxys,\n"
    "                            mit PCM-Ton\n"
    "  --bitrate N               Video-Bitrate in Bit/s (Vorgabe 10000000); nicht für\n"
    "                            ProRes und DNxHR, deren Profil die Bitrate festlegt\n"
    "  --audio-bitrate N         AAC-Bitrate in Bit/s, wenn der Ton neu kodiert wird\n"
    "                            (Vorgabe 192000)\n"
    "  --resolution original|hd1080|hd720  Ausgabegröße (Vorgabe original)\n"
    "  --max-frame-rate N        Kunden-Vorschau mit höchstens N Bildern/s: jedes n-te Bild\n"
    "                            der Quelle (unter 30: 50 → 25, 59,94 → 29,97; Vorgabe 0,\n"
    "                            wie die Quelle)\n"
    "  --pattern MUSTER          Dateiname ohne Endung; Platzhalter {name}, {lut}, {date},\n"
    "                            {parent} (Vorgabe je nach Zweck {name}_preview oder {name})\n"
    "  --mirror                  Unterordner der Quelle im Ziel nachbilden (ohne Proxy-Ordner)\n"
    "  --burn-in-lut, --no-burn-in-lut  LUT auch in Schnitt-Proxys einbrennen (Vorgabe ja)\n"
    "  --review-page             Kunden-Vorschau: am Ende index.html mit Standbildern und\n"
    "                            Angaben zu jedem Clip in den Zielordner schreiben\n"
    "  --existing skip|replace|number  was mit schon vorhandenen Ausgaben geschieht; ohne\n"
    "                            diese Option wird nichts überschrieben und abgebrochen\n"
    "  --jobs N                  so viele Clips gleichzeitig (Vorgabe nach Prozessoren)\n"
    "  --preset-file DATEI --preset NAME  Einstellungen eines gespeicherten Presets\n"
    "                            (JSON-Liste); angegebene Optionen haben Vorrang\n"
    "  --all                     alle Clips, nicht nur Proxys\n"
    "  --no-recursive            Unterordner nicht durchsuchen\n"
    "  --json                    die Zusammenfassung als JSON auf der Standardausgabe\n"
    "\n"
    "Exit-Status: 0 alles fertig oder übersprungen, 1 Fehler, 2 Aufruffehler oder vorhandene\n"
    "Ausgaben ohne --existing, 130 abgebrochen (Strg-C).\n";

int finish(const BatchSummary& summary, const BatchOptions& o, bool interrupted,
           const std::optional<ReviewPageOutcome>& page = std::nullopt) {
  if (o.json) {
    auto out = summaryJSON(summary);
    if (page) out["reviewPage"] = reviewPageJSON(*page);
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    printSummary(summary);
    if (page) printReviewPage(*page);
  }
  std::cout.flush();
  if (interrupted) return kExitInterrupted;
  const bool pageFailed = page && page->kind == ReviewPageOutcome::Kind::failed;
  return summary.failed > 0 || pageFailed ? kExitFailure : kExitOK;
}

// Written when the batch has ended on its own; a cancelled batch leaves the folder as it is.
std::optional<ReviewPageOutcome> reviewPage(const BatchChoices& choices,
                                            const BatchOptions& options,
                                            const PreparedBatch& batch,
                                            const std::vector<JobStatus>& statuses,
                                            bool interrupted) {
  if (!choices.writesReviewPage() || interrupted) return std::nullopt;
  // Without --existing there was no page when the batch was checked: one that appeared since
  // is somebody else's and stays.
  return writeReviewPage(choices.destinationFolder,
                         reviewEntriesFor(batch.jobs, statuses, batch.skippedExisting,
                                          batch.clipNames),
                         options.existing.value_or(ExistingOutputPolicy::skip));
}

int run(std::span<const std::string> args) {
  BatchOptions options;
  BatchChoices choices;
  // FFmpeg's own chatter would tear the progress bar apart (and comes before our message
  // when a watermark image is checked); its errors reach us as messages.
  silenceMediaLog();
  try {
    options = batchOptionsFrom(Arguments(args, batchOptionSpecs()));
    choices = choicesFor(options);
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  } catch (const SetupError& e) {
    std::cerr << e.message << '\n';
    return kExitFailure;
  }

  StopHook stopHook;
  InterruptWatcher interrupt([&stopHook] { stopHook.stop(); });

  PreparedBatch batch;
  try {
    batch = prepareBatch(options, choices);
  } catch (const SetupError& e) {
    std::cerr << e.message << '\n';
    return kExitFailure;
  } catch (const ExistingOutputsFound& found) {
    printExistingOutputs(found);
    return kExitUsage;
  }
  if (interrupt.interrupted()) {
    std::cerr << "Abgebrochen.\n";
    return kExitInterrupted;
  }
  // What killed runs left half-written, beside the outputs skipped now as well; files that
  // runs still at work hold stay.
  std::vector<std::filesystem::path> destinations;
  for (const auto* jobs : {&batch.jobs, &batch.skippedExisting}) {
    for (const auto& job : *jobs) destinations.push_back(job.destination);
  }
  media::TemporaryOutput::removeLeftovers(destinations);

  const auto alreadySkipped = static_cast<long long>(batch.skippedExisting.size());
  if (batch.jobs.empty()) {
    BatchSummary summary;
    summary.skipped = alreadySkipped;
    return finish(summary, options, false, reviewPage(choices, options, batch, {}, false));
  }

  if (auto failed = createOutputFolders(batch.jobs, choices.destinationFolder)) {
    return finish(*failed, options, false);
  }

  if (choices.writesReviewPage()) requestPosters(batch.jobs);
  auto engine = std::make_shared<const RenderEngine>(image::RenderContext::makeUnmanaged());
  BatchCoordinator coordinator(std::make_shared<const RenderEngineAdapter>(engine),
                               options.jobs);
  BatchSummary summary;
  {
    // A Ctrl-C between the scan and now cancels the batch as soon as the scope starts.
    StopHook::Scope cancellable(stopHook, [&coordinator] { coordinator.cancel(); });
    BatchDisplay display(batch.jobs, stderrIsTerminal());
    summary = coordinator.run(
        batch.jobs, [&display](const JobStatus& status) { display.update(status); });
    display.end();
  }
  summary.skipped += alreadySkipped;
  const auto page =
      reviewPage(choices, options, batch, coordinator.allStatuses(), interrupt.interrupted());
  return finish(summary, options, interrupt.interrupted(), page);
}

const CommandRegistration registration{
    Command{"render", "Clips eines Ordners graduieren und rendern (Stapel)", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
