#include "TonalDockCore/batch/job_builder.h"

#include <algorithm>
#include <map>
#include <string>
#include <system_error>

#include "TonalDockCore/batch/camera_proxies.h"
#include "TonalDockCore/localization.h"
#include "TonalDockCore/transcode/intra_codec_facts.h"
#include "TonalDockCore/transcode/render_size.h"
#include "TonalDockCore/transcode/watermark_picture.h"

namespace tonaldock {

namespace {

// In the user's language rather than the C library's.
std::string folderCreationReason(const std::error_code& error) {
  if (error == std::errc::not_a_directory || error == std::errc::file_exists) {
    return localized("An seiner Stelle liegt eine Datei.");
  }
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return localized("Keine Schreibberechtigung.");
  }
  if (error == std::errc::read_only_file_system) {
    return localized("Das Volume ist schreibgeschützt.");
  }
  if (error == std::errc::no_space_on_device) {
    return localized("Auf dem Volume ist kein Platz mehr frei.");
  }
  if (error == std::errc::filename_too_long) return localized("Der Pfad ist zu lang.");
  if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::cross_device_link) {
    return localized("Auf dem Weg dorthin steht ein Verweis, der aus dem Zielbereich führt.");
  }
  return localized("Fehler ") + std::to_string(error.value()) + ".";
}

}  // namespace

std::vector<RenderJob> makeJobs(const std::vector<std::filesystem::path>& clips,
                                const BatchChoices& choices, ExistingOutputPolicy policy) {
  const bool applyLUT = choices.outputPurpose != OutputPurpose::editingProxy || choices.burnInLUT;
  std::optional<CubeLUT> lut;
  std::optional<std::string> lutName;
  if (applyLUT && choices.loadedLUT) {
    lut = choices.loadedLUT;
    lutName = choices.loadedLUT->displayName();
  }
  // An editing proxy without the look stays a stand-in for the original's pixels: no mark.
  FilterSettings settings = choices.filterSettings;
  if (!applyLUT) settings.watermark.reset();
  std::set<std::string> reserved;
  std::vector<RenderJob> jobs;
  jobs.reserve(clips.size());
  for (const auto& clip : clips) {
    // A camera's proxy is named as its original (name, parent, mirrored folder), so what is
    // made from it relinks to the original.
    const auto namedAs = cameraOriginal(clip).value_or(clip);
    auto destination = choices.namingRule.destination(namedAs, choices.destinationFolder,
                                                      lutName, choices.sourceRoot, policy,
                                                      reserved);
    RenderJob job{clip, std::move(destination), lut, settings, choices.outputSettings};
    job.replaceExisting = policy == ExistingOutputPolicy::replace;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

std::set<std::filesystem::path> existingDestinations(const std::vector<RenderJob>& jobs) {
  std::set<std::filesystem::path> existing;
  for (const auto& job : jobs) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(job.destination, error))) {
      existing.insert(job.destination);
    }
  }
  return existing;
}

std::optional<BatchSummary> checkWatermark(const std::vector<RenderJob>& jobs) {
  for (const auto& job : jobs) {
    try {
      media::watermarkPictureFor(job.filterSettings);
    } catch (const WatermarkError& error) {
      BatchSummary summary;
      summary.failed = static_cast<long long>(jobs.size());
      summary.failures.push_back(BatchFailure{error.path(), error.message()});
      return summary;
    }
  }
  return std::nullopt;
}

std::optional<BatchSummary> refuseUnencodableSizes(const std::vector<RenderJob>& jobs,
                                                   const std::vector<MediaFile>& files) {
  for (const auto& job : jobs) {
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const MediaFile& f) { return f.url == job.source; });
    if (file == files.end()) continue;
    const Size size = RenderSize::target(
        Size{static_cast<double>(file->width), static_cast<double>(file->height)},
        job.outputSettings.resolution);
    const auto problem =
        frameSizeProblem(job.outputSettings.codec, static_cast<int>(size.width),
                         static_cast<int>(size.height), job.source.filename().string());
    if (!problem) continue;
    BatchSummary summary;
    summary.failed = static_cast<long long>(jobs.size());
    summary.failures.push_back(BatchFailure{job.source, *problem});
    return summary;
  }
  return std::nullopt;
}

std::optional<BatchSummary> createOutputFolders(const std::vector<RenderJob>& jobs,
                                                const std::filesystem::path& destinationFolder) {
  // Each folder with the root it must be made below, if the job has one.
  std::map<std::filesystem::path, const media::HeldRoot*> folders;
  for (const auto& job : jobs) {
    folders.emplace(job.destination.parent_path(), job.destinationRoot.get());
  }
  for (const auto& [folder, root] : folders) {
    std::error_code error;
    if (root) {
      if (const int failed = root->makeFolders(folder)) {
        error = std::error_code(failed, std::generic_category());
      }
    } else {
      std::filesystem::create_directories(folder, error);
      // create_directories reports no error when a file already stands at the last component.
      if (!error && !std::filesystem::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
      }
    }
    if (!error) continue;
    BatchSummary summary;
    summary.failed = static_cast<long long>(jobs.size());
    summary.failures.push_back(BatchFailure{
        destinationFolder, localized("Der Ordner „") + folder.string() +
                               localized("“ konnte nicht angelegt werden. ") +
                               folderCreationReason(error)});
    return summary;
  }
  return std::nullopt;
}

std::optional<BatchSummary> refuseReplacingSources(const std::vector<RenderJob>& jobs,
                                                   const SourceFiles& sources) {
  const RenderJob* job = sources.firstReplacing(jobs);
  if (!job) return std::nullopt;
  BatchSummary summary;
  summary.failed = static_cast<long long>(jobs.size());
  summary.failures.push_back(BatchFailure{
      job->source, localized("Die Ausgabe ") + job->destination.string() +
                       localized(" wäre ein Quell-Clip und würde ihn überschreiben. Bitte einen "
                                 "anderen Zielordner oder ein anderes Namensmuster wählen.")});
  return summary;
}

}  // namespace tonaldock
