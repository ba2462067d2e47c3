#pragma once

// What `render` and `plan` share: their options, the choices made of them, and the job list
// with the existing-outputs decision, so that a plan names and numbers exactly as a render.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TonalDockCore/batch/existing_output_policy.h"
#include "TonalDockCore/batch/job_builder.h"
#include "TonalDockCore/batch/media_scanner.h"
#include "cli/arguments.h"

namespace tonaldock::cli {

// A failure before the batch starts that is not the user's typing: message, exit status 1.
struct SetupError {
  std::string message;
};

struct BatchOptions {
  std::filesystem::path source;
  std::filesystem::path destination;
  std::optional<std::filesystem::path> lutFile;
  std::optional<float> strength;
  std::optional<DataLevels> levels;
  std::optional<ColourAfterLUT> colourAfterLUT;
  std::optional<bool> dither;
  std::optional<std::string> caption;
  std::optional<OutputPurpose> purpose;
  std::optional<OutputCodec> codec;
  std::optional<long long> bitrate;
  std::optional<long long> audioBitrate;
  std::optional<int> maxFrameRate;
  std::optional<TargetResolution> resolution;
  std::optional<std::string> pattern;
  bool mirror = false;
  std::optional<bool> burnInLUT;
  bool reviewPage = false;
  std::optional<ExistingOutputPolicy> existing;
  std::optional<int> jobs;
  std::optional<std::filesystem::path> presetFile;
  std::optional<std::string> presetName;
  ScannerSettings scanner;
  bool json = false;
  // Caption size and watermark, applied over the preset's; see overlay_options.h.
  std::optional<Arguments> overlay;
};

// The note on standard error that a scan left out `count` files tonal.dock wrote; nothing
// when there were none.
void printLeftOutOwnOutputs(std::size_t count);

// The options of `render`; a command that takes more appends its own.
std::vector<OptionSpec> batchOptionSpecs();
// Reads them; the only positional is the source. Throws UsageError.
BatchOptions batchOptionsFrom(const Arguments& parsed);

// --bitrate or --audio-bitrate, checked against the range every render accepts; throws
// UsageError naming the range.
std::optional<long long> bitrateOption(const Arguments& parsed, const std::string& name);
// --max-frame-rate, checked the same way.
std::optional<int> maxFrameRateOption(const Arguments& parsed);
// Throws UsageError when the settings' codec does not fit them: ProRes and DNxHR outside an
// editing proxy, or with a bit rate given on the command line (they set their own).
void checkCodecChoice(const OutputSettings& settings, bool bitrateGiven);

// The application's state after choosing the preset (if any), the purpose and every option;
// loads the LUT. Throws UsageError, SetupError.
BatchChoices choicesFor(const BatchOptions& options);

// Outputs that are there already while no --existing was given: nothing may happen.
struct ExistingOutputsFound {
  std::set<std::filesystem::path> existing;
  std::size_t jobs = 0;
};
// The listing and the hint, on standard error.
void printExistingOutputs(const ExistingOutputsFound& found);

struct PreparedBatch {
  std::vector<RenderJob> jobs;
  std::vector<double> durations;           // seconds, one per job
  std::vector<RenderJob> skippedExisting;  // left out by --existing skip
  // The names clips go by where they differ from the source's file name (a camera proxy's
  // original), by source.
  std::map<std::filesystem::path, std::string> clipNames;
};

// Scans the source (unreadable clips are named on standard error), applies the dither rule
// unless chosen, builds the jobs as the application does and resolves the existing outputs.
// Throws SetupError (no readable clip, a picture size the codec cannot take, an output that
// would be a source clip) and ExistingOutputsFound.
PreparedBatch prepareBatch(const BatchOptions& options, BatchChoices& choices);

}  // namespace tonaldock::cli
