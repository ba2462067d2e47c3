#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "TonalDockCore/batch/existing_output_policy.h"
#include "TonalDockCore/batch/job_status.h"
#include "TonalDockCore/batch/media_file.h"
#include "TonalDockCore/batch/naming_rule.h"
#include "TonalDockCore/batch/source_files.h"
#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_settings.h"
#include "TonalDockCore/transcode/output_purpose.h"
#include "TonalDockCore/transcode/output_settings.h"
#include "TonalDockCore/transcode/render_job.h"

namespace tonaldock {

// Everything the user has chosen for a batch, as the application holds it. The command line
// fills the same record, so both build identical jobs.
struct BatchChoices {
  std::filesystem::path destinationFolder;
  std::optional<std::filesystem::path> sourceRoot;  // the scanned folder; mirroring is relative to it
  OutputPurpose outputPurpose = OutputPurpose::clientPreview;
  bool burnInLUT = true;  // editing proxies get the LUT only when this is set
  std::optional<CubeLUT> loadedLUT;
  FilterSettings filterSettings;
  OutputSettings outputSettings;
  NamingRule namingRule;
  // Client previews only: a review page of the batch's previews in the destination folder.
  bool reviewPage = false;

  bool writesReviewPage() const {
    return reviewPage && outputPurpose == OutputPurpose::clientPreview;
  }
};

// One job per clip, in the given order. Client previews always carry the loaded LUT and the
// watermark, editing proxies only with burn-in; a job without LUT is also named without one. All names of the
// list come from one reservation set, so no two jobs write the same file.
std::vector<RenderJob> makeJobs(const std::vector<std::filesystem::path>& clips,
                                const BatchChoices& choices, ExistingOutputPolicy policy);

// The destinations of `jobs` where something (a file, a folder, a dangling link) already is.
std::set<std::filesystem::path> existingDestinations(const std::vector<RenderJob>& jobs);

// Loads the watermark image the jobs ask for, before anything is rendered. When it cannot be
// used, returns the summary of a batch that did not start: every job failed, with one failure
// naming the image file and the German reason.
std::optional<BatchSummary> checkWatermark(const std::vector<RenderJob>& jobs);

// When the codec of a job cannot take the picture size its clip (looked up in `files` by
// path) renders at, the summary of a batch that did not start: every job failed, the one
// failure naming that clip and the German reason. Clips not in `files` are not looked at;
// the render engine refuses them before it writes anything.
std::optional<BatchSummary> refuseUnencodableSizes(const std::vector<RenderJob>& jobs,
                                                   const std::vector<MediaFile>& files);

// Creates the folder of every destination, with intermediate folders. When one cannot be
// made, returns the summary of a batch that did not start: every job failed, with one failure
// naming `destinationFolder` and the German reason. Folders made before the failure stay.
// Jobs with a destination root have their folders made below it without following links.
std::optional<BatchSummary> createOutputFolders(const std::vector<RenderJob>& jobs,
                                                const std::filesystem::path& destinationFolder);

// When a destination of `jobs` is one of `sources` (replacing it would destroy it), the
// summary of a batch that did not start: every job failed, the one failure naming that job.
std::optional<BatchSummary> refuseReplacingSources(const std::vector<RenderJob>& jobs,
                                                   const SourceFiles& sources);

}  // namespace tonaldock
