// tonal-dock-cli summarize PLAN.json: the shards' results of a plan merged into the summary a
// single render of the whole batch prints, with the shards that have not reported named.

#include <iostream>
#include <set>
#include <string>
#include <system_error>

#include "TonalDockCore/batch/batch_plan.h"
#include "TonalDockCore/bounded_file.h"
#include "TonalDockCore/batch/shard_result.h"
#include "TonalDockCore/batch/shard_split.h"
#include "cli/arguments.h"
#include "cli/atomic_file.h"
#include "cli/command.h"
#include "cli/path_map_option.h"
#include "cli/review_page_output.h"
#include "cli/summary_output.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli summarize PLAN.json [--json] [--shards N] [--review-page]\n"
    "\n"
    "Fasst die Ergebnisse der Shards eines Plans (PLAN.results/shard-I-of-N.json) zu der\n"
    "Zusammenfassung zusammen, die „render“ für den ganzen Stapel ausgäbe: fertig,\n"
    "übersprungen, Fehler mit Gründen, verarbeitete und erzeugte Bytes, Ersparnis. Shards ohne\n"
    "Ergebnis und Shards, deren Prozess nicht zu Ende kam, werden genannt. Eine als fertig\n"
    "gemeldete Ausgabe, die inzwischen fehlt oder eine andere Größe hat, zählt als Fehler.\n"
    "\n"
    "Optionen:\n"
    "  --path-map VON=NACH       Pfade, die mit VON beginnen, unter NACH suchen (wie bei\n"
    "                            run-plan; wiederholbar)\n"
    "  --shards N                Anzahl der Shards (Vorgabe: aus den vorliegenden Ergebnissen)\n"
    "  --review-page             die Übersichtsseite (index.html) der Kunden-Vorschauen in den\n"
    "                            Zielordner schreiben, sobald alle Shards gemeldet haben\n"
    "                            (ohne die Option, wenn der Plan mit --review-page erstellt\n"
    "                            wurde); nur einmal je Plan\n"
    "  --json                    die Zusammenfassung als JSON auf der Standardausgabe\n"
    "\n"
    "Exit-Status: 0 alles fertig oder übersprungen, 1 ein Clip mit Fehler oder ohne Ausgabe\n"
    "(auch abgebrochen oder in einem Shard ohne Ergebnis),\n"
    "2 Aufruffehler oder ein unbrauchbarer Plan.\n";

// The previews of the plan that are there: rendered by a shard, or found in place.
std::vector<ReviewEntry> reviewEntries(const BatchPlan& plan, const std::vector<ShardResult>& results,
                                       const PathMap& paths) {
  std::vector<bool> finished(plan.jobs.size(), false);
  for (const auto& result : results) {
    for (const auto& job : result.jobs) {
      if (job.index < finished.size() && job.state.kind() == JobState::Kind::finished) {
        finished[job.index] = true;
      }
    }
  }
  const auto nameOf = [](const std::optional<std::string>& clipName, const fs::path& source) {
    return clipName.value_or(source.filename().string());
  };
  std::vector<ReviewEntry> entries;
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    if (!finished[i]) continue;
    const PlannedJob& job = plan.jobs[i];
    ReviewEntry entry;
    entry.source = paths.apply(job.source);
    entry.destination = paths.apply(job.destination);
    entry.name = nameOf(job.clipName, job.source);
    if (job.lut) entry.lutName = job.lut->name.value_or(job.lut->path.stem().string());
    entry.lutStrength = job.filterSettings.lutStrength;
    entries.push_back(std::move(entry));
  }
  for (const auto& skip : plan.skipped) {
    ReviewEntry entry;
    entry.source = paths.apply(skip.source);
    entry.destination = paths.apply(skip.destination);
    entry.name = nameOf(skip.clipName, skip.source);
    entry.lutName = skip.lutName;
    entry.lutStrength = skip.lutStrength;
    entry.existedBefore = true;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The page once per plan: a later summary names the one written, so that "number" does not
// add another page with every call. The note lies beside the shards' results.
std::optional<ReviewPageOutcome> reviewPage(const fs::path& planFile, const BatchPlan& plan,
                                            const std::vector<ShardResult>& results,
                                            const PathMap& paths) {
  const fs::path note = resultsFolder(planFile) / "review-page.txt";
  try {
    const fs::path written = readRegularFile(note, 64 * 1024);
    std::error_code error;
    if (!written.empty() && fs::is_regular_file(written, error)) {
      return ReviewPageOutcome{ReviewPageOutcome::Kind::keptExisting, written, {}};
    }
  } catch (const FileReadError&) {
  }
  auto outcome = writeReviewPage(paths.apply(plan.destinationFolder),
                                 reviewEntries(plan, results, paths),
                                 plan.existing.value_or(ExistingOutputPolicy::skip));
  if (outcome.kind == ReviewPageOutcome::Kind::written) {
    writeFileAtomically(note, outcome.page.string());
  }
  return outcome;
}

std::string clipCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " Clip" : " Clips"); }

// A shard reports what it wrote; someone may have removed or replaced an output since.
void forgetMissingOutputs(ShardResult& result, const BatchPlan& plan, const PathMap& paths) {
  for (auto& job : result.jobs) {
    if (job.state.kind() != JobState::Kind::finished || job.index >= plan.jobs.size()) continue;
    const fs::path output = paths.apply(plan.jobs[job.index].destination);
    std::error_code error;
    const auto size = fs::file_size(output, error);
    if (error || !fs::is_regular_file(output, error)) {
      job.state = JobState::failed("Die Ausgabe " + output.string() + " ist nicht mehr da.");
    } else if (static_cast<std::int64_t>(size) != job.outputBytes) {
      job.state = JobState::failed("Die Ausgabe " + output.string() +
                                   " wurde seit dem Rendern verändert.");
    }
  }
}

int run(std::span<const std::string> args) {
  fs::path planFile;
  std::optional<long long> shards;
  bool json = false;
  bool wantsPage = false;
  BatchPlan plan;
  PathMap paths;
  try {
    const Arguments parsed(
        args, {{"shards", true}, {"path-map", true}, {"json", false}, {"review-page", false}});
    if (parsed.positionals().size() != 1 || parsed.positionals().front().empty()) {
      throw UsageError("Bitte genau einen Plan angeben.");
    }
    planFile = parsed.positionals().front();
    shards = parsed.integerValue("shards");
    if (shards && (*shards < 1 || *shards > 1'000'000)) {
      throw UsageError("--shards muss mindestens 1 sein.");
    }
    json = parsed.has("json");
    paths = pathMapOption(parsed);
    plan = readBatchPlan(planFile);
    wantsPage = parsed.has("review-page") || plan.reviewPage;
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  } catch (const BatchPlanError& e) {
    std::cerr << e.message() << '\n';
    return kExitUsage;
  }

  // Results of this plan only: a plan written anew under the same name starts from nothing.
  std::vector<ShardResult> results;
  std::set<int> counts;
  std::error_code error;
  for (fs::directory_iterator it(resultsFolder(planFile), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() != ".json") continue;
    std::string text;
    try {
      text = readRegularFile(it->path(), kShardResultSizeLimit);
    } catch (const FileReadError& e) {
      std::cerr << e.message() << " Es wird übergangen.\n";
      continue;
    }
    auto result = decodeShardResult(text);
    // A result counts only under its own name, so a stray copy cannot count twice.
    if (!result || result->planId != plan.id ||
        it->path().filename() != result->shard.resultFileName()) {
      continue;
    }
    counts.insert(result->shard.count);
    forgetMissingOutputs(*result, plan, paths);
    results.push_back(std::move(*result));
  }

  int count = 1;
  if (shards) {
    count = static_cast<int>(*shards);
  } else if (counts.size() > 1) {
    std::string list;
    for (const int c : counts) list += (list.empty() ? "" : ", ") + std::to_string(c);
    std::cerr << "Die Ergebnisse stammen aus verschiedenen Aufteilungen (" << list
              << " Shards). Bitte mit --shards angeben, welche gilt.\n";
    return kExitUsage;
  } else if (counts.size() == 1) {
    count = *counts.begin();
  } else if (!plan.jobs.empty()) {
    if (json) {
      nlohmann::ordered_json out = summaryJSON(BatchSummary{});
      out["shards"] = nullptr;
      out["unreportedShards"] = nullptr;
      std::cout << out.dump() << '\n';
    } else {
      std::cout << "Noch kein Shard hat ein Ergebnis gemeldet (" << clipCount(plan.jobs.size())
                << " im Plan).\n";
    }
    return kExitFailure;
  }

  const MergedResults merged = mergeShardResults(plan, count, results);
  const auto split = splitIntoShards(plan.durations(), count);
  // Every shard with clips has reported its end: only then is the page the whole batch's.
  bool allReported = merged.unfinished.empty();
  for (const int shard : merged.unreported) {
    allReported = allReported && split[static_cast<std::size_t>(shard)].empty();
  }
  std::optional<ReviewPageOutcome> page;
  if (wantsPage && allReported) page = reviewPage(planFile, plan, results, paths);
  if (json) {
    auto out = summaryJSON(merged.summary);
    out["shards"] = count;
    out["unreportedShards"] = merged.unreported;
    out["unfinishedShards"] = merged.unfinished;
    nlohmann::ordered_json notRendered = nlohmann::ordered_json::array();
    for (const auto index : merged.notRendered) notRendered.push_back(plan.jobs[index].source.string());
    out["notRendered"] = notRendered;
    if (page) out["reviewPage"] = reviewPageJSON(*page);
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    printSummary(merged.summary);
    const auto label = [&](int shard) {
      return ShardSelection{shard, count}.label();
    };
    for (const int shard : merged.unreported) {
      // A shard the split gave no clip has nothing to report.
      if (split[static_cast<std::size_t>(shard)].empty()) continue;
      std::cout << "Ohne Ergebnis: Shard " << label(shard) << " ("
                << clipCount(split[static_cast<std::size_t>(shard)].size()) << ")\n";
    }
    for (const int shard : merged.unfinished) {
      std::cout << "Nicht zu Ende gelaufen: Shard " << label(shard) << '\n';
    }
    if (!merged.notRendered.empty()) {
      std::cout << "Nicht gerendert: " << merged.notRendered.size() << " von "
                << clipCount(plan.jobs.size()) << '\n';
    }
    if (page) {
      printReviewPage(*page);
    } else if (wantsPage) {
      std::cout << "Die Übersichtsseite folgt, sobald alle Shards gemeldet haben.\n";
    }
  }
  std::cout.flush();
  // A shard that died after its last clip, or one without clips that never ran, misses
  // nothing: what counts is whether every clip is there.
  const bool pageFailed = page && page->kind == ReviewPageOutcome::Kind::failed;
  return merged.summary.failed == 0 && merged.notRendered.empty() && !pageFailed ? kExitOK
                                                                                 : kExitFailure;
}

const CommandRegistration registration{
    Command{"summarize", "Ergebnisse der Shards eines Plans zusammenfassen", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
