#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TonalDockCore/batch/existing_output_policy.h"
#include "TonalDockCore/batch/job_status.h"
#include "TonalDockCore/transcode/poster_frame.h"
#include "TonalDockCore/transcode/render_job.h"

namespace tonaldock {

// A preview the review page lists, as the batch knows it.
struct ReviewEntry {
  std::filesystem::path source;       // the clip it was made of; its start timecode is read
  std::filesystem::path destination;  // the preview; must lie in the page's folder or below
  std::string name;                   // shown as the clip's name
  std::optional<std::string> lutName;  // absent: not graded with a LUT
  float lutStrength = 1;
  bool existedBefore = false;  // skipped by the batch because it was there
  // Taken by the render that made the preview (see requestPosters); without one, or when it
  // was taken at another time than the page shows, the preview is decoded for its poster.
  std::shared_ptr<const media::PosterCapture> poster;
};

// Asks the renders of `jobs` for the posters the page shows, so that writing it need not
// decode every preview again. Costs a render an area-averaged JPEG of one frame.
void requestPosters(std::vector<RenderJob>& jobs);

// The entry of a job's preview, named `clipName` or else after the source's file, with the
// job's LUT and strength and, unless it existed before, the poster its render took.
ReviewEntry reviewEntryFor(const RenderJob& job, const std::optional<std::string>& clipName,
                           bool existedBefore);

// The previews a batch delivers: its jobs that finished (by the final `statuses` of its run)
// and the outputs it found in place. `clipNames`: the names clips go by where they are not
// the source's file name, by source.
std::vector<ReviewEntry> reviewEntriesFor(
    const std::vector<RenderJob>& jobs, const std::vector<JobStatus>& statuses,
    const std::vector<RenderJob>& foundInPlace,
    const std::map<std::filesystem::path, std::string>& clipNames);

// The page's file in `folder` before numbering: "index.html".
std::filesystem::path reviewPageFile(const std::filesystem::path& folder);

struct ReviewPageOutcome {
  enum class Kind { written, keptExisting, failed };
  Kind kind = Kind::failed;
  std::filesystem::path page;  // written, or the existing one that was kept
  std::string message;         // German; why it failed
};

// The posters (a frame of each preview, where the window's preview looks first) and the page
// of `entries` in `folder`: "index.html" with its pictures in "index-bilder/". An existing
// page is handled by `policy` like an existing output: kept, replaced, or the next free
// "index_2.html" with "index_2-bilder/" is written. Every file is written beside its place
// and moved there complete, the page last, so a failure never leaves a page behind; pictures
// of a page of that name are replaced. Previews that are not there (or not in `folder`) are
// left out, a preview without a decodable picture is listed without poster. Blocks; under a
// millisecond per preview with a poster taken by its render, half a second of CPU (a tenth on
// many processors) of decoding for one without.
ReviewPageOutcome writeReviewPage(
    const std::filesystem::path& folder, const std::vector<ReviewEntry>& entries,
    ExistingOutputPolicy policy,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tonaldock
