#include "cli/batch_options.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "TonalDockCore/batch/preset_coder.h"
#include "TonalDockCore/batch/review_page_writer.h"
#include "TonalDockCore/batch/source_files.h"
#include "TonalDockCore/batch/settings_ranges.h"
#include "TonalDockCore/bounded_file.h"
#include "TonalDockCore/batch/summary_texts.h"
#include "TonalDockCore/text_case.h"
#include "TonalDockCore/transcode/watermark_picture.h"
#include "cli/overlay_options.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMaxFrameRateOnlyForPreviews =
    "--max-frame-rate gilt nur für Kunden-Vorschauen: ein Schnitt-Proxy behält die Bildrate "
    "der Quelle, sonst lässt er sich nicht mit ihr verknüpfen.";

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

// Names are compared as the application compares them: case-insensitively.
Preset presetFromFile(const fs::path& file, const std::string& name) {
  std::string text;
  try {
    text = readRegularFile(file, PresetCoder::kPresetFileSizeLimit);
  } catch (const FileReadError& e) {
    throw SetupError{"Die Preset-Datei " + file.string() + " kann nicht gelesen werden. " +
                     e.reason()};
  }
  const auto presets = PresetCoder::decode(text);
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

// The scan leaves the destination out when it lies inside the source: a second run must not
// take the first one's outputs for clips.
ScannerSettings scannerSettings(const BatchOptions& o) {
  ScannerSettings settings = o.scanner;
  settings.leftOutFolders.push_back(o.destination);
  return settings;
}

// The clips of the source as the application lists them; the readable ones are returned,
// the others named on standard error.
std::vector<MediaFile> readableClips(const BatchOptions& o, BatchChoices& choices) {
  std::error_code error;
  std::vector<MediaFile> files;
  // The application works with absolute locations; "{parent}" of a clip named as "a.mov"
  // must still be its folder's name.
  const fs::path source = fs::absolute(o.source, error).lexically_normal();
  if (fs::is_directory(source, error)) {
    choices.sourceRoot = source;
    ScanResult scan = MediaScanner::scanCounted(source, scannerSettings(o));
    printLeftOutOwnOutputs(scan.ownOutputs);
    files = std::move(scan.files);
  } else if (fs::exists(source, error)) {
    // A clip named on its own is rendered whether or not it looks like a proxy.
    choices.sourceRoot = source.parent_path();
    files.push_back(MediaScanner::probe(source, scannerSettings(o)));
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

}  // namespace

void printLeftOutOwnOutputs(std::size_t count) {
  if (count == 0) return;
  if (count == 1) {
    std::cerr << "Ausgelassen: 1 von tonal.dock geschriebene Datei (Vorschau oder Proxy eines "
                 "früheren Laufs).\n";
  } else {
    std::cerr << "Ausgelassen: " << count
              << " von tonal.dock geschriebene Dateien (Vorschauen oder Proxys früherer "
                 "Läufe).\n";
  }
}

std::vector<OptionSpec> batchOptionSpecs() {
  std::vector<OptionSpec> specs{{"dest", true},
           {"lut", true},
           {"strength", true},
           {"levels", true},
           {"colour-after-lut", true},
           {"dither", false},
           {"no-dither", false},
           {"caption", true},
           {"purpose", true},
           {"codec", true},
           {"bitrate", true},
           {"audio-bitrate", true},
           {"max-frame-rate", true},
           {"resolution", true},
           {"pattern", true},
           {"mirror", false},
           {"burn-in-lut", false},
           {"review-page", false},
           {"no-burn-in-lut", false},
           {"existing", true},
           {"jobs", true},
           {"preset-file", true},
           {"preset", true},
           {"all", false},
           {"no-recursive", false},
           {"json", false}};
  for (auto& spec : overlayOptionSpecs()) specs.push_back(std::move(spec));
  return specs;
}

std::optional<long long> bitrateOption(const Arguments& parsed, const std::string& name) {
  const auto rate = parsed.integerValue(name);
  const AllowedRange range = name == "bitrate" ? kVideoBitrateRange : kAudioBitrateRange;
  if (rate && !range.contains(*rate)) {
    throw UsageError(bitrateRangeMessage("--" + name, *rate, range));
  }
  return rate;
}

std::optional<int> maxFrameRateOption(const Arguments& parsed) {
  const auto rate = parsed.integerValue("max-frame-rate");
  if (rate && !maxFrameRateInRange(*rate)) {
    throw UsageError(maxFrameRateRangeMessage("--max-frame-rate", *rate));
  }
  return rate ? std::optional<int>(static_cast<int>(*rate)) : std::nullopt;
}

void checkCodecChoice(const OutputSettings& settings, bool bitrateGiven) {
  if (!isIntraFrame(settings.codec)) return;
  const std::string name = label(settings.codec);
  if (purposeOf(settings) != OutputPurpose::editingProxy) {
    throw UsageError(name + " gibt es nur für Schnitt-Proxys (MOV mit Timecode).");
  }
  if (bitrateGiven) {
    throw UsageError("--bitrate gilt nicht für " + name +
                     ": ProRes und DNxHR legen ihre Bitrate mit dem Profil selbst fest.");
  }
}

BatchOptions batchOptionsFrom(const Arguments& parsed) {
  BatchOptions o;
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
  o.colourAfterLUT =
      parsedChoice<ColourAfterLUT>(parsed, "colour-after-lut", colourAfterLUTFromStoredValue);
  o.dither = parsedSwitch(parsed, "dither", "no-dither");
  o.caption = parsed.value("caption");
  o.purpose = parsedChoice<OutputPurpose>(parsed, "purpose", outputPurposeFromStoredValue);
  o.codec = parsedChoice<OutputCodec>(parsed, "codec", outputCodecFromStoredValue);
  o.resolution =
      parsedChoice<TargetResolution>(parsed, "resolution", targetResolutionFromStoredValue);
  o.bitrate = bitrateOption(parsed, "bitrate");
  o.audioBitrate = bitrateOption(parsed, "audio-bitrate");
  o.maxFrameRate = maxFrameRateOption(parsed);
  o.pattern = parsed.value("pattern");
  o.mirror = parsed.has("mirror");
  o.burnInLUT = parsedSwitch(parsed, "burn-in-lut", "no-burn-in-lut");
  o.reviewPage = parsed.has("review-page");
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
  // Checked now, so that a typing error shows before the scan.
  FilterSettings check;
  check.watermark = Watermark{};
  applyOverlayOptions(parsed, check);
  o.overlay = parsed;
  return o;
}

// The application's state after choosing the preset (if any), the purpose and every option.
BatchChoices choicesFor(const BatchOptions& o) {
  BatchChoices c;
  c.destinationFolder = o.destination;
  std::optional<fs::path> lutFile;
  if (o.presetFile) {
    const Preset preset = presetFromFile(*o.presetFile, *o.presetName);
    c.filterSettings = preset.filterSettings;
    c.outputSettings = preset.outputSettings;
    c.namingRule = preset.namingRule;
    c.burnInLUT = preset.burnInLUT;
    c.reviewPage = preset.reviewPage;
    // The purpose is not stored; it follows from the stored output settings.
    c.outputPurpose = purposeOf(preset.outputSettings);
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
  if (o.reviewPage) {
    if (c.outputPurpose != OutputPurpose::clientPreview) {
      throw UsageError(
          "--review-page gilt nur für Kunden-Vorschauen: Schnitt-Proxys gehen nicht an Kunden.");
    }
    c.reviewPage = true;
  }

  std::error_code error;
  if (o.lutFile) {
    lutFile = o.lutFile;
  } else if (lutFile && !fs::exists(*lutFile, error)) {
    // The application would render without the LUT after a warning; a script has no one to
    // read the warning, so nothing is rendered ungraded by surprise.
    if (c.outputPurpose != OutputPurpose::editingProxy || c.burnInLUT) {
      throw SetupError{"Die LUT dieses Presets ist nicht mehr da: " +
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
  if (o.colourAfterLUT) c.filterSettings.colourAfterLUT = *o.colourAfterLUT;
  if (o.dither) c.filterSettings.dither = *o.dither;
  if (o.caption) c.filterSettings.burnInText = *o.caption;
  if (o.overlay) applyOverlayOptions(*o.overlay, c.filterSettings);
  // A watermark that cannot be used stops the batch before anything is rendered.
  try {
    media::watermarkPictureFor(c.filterSettings);
  } catch (const WatermarkError& e) {
    throw SetupError{e.message()};
  }
  if (o.codec) c.outputSettings.codec = *o.codec;
  checkCodecChoice(c.outputSettings, o.bitrate.has_value());
  if (o.bitrate) c.outputSettings.bitrate = *o.bitrate;
  if (o.audioBitrate) c.outputSettings.audioBitrate = *o.audioBitrate;
  if (o.resolution) c.outputSettings.resolution = *o.resolution;
  if (o.maxFrameRate) {
    if (*o.maxFrameRate != 0 && c.outputPurpose == OutputPurpose::editingProxy) {
      throw UsageError(kMaxFrameRateOnlyForPreviews);
    }
    c.outputSettings.maxFrameRate = *o.maxFrameRate;
  }
  if (o.pattern) c.namingRule.pattern = *o.pattern;
  if (o.mirror) c.namingRule.mirrorSourceStructure = true;
  // What a preset brought; the options were checked as they were read.
  if (const auto problems = rangeProblems(c.filterSettings, c.outputSettings); !problems.empty()) {
    std::string message = "Das Preset „" + o.presetName.value_or("") + "“ hat ungültige Werte:";
    for (const auto& problem : problems) message += " " + problem;
    throw SetupError{message};
  }
  return c;
}


void printExistingOutputs(const ExistingOutputsFound& found) {
  // The window's sentence, with a colon before the list.
  std::string heading = existingOutputsText(found.existing.size(), found.jobs);
  if (!heading.empty() && heading.back() == '.') heading.back() = ':';
  std::cerr << heading << '\n';
  for (const auto& path : found.existing) std::cerr << "  " << path.string() << '\n';
  std::cerr << "Nichts wurde überschrieben. Mit --existing skip, replace oder number "
               "festlegen, was mit ihnen geschehen soll.\n";
}

PreparedBatch prepareBatch(const BatchOptions& options, BatchChoices& choices) {
  const auto readable = readableClips(options, choices);
  if (!options.dither) {
    // The application's rule: banding is broken up unless every clip is known to be deeper
    // than 8 bit.
    bool wanted = false;
    for (const auto& file : readable) wanted = wanted || file.suggestsDither();
    choices.filterSettings.dither = wanted;
  }
  std::vector<fs::path> clips;
  PreparedBatch batch;
  for (const auto& file : readable) {
    clips.push_back(file.url);
    batch.durations.push_back(file.duration);
    if (file.original) batch.clipNames[file.url] = file.original->filename().string();
  }

  batch.jobs = makeJobs(clips, choices, ExistingOutputPolicy::replace);
  if (const auto refused = refuseUnencodableSizes(batch.jobs, readable)) {
    throw SetupError{refused->failures.front().reason};
  }
  auto existing = existingDestinations(batch.jobs);
  if (!options.existing && choices.writesReviewPage()) {
    // The page is one more output, asked about like the others.
    const fs::path page = reviewPageFile(choices.destinationFolder);
    std::error_code error;
    if (fs::exists(fs::symlink_status(page, error))) existing.insert(page);
    if (!existing.empty()) throw ExistingOutputsFound{existing, batch.jobs.size() + 1};
  }
  if (!existing.empty()) {
    if (!options.existing) throw ExistingOutputsFound{existing, batch.jobs.size()};
    switch (*options.existing) {
      case ExistingOutputPolicy::replace:
        break;
      case ExistingOutputPolicy::number:
        batch.jobs = makeJobs(clips, choices, ExistingOutputPolicy::number);
        break;
      case ExistingOutputPolicy::skip: {
        PreparedBatch remaining;
        for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
          if (existing.contains(batch.jobs[i].destination)) {
            remaining.skippedExisting.push_back(std::move(batch.jobs[i]));
          } else {
            remaining.jobs.push_back(std::move(batch.jobs[i]));
            remaining.durations.push_back(batch.durations[i]);
          }
        }
        batch = std::move(remaining);
        break;
      }
    }
  }

  for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
    batch.jobs[i].replaceExisting = options.existing == ExistingOutputPolicy::replace;
    batch.jobs[i].listedDuration = batch.durations[i];
  }

  // Replacing an output that is itself a file of the source would destroy it, whether the
  // batch renders that file or not.
  const auto sources = SourceFiles::of(fs::absolute(options.source), scannerSettings(options));
  if (const auto refused = refuseReplacingSources(batch.jobs, sources)) {
    throw SetupError{refused->failures.front().reason};
  }
  return batch;
}

}  // namespace tonaldock::cli
