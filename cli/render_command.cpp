// tonal-dock-cli render SOURCE --dest DIR [options]: the whole batch without the application —
// scan, build the jobs as the application does, render them a few at a time, sum up.

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/batch/batch_coordinator.h"
#include "TonalDockCore/text_case.h"
#include "TonalDockCore/batch/job_builder.h"
#include "TonalDockCore/batch/media_scanner.h"
#include "TonalDockCore/batch/preset_coder.h"
#include "TonalDockCore/batch/render_engine_adapter.h"
#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/batch/summary_texts.h"
#include "TonalDockCore/image/render_context.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/terminal_progress.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli render QUELLE --dest ZIELORDNER [OPTIONEN]\n"
    "\n"
    "Rendert die Clips eines Quellordners (oder einen einzelnen Clip) in den Zielordner,\n"
    "mehrere gleichzeitig, und fasst das Ergebnis zusammen. Ein Ordner wird wie mit „scan“\n"
    "durchsucht: ohne --all nur Proxys, je Basisname der beste. Nicht lesbare Dateien werden\n"
    "genannt und ausgelassen. Dither wird eingeschaltet, sobald ein Clip 8 bit hat oder seine\n"
    "Bittiefe unbekannt ist, außer --dither oder --no-dither ist angegeben.\n"
    "\n"
    "Optionen:\n"
    "  --dest ORDNER             Zielordner (wird angelegt)\n"
    "  --lut DATEI               LUT (.cube), mit dem graduiert wird\n"
    "  --strength S              Stärke des LUTs, 0 bis 1 (Vorgabe 1)\n"
    "  --levels auto|limited|full  Behandlung des Signalbereichs (Vorgabe auto)\n"
    "  --dither, --no-dither     feines Rauschen gegen Banding ein oder aus\n"
    "  --caption TEXT            Text unten links einbrennen\n"
    "  --purpose clientPreview|editingProxy  Zweck (Vorgabe clientPreview): MP4 fürs Web\n"
    "                            oder MOV-Proxy mit Timecode und Dateinamen der Quelle\n"
    "  --codec h264|hevc         Videocodec (Vorgabe h264)\n"
    "  --bitrate N               Video-Bitrate in Bit/s (Vorgabe 10000000)\n"
    "  --audio-bitrate N         AAC-Bitrate in Bit/s, wenn der Ton neu kodiert wird\n"
    "                            (Vorgabe 192000)\n"
    "  --resolution original|hd1080|hd720  Ausgabegröße (Vorgabe original)\n"
    "  --pattern MUSTER          Dateiname ohne Endung; Platzhalter {name}, {lut}, {date},\n"
    "                            {parent} (Vorgabe je nach Zweck {name}_preview oder {name})\n"
    "  --mirror                  Unterordner der Quelle im Ziel nachbilden (ohne Proxy-Ordner)\n"
    "  --burn-in-lut, --no-burn-in-lut  LUT auch in Schnitt-Proxys einbrennen (Vorgabe ja)\n"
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

// A failure before the batch starts that is not the user's typing: message, exit status 1.
struct SetupError {
  std::string message;
};

struct Options {
  fs::path source;
  fs::path destination;
  std::optional<fs::path> lutFile;
  std::optional<float> strength;
  std::optional<DataLevels> levels;
  std::optional<bool> dither;
  std::optional<std::string> caption;
  std::optional<OutputPurpose> purpose;
  std::optional<OutputCodec> codec;
  std::optional<long long> bitrate;
  std::optional<long long> audioBitrate;
  std::optional<TargetResolution> resolution;
  std::optional<std::string> pattern;
  bool mirror = false;
  std::optional<bool> burnInLUT;
  std::optional<ExistingOutputPolicy> existing;
  std::optional<int> jobs;
  std::optional<fs::path> presetFile;
  std::optional<std::string> presetName;
  ScannerSettings scanner;
  bool json = false;
};

template <typename T>
std::optional<T> parsedChoice(const Arguments& parsed, const std::string& name,
                              std::optional<T> (*fromText)(std::string_view)) {
  auto text = parsed.value(name);
  if (!text) return std::nullopt;
  auto value = fromText(*text);
  if (!value) throw UsageError("Ungültiger Wert für --" + name + ": " + *text);
  return value;
}

// A pair of switches: absent when neither is given, an error when both are.
std::optional<bool> parsedSwitch(const Arguments& parsed, const std::string& on,
                                 const std::string& off) {
  if (parsed.has(on) && parsed.has(off)) {
    throw UsageError("--" + on + " und --" + off + " schließen einander aus.");
  }
  if (parsed.has(on)) return true;
  if (parsed.has(off)) return false;
  return std::nullopt;
}

Options parseOptions(std::span<const std::string> args) {
  const Arguments parsed(args, {{"dest", true},
                                {"lut", true},
                                {"strength", true},
                                {"levels", true},
                                {"dither", false},
                                {"no-dither", false},
                                {"caption", true},
                                {"purpose", true},
                                {"codec", true},
                                {"bitrate", true},
                                {"audio-bitrate", true},
                                {"resolution", true},
                                {"pattern", true},
                                {"mirror", false},
                                {"burn-in-lut", false},
                                {"no-burn-in-lut", false},
                                {"existing", true},
                                {"jobs", true},
                                {"preset-file", true},
                                {"preset", true},
                                {"all", false},
                                {"no-recursive", false},
                                {"json", false}});
  Options o;
  if (parsed.positionals().empty()) throw UsageError("Keine Quelle angegeben.");
  if (parsed.positionals().size() > 1) throw UsageError("Bitte genau eine Quelle angeben.");
  o.source = parsed.positionals().front();
  if (o.source.empty()) throw UsageError("Keine Quelle angegeben.");
  auto dest = parsed.value("dest");
  if (!dest || dest->empty()) throw UsageError("Kein Zielordner angegeben (--dest).");
  o.destination = *dest;

  if (auto lut = parsed.value("lut")) o.lutFile = fs::path(*lut);
  if (auto strength = parsed.doubleValue("strength")) {
    if (*strength < 0 || *strength > 1) throw UsageError("--strength muss zwischen 0 und 1 liegen.");
    o.strength = static_cast<float>(*strength);
  }
  o.levels = parsedChoice<DataLevels>(parsed, "levels", dataLevelsFromStoredValue);
  o.dither = parsedSwitch(parsed, "dither", "no-dither");
  o.caption = parsed.value("caption");
  o.purpose = parsedChoice<OutputPurpose>(parsed, "purpose", outputPurposeFromStoredValue);
  o.codec = parsedChoice<OutputCodec>(parsed, "codec", outputCodecFromStoredValue);
  o.resolution =
      parsedChoice<TargetResolution>(parsed, "resolution", targetResolutionFromStoredValue);
  for (const char* name : {"bitrate", "audio-bitrate"}) {
    if (auto rate = parsed.integerValue(name)) {
      if (*rate <= 0) throw UsageError(std::string("--") + name + " muss größer als 0 sein.");
      (std::string_view(name) == "bitrate" ? o.bitrate : o.audioBitrate) = *rate;
    }
  }
  o.pattern = parsed.value("pattern");
  o.mirror = parsed.has("mirror");
  o.burnInLUT = parsedSwitch(parsed, "burn-in-lut", "no-burn-in-lut");
  o.existing = parsedChoice<ExistingOutputPolicy>(parsed, "existing",
                                                  existingOutputPolicyFromRawValue);
  if (auto jobs = parsed.integerValue("jobs")) {
    if (*jobs < 1) throw UsageError("--jobs muss mindestens 1 sein.");
    o.jobs = static_cast<int>(*jobs);
  }
  if (parsed.has("preset-file") != parsed.has("preset")) {
    throw UsageError("--preset-file und --preset gehören zusammen.");
  }
  if (auto file = parsed.value("preset-file")) o.presetFile = fs::path(*file);
  o.presetName = parsed.value("preset");
  o.scanner.recursive = !parsed.has("no-recursive");
  o.scanner.proxiesOnly = !parsed.has("all");
  o.json = parsed.has("json");
  return o;
}

// Names are compared as the application compares them: case-insensitively.
Preset presetFromFile(const fs::path& file, const std::string& name) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in || in.bad()) {
    throw SetupError{"Die Preset-Datei " + file.string() + " kann nicht gelesen werden."};
  }
  const auto presets = PresetCoder::decode(text.str());
  const std::string wanted = lowercased(name);
  for (const auto& preset : presets) {
    if (lowercased(preset.name) == wanted) return preset;
  }
  std::string message = "Kein Preset namens „" + name + "“ in " + file.string() + ".";
  if (presets.empty()) {
    message += " Die Datei enthält keine lesbaren Presets.";
  } else {
    message += " Vorhanden:";
    for (size_t i = 0; i < presets.size(); ++i) message += (i ? ", " : " ") + presets[i].name;
    message += ".";
  }
  throw UsageError(message);
}

// The application's state after choosing the preset (if any), the purpose and every option.
BatchChoices choicesFor(const Options& o) {
  BatchChoices c;
  c.destinationFolder = o.destination;
  std::optional<fs::path> lutFile;
  if (o.presetFile) {
    const Preset preset = presetFromFile(*o.presetFile, *o.presetName);
    c.filterSettings = preset.filterSettings;
    c.outputSettings = preset.outputSettings;
    c.namingRule = preset.namingRule;
    c.burnInLUT = preset.burnInLUT;
    // The purpose is not stored; it follows from the stored output settings.
    c.outputPurpose = preset.outputSettings.container == OutputContainer::mov &&
                              preset.outputSettings.preserveTimecode
                          ? OutputPurpose::editingProxy
                          : OutputPurpose::clientPreview;
    lutFile = preset.lutURL();
  }
  if (o.purpose) {
    c.outputPurpose = *o.purpose;
    apply(*o.purpose, c.outputSettings);
    apply(*o.purpose, c.namingRule);
  } else if (!o.presetFile) {
    apply(c.outputPurpose, c.outputSettings);
    apply(c.outputPurpose, c.namingRule);
  }

  if (o.burnInLUT) c.burnInLUT = *o.burnInLUT;

  std::error_code error;
  if (o.lutFile) {
    lutFile = o.lutFile;
  } else if (lutFile && !fs::exists(*lutFile, error)) {
    // The application would render without the LUT after a warning; a script has no one to
    // read the warning, so nothing is rendered ungraded by surprise.
    if (c.outputPurpose != OutputPurpose::editingProxy || c.burnInLUT) {
      throw SetupError{"Das LUT dieses Presets ist nicht mehr da: " +
                       lutFile->filename().string()};
    }
    lutFile.reset();
  }
  if (lutFile) {
    try {
      c.loadedLUT = CubeLUT::load(*lutFile);
    } catch (const CubeLUTError& e) {
      throw SetupError{e.message()};
    }
  }
  if (o.strength) c.filterSettings.lutStrength = *o.strength;
  if (o.levels) c.filterSettings.levels = *o.levels;
  if (o.dither) c.filterSettings.dither = *o.dither;
  if (o.caption) c.filterSettings.burnInText = *o.caption;
  if (o.codec) c.outputSettings.codec = *o.codec;
  if (o.bitrate) c.outputSettings.bitrate = *o.bitrate;
  if (o.audioBitrate) c.outputSettings.audioBitrate = *o.audioBitrate;
  if (o.resolution) c.outputSettings.resolution = *o.resolution;
  if (o.pattern) c.namingRule.pattern = *o.pattern;
  if (o.mirror) c.namingRule.mirrorSourceStructure = true;
  return c;
}

// The clips of the source as the application lists them; the readable ones are returned,
// the others named on standard error.
std::vector<MediaFile> readableClips(const Options& o, BatchChoices& choices) {
  std::error_code error;
  std::vector<MediaFile> files;
  // The application works with absolute locations; "{parent}" of a clip named as "a.mov"
  // must still be its folder's name.
  const fs::path source = fs::absolute(o.source, error).lexically_normal();
  if (fs::is_directory(source, error)) {
    choices.sourceRoot = source;
    files = MediaScanner::scan(source, o.scanner);
  } else if (fs::exists(source, error)) {
    // A clip named on its own is rendered whether or not it looks like a proxy.
    choices.sourceRoot = source.parent_path();
    files.push_back(MediaScanner::probe(source, o.scanner));
  } else {
    throw SetupError{"Die Quelle " + o.source.string() + " gibt es nicht."};
  }
  std::vector<MediaFile> readable;
  for (auto& file : files) {
    if (file.isUsable()) {
      readable.push_back(std::move(file));
    } else {
      std::cerr << "Nicht lesbar, ausgelassen: " << file.url.string() << ": " << *file.unavailable
                << '\n';
    }
  }
  if (readable.empty()) {
    throw SetupError{files.size() == 1 && !fs::is_directory(source, error)
                         ? std::string("Der Clip ist nicht lesbar.")
                         : std::string("Im Ordner sind keine lesbaren Clips.")};
  }
  return readable;
}


// The coordinator's updates as the user sees them: on a terminal a bar with the overall
// percent, the clips done and the remaining time, redrawn at most every 100 ms; otherwise
// one line per clip that ends.
class BatchDisplay {
 public:
  BatchDisplay(const std::vector<RenderJob>& jobs, bool terminal)
      : bar_(terminal), total_(static_cast<long long>(jobs.size())) {
    for (const auto& job : jobs) {
      states_.emplace(job.source, JobState::waiting());
      destinations_.emplace(job.source, job.destination);
    }
  }

  // From any thread.
  void update(const JobStatus& status) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    auto it = states_.find(status.source);
    if (it == states_.end()) return;
    // Progress reports can arrive late; they must not bring an ended clip back.
    if (!status.state.isFinal() && it->second.isFinal()) return;
    it->second = status.state;
    if (status.state.isFinal()) {
      ++done_;
      if (!bar_.enabled()) printLine(status);
    }
    if (!bar_.enabled()) return;
    if (!status.state.isFinal() && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    double sum = 0;
    for (const auto& [source, state] : states_) sum += state.completedFraction();
    const double overall = total_ > 0 ? sum / static_cast<double>(total_) : 0;
    if (overall > 0.02) {
      const double elapsed = std::chrono::duration<double>(now - start_).count();
      remaining_ = elapsed * (1 - overall) / overall;
    }
    std::string detail = std::to_string(done_) + " von " + std::to_string(total_) + " Clips";
    if (remaining_) detail += " · noch " + remainingTimeText(*remaining_);
    bar_.show(overall, detail);
  }

  void end() { bar_.end(); }

 private:
  void printLine(const JobStatus& status) {
    std::string line = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "] ";
    switch (status.state.kind()) {
      case JobState::Kind::finished:
        line += "fertig: " + status.source.string() + " → " +
                destinations_.at(status.source).string();
        break;
      case JobState::Kind::failed:
        line += "Fehler: " + status.source.string() + ": " + status.state.reason();
        break;
      default:
        line += "übersprungen: " + status.source.string() + ": " + status.state.reason();
        break;
    }
    std::cerr << line << std::endl;
  }

  ProgressBar bar_;
  const long long total_;
  std::mutex mutex_;
  std::map<fs::path, JobState> states_;
  std::map<fs::path, fs::path> destinations_;
  long long done_ = 0;
  std::optional<double> remaining_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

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

void printSummaryJSON(const BatchSummary& s) {
  nlohmann::ordered_json failures = nlohmann::ordered_json::array();
  for (const auto& f : s.failures) {
    failures.push_back({{"source", f.source.string()}, {"reason", f.reason}});
  }
  const auto saved = s.savedFraction();
  const nlohmann::ordered_json out = {{"finished", s.finished},
                              {"failed", s.failed},
                              {"skipped", s.skipped},
                              {"wasCancelled", s.wasCancelled},
                              {"failures", failures},
                              {"inputBytes", s.inputBytes},
                              {"outputBytes", s.outputBytes},
                              {"elapsed", s.elapsed},
                              {"savedFraction", saved ? nlohmann::ordered_json(*saved) : nlohmann::ordered_json()}};
  std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

int finish(const BatchSummary& summary, const Options& o, bool interrupted) {
  if (o.json) {
    printSummaryJSON(summary);
  } else {
    printSummary(summary);
  }
  std::cout.flush();
  if (interrupted) return kExitInterrupted;
  return summary.failed > 0 ? kExitFailure : kExitOK;
}

int run(std::span<const std::string> args) {
  Options options;
  BatchChoices choices;
  try {
    options = parseOptions(args);
    choices = choicesFor(options);
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  } catch (const SetupError& e) {
    std::cerr << e.message << '\n';
    return kExitFailure;
  }

  // FFmpeg's own chatter would tear the progress bar apart; its errors reach us as messages.
  silenceMediaLog();
  std::mutex coordinatorMutex;
  BatchCoordinator* running = nullptr;
  InterruptWatcher interrupt([&] {
    std::lock_guard lock(coordinatorMutex);
    if (running) running->cancel();
  });

  std::vector<fs::path> clips;
  try {
    const auto readable = readableClips(options, choices);
    if (!options.dither) {
      // The application's rule: banding is broken up unless every clip is known to be deeper
      // than 8 bit.
      bool wanted = false;
      for (const auto& file : readable) wanted = wanted || file.suggestsDither();
      choices.filterSettings.dither = wanted;
    }
    for (const auto& file : readable) clips.push_back(file.url);
  } catch (const SetupError& e) {
    std::cerr << e.message << '\n';
    return kExitFailure;
  }
  if (interrupt.interrupted()) {
    std::cerr << "Abgebrochen.\n";
    return kExitInterrupted;
  }

  std::vector<RenderJob> jobs = makeJobs(clips, choices, ExistingOutputPolicy::replace);
  long long alreadySkipped = 0;
  if (const auto existing = existingDestinations(jobs); !existing.empty()) {
    if (!options.existing) {
      std::cerr << existing.size() << " von " << jobs.size()
                << " Dateien liegen im Zielordner bereits vor:\n";
      for (const auto& path : existing) std::cerr << "  " << path.string() << '\n';
      std::cerr << "Nichts wurde überschrieben. Mit --existing skip, replace oder number "
                   "festlegen, was mit ihnen geschehen soll.\n";
      return kExitUsage;
    }
    switch (*options.existing) {
      case ExistingOutputPolicy::replace:
        break;
      case ExistingOutputPolicy::number:
        jobs = makeJobs(clips, choices, ExistingOutputPolicy::number);
        break;
      case ExistingOutputPolicy::skip: {
        std::vector<RenderJob> remaining;
        for (auto& job : jobs) {
          if (!existing.contains(job.destination)) remaining.push_back(std::move(job));
        }
        jobs = std::move(remaining);
        alreadySkipped = static_cast<long long>(existing.size());
        if (jobs.empty()) {
          BatchSummary summary;
          summary.skipped = alreadySkipped;
          return finish(summary, options, false);
        }
        break;
      }
    }
  }

  // Replacing an output that is itself one of the clips would destroy the clip.
  std::set<std::pair<dev_t, ino_t>> clipFiles;
  for (const auto& clip : clips) {
    struct stat info {};
    if (stat(clip.c_str(), &info) == 0) clipFiles.emplace(info.st_dev, info.st_ino);
  }
  for (const auto& job : jobs) {
    struct stat info {};
    if (stat(job.destination.c_str(), &info) == 0 &&
        clipFiles.contains({info.st_dev, info.st_ino})) {
      std::cerr << "Die Ausgabe " << job.destination.string()
                << " wäre ein Quell-Clip und würde ihn überschreiben. Bitte einen anderen "
                   "Zielordner oder ein anderes Namensmuster wählen.\n";
      return kExitFailure;
    }
  }

  if (auto failed = createOutputFolders(jobs, choices.destinationFolder)) {
    return finish(*failed, options, false);
  }

  auto engine = std::make_shared<const RenderEngine>(image::RenderContext::makeUnmanaged());
  BatchCoordinator coordinator(std::make_shared<const RenderEngineAdapter>(engine),
                               options.jobs);
  {
    std::lock_guard lock(coordinatorMutex);
    running = &coordinator;
  }
  // A Ctrl-C between the scan and now found no batch to cancel.
  if (interrupt.interrupted()) coordinator.cancel();

  BatchDisplay display(jobs, stderrIsTerminal());
  BatchSummary summary =
      coordinator.run(jobs, [&display](const JobStatus& status) { display.update(status); });
  display.end();
  {
    std::lock_guard lock(coordinatorMutex);
    running = nullptr;
  }
  summary.skipped += alreadySkipped;
  return finish(summary, options, interrupt.interrupted());
}

const CommandRegistration registration{
    Command{"render", "Clips eines Ordners graduieren und rendern (Stapel)", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
