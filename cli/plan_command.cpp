// tonal-dock-cli plan SOURCE --dest DIR --out PLAN.json [options of render]: decides a batch
// once — clips, names, numbering, existing outputs — and writes it down, so that any number of
// processes on any machines can render it in pieces (run-plan) and sum it up (summarize).

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "TonalDockCore/batch/batch_plan.h"
#include "TonalDockCore/batch/content_hash.h"
#include "TonalDockCore/bounded_file.h"
#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/transcode/media_log.h"
#include "cli/arguments.h"
#include "cli/atomic_file.h"
#include "cli/batch_options.h"
#include "cli/command.h"
#include "cli/interrupt.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli plan QUELLE --dest ZIELORDNER --out PLAN.json [OPTIONEN]\n"
    "\n"
    "Plant einen Stapel, ohne zu rendern: durchsucht die Quelle wie „render“, bildet die\n"
    "Aufträge mit denselben Namen und derselben Nummerierung und entscheidet über vorhandene\n"
    "Ausgaben. Der Plan nennt für jeden Clip Quelle, Ziel, Einstellungen und Dauer, die LUT mit\n"
    "einer Prüfsumme ihres Inhalts und die verwendeten Optionen; „run-plan“ rendert ihn in\n"
    "Teilen auf beliebig vielen Rechnern, „summarize“ fasst die Teile zusammen. Alle Pfade im\n"
    "Plan sind absolut.\n"
    "\n"
    "Optionen: alle von „render“ (siehe „tonal-dock-cli render --help“), dazu\n"
    "  --out DATEI               wohin der Plan geschrieben wird (JSON); die Ergebnisse der\n"
    "                            Shards kommen in den Ordner DATEI ohne Endung + „.results“\n"
    "  --jobs N                  so viele Clips gleichzeitig je Prozess (Vorgabe für run-plan)\n"
    "  --json                    die Kennzahlen des Plans als JSON auf der Standardausgabe\n"
    "\n"
    "Mit --review-page schreibt „summarize“ die Übersichtsseite, sobald alle Shards gemeldet\n"
    "haben.\n"
    "\n"
    "Eine vorhandene Datei DATEI wird nur ersetzt, wenn sie selbst ein Plan ist.\n"
    "\n"
    "Exit-Status: 0 Plan geschrieben, 1 Fehler, 2 Aufruffehler, vorhandene Ausgaben ohne\n"
    "--existing oder eine DATEI, die kein Plan ist.\n";

std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// As the window's status bar estimates: bit rates times running time. One batch has one set of
// output settings.
std::int64_t estimatedBytes(const BatchPlan& plan) {
  if (plan.jobs.empty()) return 0;
  double seconds = 0;
  for (const auto& job : plan.jobs) seconds += job.duration;
  const auto& settings = plan.jobs.front().outputSettings;
  return estimatedOutputBytes(seconds, settings.bitrate, settings.audioBitrate);
}

// What the user may still write where the outputs go; the destination may not exist yet.
std::optional<std::int64_t> freeSpace(fs::path folder) {
  std::error_code error;
  while (!fs::exists(folder, error) && folder.has_relative_path()) folder = folder.parent_path();
  const auto space = fs::space(folder, error);
  if (error || space.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(space.available);
}

// --out replaces an earlier plan, never anything else: pointed at a clip or at the LUT by
// mistake it would turn them into JSON.
void refuseOverwritingNonPlan(const fs::path& out) {
  std::error_code error;
  const auto status = fs::symlink_status(out, error);
  if (error || !fs::exists(status)) return;
  bool isPlan = false;
  if (fs::is_regular_file(fs::status(out, error)) && !error) {
    // A plan is a JSON object; anything else is turned away before it is read whole.
    std::ifstream in(out, std::ios::binary);
    char first = 0;
    while (in.get(first) && std::isspace(static_cast<unsigned char>(first))) {}
    if (in && first == '{') {
      try {
        readBatchPlan(out);
        isPlan = true;
      } catch (const BatchPlanError&) {
      }
    }
  }
  if (!isPlan) {
    throw UsageError("Die Datei " + out.string() +
                     " gibt es schon, und sie ist kein Plan. Sie wird nicht überschrieben; "
                     "bitte mit --out einen anderen Namen angeben.");
  }
}

BatchPlan makePlan(std::span<const std::string> args, const BatchOptions& options,
                   const BatchChoices& choices, const PreparedBatch& batch) {
  BatchPlan plan;
  plan.id = Uuid::random();
  plan.created = utcNow();
  plan.source = fs::absolute(options.source).lexically_normal();
  plan.destinationFolder = choices.destinationFolder;
  plan.arguments.assign(args.begin(), args.end());
  plan.existing = options.existing;
  plan.concurrency = options.jobs;
  plan.reviewPage = choices.writesReviewPage();

  std::optional<PlannedLUT> lut;
  if (choices.loadedLUT && choices.loadedLUT->sourceURL) {
    const fs::path path = fs::absolute(*choices.loadedLUT->sourceURL).lexically_normal();
    try {
      lut = PlannedLUT{path, sha256Hex(readRegularFile(path, kCubeLUTFileSizeLimit)),
                       choices.loadedLUT->displayName()};
    } catch (const FileReadError& e) {
      throw SetupError{e.message()};
    }
  }
  std::map<fs::path, std::string> watermarkHashes;
  for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
    const RenderJob& job = batch.jobs[i];
    PlannedJob planned;
    planned.source = job.source;
    planned.destination = job.destination;
    planned.duration = batch.durations[i];
    if (job.lut) planned.lut = lut;
    planned.filterSettings = job.filterSettings;
    // Named absolutely, as the LUT, and with its content, so that every shard marks its clips
    // with the picture the plan was made with.
    if (auto& mark = planned.filterSettings.watermark; mark && mark->kind == WatermarkKind::image) {
      const fs::path path = fs::absolute(mark->content).lexically_normal();
      mark->content = path.string();
      auto known = watermarkHashes.find(path);
      if (known == watermarkHashes.end()) {
        try {
          known = watermarkHashes
                      .emplace(path, sha256Hex(readRegularFile(path, kPlannedWatermarkSizeLimit)))
                      .first;
        } catch (const FileReadError& e) {
          throw SetupError{e.message()};
        }
      }
      planned.watermarkSha256 = known->second;
    }
    planned.outputSettings = job.outputSettings;
    if (const auto name = batch.clipNames.find(job.source); name != batch.clipNames.end()) {
      planned.clipName = name->second;
    }
    plan.jobs.push_back(std::move(planned));
  }
  for (const auto& job : batch.skippedExisting) {
    PlannedSkip skip;
    skip.source = job.source;
    skip.destination = job.destination;
    if (const auto name = batch.clipNames.find(job.source); name != batch.clipNames.end()) {
      skip.clipName = name->second;
    }
    if (job.lut) skip.lutName = job.lut->displayName();
    skip.lutStrength = job.filterSettings.lutStrength;
    plan.skipped.push_back(std::move(skip));
  }
  return plan;
}

int run(std::span<const std::string> args) {
  BatchOptions options;
  BatchChoices choices;
  fs::path out;
  try {
    auto specs = batchOptionSpecs();
    specs.push_back({"out", true});
    const Arguments parsed(args, specs);
    const auto outText = parsed.value("out");
    if (!outText || outText->empty()) throw UsageError("Keine Plandatei angegeben (--out).");
    out = fs::absolute(*outText).lexically_normal();
    refuseOverwritingNonPlan(out);
    options = batchOptionsFrom(parsed);
    // Other machines read the plan: every path in it must stand on its own.
    options.destination = fs::absolute(options.destination).lexically_normal();
    silenceMediaLog();  // before the watermark image is checked
    choices = choicesFor(options);
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  } catch (const SetupError& e) {
    std::cerr << e.message << '\n';
    return kExitFailure;
  }

  InterruptWatcher interrupt;
  BatchPlan plan;
  try {
    const PreparedBatch batch = prepareBatch(options, choices);
    if (interrupt.interrupted()) {
      std::cerr << "Abgebrochen.\n";
      return kExitInterrupted;
    }
    plan = makePlan(args, options, choices, batch);
  } catch (const SetupError& e) {
    std::cerr << e.message << '\n';
    return kExitFailure;
  } catch (const ExistingOutputsFound& found) {
    printExistingOutputs(found);
    return kExitUsage;
  }

  std::string encoded;
  try {
    encoded = encodeBatchPlan(plan);
  } catch (const BatchPlanError& e) {
    std::cerr << e.message() << '\n';
    return kExitFailure;
  }
  if (!writeFileAtomically(out, encoded)) {
    std::cerr << "Der Plan kann nicht geschrieben werden: " << out.string() << '\n';
    return kExitFailure;
  }

  double seconds = 0;
  for (const auto& job : plan.jobs) seconds += job.duration;
  const auto estimate = estimatedBytes(plan);
  const auto space = freeSpace(plan.destinationFolder);
  if (options.json) {
    const nlohmann::ordered_json summary = {{"plan", out.string()},
                                            {"clips", plan.jobs.size()},
                                            {"duration", seconds},
                                            {"estimatedBytes", estimate},
                                            {"freeBytes", space ? nlohmann::ordered_json(*space)
                                                                : nlohmann::ordered_json()},
                                            {"skipped", plan.skipped.size()}};
    std::cout << summary.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    std::cout << "Plan geschrieben: " << out.string() << '\n'
              << plan.jobs.size() << (plan.jobs.size() == 1 ? " Clip" : " Clips")
              << " · Laufzeit " << remainingTimeText(seconds) << " · Ausgabe "
              << estimateText(estimate, space) << '\n';
    if (!estimateFits(estimate, space)) {
      std::cout << "Die Ausgaben passen voraussichtlich nicht auf das Ziel-Volume.\n";
    }
    if (!plan.skipped.empty()) {
      std::cout << plan.skipped.size()
                << (plan.skipped.size() == 1 ? " vorhandene Ausgabe wird"
                                             : " vorhandene Ausgaben werden")
                << " übersprungen.\n";
    }
  }
  return kExitOK;
}

const CommandRegistration registration{
    Command{"plan", "Stapel planen, um ihn verteilt zu rendern (run-plan, summarize)", kUsage,
            run}};

}  // namespace
}  // namespace tonaldock::cli
