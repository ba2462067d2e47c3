// tonal-dock-cli run-plan PLAN.json --shard I/N: renders one piece of a plan. Every process
// computes the same split from the plan alone, so a scheduler can start the pieces anywhere.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "TonalDockCore/batch/batch_coordinator.h"
#include "TonalDockCore/batch/batch_plan.h"
#include "TonalDockCore/batch/content_hash.h"
#include "TonalDockCore/batch/destination_root.h"
#include "TonalDockCore/bounded_file.h"
#include "TonalDockCore/system_error_text.h"
#include "TonalDockCore/batch/job_builder.h"
#include "TonalDockCore/batch/path_map.h"
#include "TonalDockCore/batch/render_engine_adapter.h"
#include "TonalDockCore/batch/shard_result.h"
#include "TonalDockCore/batch/shard_split.h"
#include "TonalDockCore/batch/source_files.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/transcode/temp_output.h"
#include "TonalDockCore/transcode/watermark_picture.h"
#include "cli/arguments.h"
#include "cli/atomic_file.h"
#include "cli/batch_display.h"
#include "cli/batch_options.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/path_map_option.h"
#include "cli/summary_output.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli run-plan PLAN.json --shard I/N --dest-root ORDNER [OPTIONEN]\n"
    "       tonal-dock-cli run-plan PLAN.json --shard env [--shards N] --dest-root ORDNER\n"
    "                                                            [OPTIONEN]\n"
    "\n"
    "Rendert einen Teil (Shard) eines mit „plan“ erstellten Plans. Die Clips werden nach ihrer\n"
    "Dauer auf die Shards verteilt; die Aufteilung folgt allein aus dem Plan, so dass jeder\n"
    "Rechner dieselbe bestimmt. Shards werden wie die Array-Aufgaben der Scheduler ab 0\n"
    "gezählt: --shard 0/3, 1/3 und 2/3 rendern zusammen den ganzen Plan. Das Ergebnis steht in\n"
    "PLAN.results/shard-I-of-N.json (während des Laufs nach jedem Clip erneuert).\n"
    "\n"
    "Wird derselbe Shard erneut gestartet (etwa nachdem ein Rechner ausgefallen ist), bleiben\n"
    "die Ausgaben stehen, die er schon als fertig gemeldet hat, übrig gebliebene temporäre\n"
    "Dateien (.sb-) abgebrochener Läufe werden entfernt und der Rest wird gerendert. Über\n"
    "Dateien, die beim Planen schon da waren, hat der Plan entschieden; was seither an einem\n"
    "Ziel entstanden ist, bleibt stehen und der Clip schlägt fehl (außer der Plan wurde mit\n"
    "--existing replace erstellt). Läuft derselbe Shard schon in einem anderen Prozess, wird\n"
    "nichts getan (Sperre PLAN.results/shard-I-of-N.lock). Eine LUT, deren Inhalt nicht mehr\n"
    "dem Plan entspricht, wird abgelehnt, bevor irgendetwas gerendert wird. SIGTERM bricht\n"
    "wie Strg-C sauber ab.\n"
    "\n"
    "Geschrieben wird nur unterhalb des Ordners, den --dest-root auf diesem Rechner nennt:\n"
    "Ein Plan, dessen Ziele (nach --path-map und Verknüpfungen) woanders liegen, relativ\n"
    "sind oder „..“ enthalten, wird abgelehnt, bevor irgendetwas geschrieben wird.\n"
    "Unterhalb dieses Ordners werden keine Verknüpfungen verfolgt: Steht (oder gerät während\n"
    "des Laufs) eine Verknüpfung an die Stelle eines Zielordners, wird dort nichts geschrieben.\n"
    "\n"
    "Optionen:\n"
    "  --shard I/N               Shard I von N (I von 0 bis N-1)\n"
    "  --shard env               den Shard aus der Umgebung des Schedulers nehmen: Slurm-Array\n"
    "                            (SLURM_ARRAY_TASK_ID, _COUNT, _MIN und _STEP) oder Kubernetes\n"
    "                            Indexed Job (JOB_COMPLETION_INDEX, dazu --shards N)\n"
    "  --shards N                Anzahl der Shards für --shard env mit JOB_COMPLETION_INDEX\n"
    "  --dest-root ORDNER        der Ordner, unter dem alle Ziele liegen müssen, meist der\n"
    "                            Zielordner des Plans (wird angelegt, wenn nötig)\n"
    "  --path-map VON=NACH       Pfade, die mit VON beginnen, unter NACH suchen, für Rechner,\n"
    "                            die die Ablage woanders eingehängt haben (wiederholbar; nur\n"
    "                            ganze Pfadteile, das längste VON gilt)\n"
    "  --jobs N                  so viele Clips gleichzeitig (Vorgabe aus dem Plan, sonst nach\n"
    "                            Prozessoren)\n"
    "  --json                    die Zusammenfassung des Shards als JSON auf der Standardausgabe\n"
    "\n"
    "Exit-Status: 0 alles fertig oder übersprungen, 1 Fehler (auch eine geänderte LUT oder\n"
    "derselbe Shard schon in Arbeit), 2 Aufruffehler oder ein unbrauchbarer Plan (auch Ziele\n"
    "außerhalb von --dest-root oder über Quell-Clips), 130 abgebrochen (Strg-C, SIGTERM).\n";

std::optional<long long> wholeNumber(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

[[noreturn]] void invalidShard(const std::string& shown) {
  throw UsageError("Ungültiger Shard: " + shown +
                   ". Erwartet I/N mit 0 ≤ I < N, etwa 0/3, 1/3 und 2/3.");
}

ShardSelection checkedSelection(long long index, long long count, const std::string& shown) {
  if (count < 1 || index < 0 || index >= count || count > 1'000'000) invalidShard(shown);
  return {static_cast<int>(index), static_cast<int>(count)};
}

std::optional<long long> environmentNumber(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  const auto value = wholeNumber(text);
  if (!value) {
    throw UsageError(std::string("Die Umgebungsvariable ") + name + " ist keine Zahl: " + text);
  }
  return value;
}

// Slurm numbers the tasks of "--array=1-8" from 1 and of "--array=0-14:2" in steps; the shard
// is the task's position in the array.
ShardSelection selectionFromEnvironment(std::optional<long long> shards) {
  if (const auto id = environmentNumber("SLURM_ARRAY_TASK_ID")) {
    const auto count = environmentNumber("SLURM_ARRAY_TASK_COUNT");
    if (!count) throw UsageError("SLURM_ARRAY_TASK_ID ist gesetzt, SLURM_ARRAY_TASK_COUNT nicht.");
    const long long first = environmentNumber("SLURM_ARRAY_TASK_MIN").value_or(0);
    const long long step = std::max(1LL, environmentNumber("SLURM_ARRAY_TASK_STEP").value_or(1));
    if (shards && *shards != *count) {
      throw UsageError("--shards " + std::to_string(*shards) + " passt nicht zum Slurm-Array mit " +
                       std::to_string(*count) + " Aufgaben.");
    }
    const std::string shown = "Slurm-Aufgabe " + std::to_string(*id) + " von " +
                              std::to_string(*count);
    if ((*id - first) % step != 0) invalidShard(shown);
    return checkedSelection((*id - first) / step, *count, shown);
  }
  if (const auto index = environmentNumber("JOB_COMPLETION_INDEX")) {
    if (!shards) {
      throw UsageError("JOB_COMPLETION_INDEX nennt nur den Index: bitte --shards N angeben "
                       "(die „completions“ des Jobs).");
    }
    return checkedSelection(*index, *shards,
                            "JOB_COMPLETION_INDEX=" + std::to_string(*index) + " von " +
                                std::to_string(*shards));
  }
  throw UsageError(
      "--shard env: weder SLURM_ARRAY_TASK_ID noch JOB_COMPLETION_INDEX ist gesetzt.");
}

struct Options {
  fs::path plan;
  fs::path destinationRoot;
  ShardSelection shard;
  PathMap paths;
  std::optional<int> jobs;
  bool json = false;
};

Options parseOptions(std::span<const std::string> args) {
  const Arguments parsed(args, {{"shard", true},
                                {"shards", true},
                                {"dest-root", true},
                                {"path-map", true},
                                {"jobs", true},
                                {"json", false}});
  Options o;
  if (parsed.positionals().size() != 1 || parsed.positionals().front().empty()) {
    throw UsageError("Bitte genau einen Plan angeben.");
  }
  o.plan = parsed.positionals().front();
  const auto root = parsed.value("dest-root");
  if (!root || root->empty()) {
    throw UsageError("Kein Zielbereich angegeben (--dest-root ORDNER): Ein Plan schreibt nur "
                     "unterhalb eines Ordners, den dieser Rechner festlegt.");
  }
  o.destinationRoot = *root;
  const auto shards = parsed.integerValue("shards");
  const auto shard = parsed.value("shard");
  if (!shard) throw UsageError("Kein Shard angegeben (--shard I/N oder --shard env).");
  if (*shard == "env") {
    o.shard = selectionFromEnvironment(shards);
  } else {
    const auto slash = shard->find('/');
    const auto index = wholeNumber(std::string_view(*shard).substr(0, slash));
    const auto count = slash == std::string::npos
                           ? std::nullopt
                           : wholeNumber(std::string_view(*shard).substr(slash + 1));
    if (!index || !count) invalidShard(*shard);
    if (shards && *shards != *count) {
      throw UsageError("--shards " + std::to_string(*shards) + " passt nicht zu --shard " +
                       *shard + ".");
    }
    o.shard = checkedSelection(*index, *count, *shard);
  }
  o.paths = pathMapOption(parsed);
  if (auto jobs = parsed.integerValue("jobs")) {
    if (*jobs < 1) throw UsageError("--jobs muss mindestens 1 sein.");
    o.jobs = static_cast<int>(*jobs);
  }
  o.json = parsed.has("json");
  return o;
}

// Every LUT of the plan, read once and checked against its recorded content. The parsed LUT is
// made from exactly the bytes that were checked.
std::map<fs::path, CubeLUT> verifiedLUTs(const BatchPlan& plan, const PathMap& paths) {
  std::map<fs::path, CubeLUT> luts;
  std::map<fs::path, std::string> hashes;
  for (const auto& job : plan.jobs) {
    if (!job.lut) continue;
    const fs::path local = paths.apply(job.lut->path);
    auto known = hashes.find(job.lut->path);
    if (known == hashes.end()) {
      std::string bytes;
      try {
        bytes = readRegularFile(local, kCubeLUTFileSizeLimit);
      } catch (const FileReadError& e) {
        throw BatchPlanError::lutUnreadable(local, e.reason());
      }
      known = hashes.emplace(job.lut->path, sha256Hex(bytes)).first;
      if (known->second == job.lut->sha256) {
        std::string_view text = bytes;
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        try {
          luts.emplace(job.lut->path, CubeLUT::parse(text, local));
        } catch (const CubeLUTError&) {
          throw BatchPlanError::lutUnreadable(local);
        }
      }
    }
    if (known->second != job.lut->sha256) throw BatchPlanError::lutChanged(local);
  }
  return luts;
}

// Held for the life of the process: a second process on the same shard would remove the
// first one's temporary files and write the same destinations. flock() also holds across
// machines on NFS, where Linux maps it onto the server's byte-range locks.
class ShardLock {
 public:
  explicit ShardLock(const fs::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) throw SetupError{"Die Sperrdatei " + file.string() + " kann nicht angelegt werden."};
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      throw SetupError{"Dieser Shard läuft bereits in einem anderen Prozess (" + file.string() +
                       " ist gesperrt). Nichts wurde getan."};
    }
  }
  ~ShardLock() { ::close(fd_); }
  ShardLock(const ShardLock&) = delete;
  ShardLock& operator=(const ShardLock&) = delete;

 private:
  int fd_;
};

// A plan that would write where it must not, found before anything is written.
struct UnsafePlan {
  std::string message;
};

std::string jobLabel(std::size_t index, const fs::path& source) {
  return "Auftrag " + std::to_string(index + 1) + " (" + source.filename().string() + ")";
}

// Every destination of the plan, this shard's or not, rendered or skipped, must lie inside
// the root this machine chose; none that is rendered may be a file of the source.
void checkDestinations(const BatchPlan& plan, const Options& options) {
  const auto root = DestinationRoot::of(options.destinationRoot);
  if (!root) {
    throw UnsafePlan{"Der Zielbereich " + options.destinationRoot.string() +
                     " ist kein Ordner (--dest-root)."};
  }
  std::vector<std::pair<fs::path, fs::path>> all;  // source, destination, both mapped
  for (const auto& job : plan.jobs) {
    all.emplace_back(options.paths.apply(job.source), options.paths.apply(job.destination));
  }
  for (const auto& skip : plan.skipped) {
    all.emplace_back(options.paths.apply(skip.source), options.paths.apply(skip.destination));
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!root->contains(all[i].second)) {
      throw UnsafePlan{jobLabel(i, all[i].first) + ": Das Ziel " + all[i].second.string() +
                       " liegt nicht im Zielbereich " + root->path().string() +
                       " (--dest-root). Nichts wurde geschrieben."};
    }
  }
  // The plan's own clips, and whatever already stands at a destination inside its source
  // folder, unless in a destination folder of its own below it: what a scan of the source
  // looked at. The folder is not walked, a plan may name "/" as its source.
  SourceFiles sources;
  for (const auto& [source, destination] : all) sources.add(source);
  const auto sourceTree = DestinationRoot::of(options.paths.apply(plan.source));
  const auto outputTree = DestinationRoot::of(options.paths.apply(plan.destinationFolder));
  const bool outputsApart = sourceTree && outputTree && sourceTree->contains(outputTree->path());
  // Skipped outputs stay as they are.
  std::vector<RenderJob> rendered;
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    const fs::path& destination = all[i].second;
    std::error_code error;
    if (sourceTree && fs::exists(destination, error) && sourceTree->contains(destination) &&
        !(outputsApart && outputTree->contains(destination))) {
      sources.add(destination);
    }
    rendered.push_back(RenderJob{all[i].first, destination, std::nullopt, {}, {}});
  }
  if (const auto refused = refuseReplacingSources(rendered, sources)) {
    throw UnsafePlan{refused->failures.front().reason + " Nichts wurde geschrieben."};
  }
}

// Every pending job's destination written through `root`, held open now. The root is the
// operator's choice on this machine and is made here when missing.
std::optional<BatchSummary> holdDestinationRoot(std::vector<RenderJob>& pending,
                                                const fs::path& destinationRoot) {
  const auto root = DestinationRoot::of(destinationRoot);
  std::error_code error;
  if (root) fs::create_directories(root->path(), error);
  auto held = root ? media::HeldRoot::open(root->path(), fs::absolute(destinationRoot, error))
                   : nullptr;
  if (!held) {
    BatchSummary summary;
    summary.failed = static_cast<long long>(pending.size());
    summary.failures.push_back(BatchFailure{
        destinationRoot, "Der Zielbereich " + destinationRoot.string() +
                             " lässt sich nicht öffnen: " + describeSystemError(errno)});
    return summary;
  }
  for (auto& job : pending) job.destinationRoot = held;
  return std::nullopt;
}

// An earlier attempt's result, when there is a readable one; anything else is started afresh.
std::optional<std::string> readResultFile(const fs::path& file) {
  try {
    return readRegularFile(file, kShardResultSizeLimit);
  } catch (const FileReadError&) {
    return std::nullopt;
  }
}

double secondsSinceEpoch() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t fileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

// The engine renames its temporary file onto the destination only once the output is
// complete, and the shard records every clip that finished right afterwards: a destination an
// earlier attempt recorded as finished, still of the size it had then, is complete. Anything
// else is rendered (again) and replaces what is there; the plan has decided about outputs
// that existed when it was made.
bool isComplete(const fs::path& destination, const ShardJobResult* earlier) {
  std::error_code error;
  return earlier && earlier->state.kind() == JobState::Kind::finished &&
         fs::is_regular_file(destination, error) && fileSize(destination) == earlier->outputBytes;
}

BatchSummary summaryOf(const ShardResult& result, const BatchPlan& plan, double elapsed) {
  BatchSummary s;
  s.wasCancelled = result.wasCancelled;
  s.elapsed = elapsed;
  for (const auto& job : result.jobs) {
    switch (job.state.kind()) {
      case JobState::Kind::finished:
        ++s.finished;
        s.inputBytes += job.inputBytes;
        s.outputBytes += job.outputBytes;
        break;
      case JobState::Kind::failed:
        ++s.failed;
        s.failures.push_back({plan.jobs[job.index].source, job.state.reason()});
        break;
      case JobState::Kind::skipped:  // only the cancellation leaves a job skipped here
        ++s.skipped;
        ++s.cancelled;
        break;
      default:
        break;
    }
  }
  return s;
}

int run(std::span<const std::string> args) {
  Options options;
  BatchPlan plan;
  try {
    options = parseOptions(args);
    plan = readBatchPlan(options.plan);
    checkDestinations(plan, options);
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  } catch (const BatchPlanError& e) {
    std::cerr << e.message() << '\n';
    return kExitUsage;
  } catch (const UnsafePlan& e) {
    std::cerr << e.message << '\n';
    return kExitUsage;
  }

  silenceMediaLog();
  StopHook stopHook;
  InterruptWatcher interrupt([&stopHook] { stopHook.stop(); });

  const auto split = splitIntoShards(plan.durations(), options.shard.count);
  const auto& mine = split[static_cast<std::size_t>(options.shard.index)];
  const fs::path results = resultsFolder(options.plan);
  const fs::path resultFile = results / options.shard.resultFileName();
  std::map<fs::path, CubeLUT> luts;
  std::unique_ptr<ShardLock> lock;
  try {
    luts = verifiedLUTs(plan, options.paths);
    std::error_code error;
    fs::create_directories(results, error);
    if (!fs::is_directory(results, error)) {
      throw SetupError{"Der Ergebnisordner " + results.string() + " kann nicht angelegt werden."};
    }
    fs::path lockFile = resultFile;
    lockFile.replace_extension(".lock");
    lock = std::make_unique<ShardLock>(lockFile);
  } catch (const BatchPlanError& e) {
    std::cerr << e.message() << '\n';
    return kExitFailure;
  } catch (const SetupError& e) {
    std::cerr << e.message << '\n';
    return kExitFailure;
  }

  // What an earlier attempt of this shard reported, if it belongs to this plan.
  std::map<std::size_t, ShardJobResult> earlier;
  if (const auto text = readResultFile(resultFile)) {
    if (const auto previous = decodeShardResult(*text);
        previous && previous->planId == plan.id && previous->shard == options.shard) {
      for (const auto& job : previous->jobs) earlier.emplace(job.index, job);
    }
  }

  // Whatever killed attempts left half-written, beside skipped outputs too; files of
  // writers still at work stay.
  std::vector<fs::path> destinations;
  for (const std::size_t index : mine) {
    destinations.push_back(options.paths.apply(plan.jobs[index].destination));
  }
  for (const auto& skip : plan.skipped) {
    destinations.push_back(options.paths.apply(skip.destination));
  }
  media::TemporaryOutput::removeLeftovers(destinations);

  ShardResult result;
  result.planId = plan.id;
  result.shard = options.shard;
  result.started = secondsSinceEpoch();
  std::vector<RenderJob> pending;
  // Of the pending jobs: where in result.jobs they stand, and their destination here.
  std::map<fs::path, std::pair<std::size_t, fs::path>> slotOfSource;
  // The pending jobs' watermark pictures (mapped) and what the plan says they contain.
  std::set<std::pair<fs::path, std::string>> plannedWatermarks;
  for (const std::size_t index : mine) {
    const PlannedJob& planned = plan.jobs[index];
    RenderJob job{options.paths.apply(planned.source), options.paths.apply(planned.destination),
                  std::nullopt, planned.filterSettings, planned.outputSettings};
    if (planned.lut) job.lut = luts.at(planned.lut->path);
    // The watermark image lies on the share like the clips.
    const auto& mark = job.filterSettings.watermark;
    if (mark && mark->kind == WatermarkKind::image) {
      job.filterSettings.watermark->content = options.paths.apply(mark->content).string();
    }
    job.replaceExisting = plan.existing == ExistingOutputPolicy::replace;
    job.listedDuration = planned.duration;
    const auto before = earlier.find(index);
    if (isComplete(job.destination, before == earlier.end() ? nullptr : &before->second)) {
      result.jobs.push_back({index, JobState::finished(), fileSize(job.source),
                             fileSize(job.destination)});
    } else {
      slotOfSource.emplace(job.source, std::pair{result.jobs.size(), job.destination});
      result.jobs.push_back({index, JobState::waiting(), 0, 0});
      if (mark && mark->kind == WatermarkKind::image && planned.watermarkSha256) {
        plannedWatermarks.emplace(fs::path(mark->content), *planned.watermarkSha256);
      }
      pending.push_back(std::move(job));
    }
  }

  // Nothing is rendered without the watermark it was planned with: of the recorded content
  // where the plan has it, and usable as a picture.
  std::map<fs::path, std::string> contents;  // each picture's hash as it is now, read once
  for (const auto& [picture, sha256] : plannedWatermarks) {
    auto known = contents.find(picture);
    if (known == contents.end()) {
      try {
        known = contents
                    .emplace(picture,
                             sha256Hex(readRegularFile(picture, kPlannedWatermarkSizeLimit)))
                    .first;
      } catch (const FileReadError& e) {
        std::cerr << WatermarkError::unreadable(picture, e.reason()).message()
                  << " Nichts wurde gerendert.\n";
        return kExitFailure;
      }
    }
    if (known->second != sha256) {
      std::cerr << BatchPlanError::watermarkChanged(picture).message() << '\n';
      return kExitFailure;
    }
  }
  if (const auto failed = checkWatermark(pending)) {
    std::cerr << failed->failures.front().reason << " Nichts wurde gerendert.\n";
    return kExitFailure;
  }

  bool resultWritable = true;
  const auto save = [&] {
    if (!writeFileAtomically(resultFile, encodeShardResult(result)) && resultWritable) {
      resultWritable = false;
      std::cerr << "Das Ergebnis kann nicht geschrieben werden: " << resultFile.string() << '\n';
    }
  };
  save();

  BatchSummary rendered;
  if (!pending.empty()) {
    // From here on the destinations are reached only through the root, held open: a folder
    // swapped for a link after the check above leads nowhere.
    std::optional<BatchSummary> failed = holdDestinationRoot(pending, options.destinationRoot);
    if (!failed) failed = createOutputFolders(pending, options.paths.apply(plan.destinationFolder));
    if (failed) {
      for (auto& job : result.jobs) {
        if (job.state.kind() == JobState::Kind::waiting) {
          job.state = JobState::failed(failed->failures.front().reason);
        }
      }
    } else {
      auto engine =
          std::make_shared<const RenderEngine>(image::RenderContext::makeUnmanaged());
      BatchCoordinator coordinator(std::make_shared<const RenderEngineAdapter>(engine),
                                   options.jobs ? options.jobs : plan.concurrency);
      StopHook::Scope cancellable(stopHook, [&coordinator] { coordinator.cancel(); });
      BatchDisplay display(pending, stderrIsTerminal());
      // Final states arrive on this thread one at a time; the result is saved after each, so a
      // retry after a crash knows what was done.
      rendered = coordinator.run(pending, [&](const JobStatus& status) {
        display.update(status);
        if (!status.state.isFinal()) return;
        const auto slot = slotOfSource.find(status.source);
        if (slot == slotOfSource.end()) return;
        ShardJobResult& job = result.jobs[slot->second.first];
        job.state = status.state;
        if (status.state.kind() == JobState::Kind::finished) {
          job.inputBytes = fileSize(status.source);
          job.outputBytes = fileSize(slot->second.second);
        }
        save();
      });
      display.end();
    }
  }

  result.complete = true;
  result.wasCancelled = rendered.wasCancelled || interrupt.interrupted();
  result.ended = secondsSinceEpoch();
  save();

  const BatchSummary summary = summaryOf(result, plan, rendered.elapsed);
  if (options.json) {
    auto json = summaryJSON(summary);
    json["shard"] = options.shard.index;
    json["shards"] = options.shard.count;
    std::cout << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    std::cout << "Shard " << options.shard.label() << " · ";
    printSummary(summary);
  }
  std::cout.flush();
  if (interrupt.interrupted()) return kExitInterrupted;
  if (summary.failed > 0 || !resultWritable) return kExitFailure;
  return kExitOK;
}

const CommandRegistration registration{
    Command{"run-plan", "einen Teil (Shard) eines Plans rendern", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
