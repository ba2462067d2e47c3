// The review page a batch of client previews can end with: what it needs from the start of
// the batch, and writing it once the previews are there.
#include "TonalDockCore/batch/job_builder.h"
#include "TonalDockCore/batch/review_page_writer.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::model {

bool AppModel::writesReviewPage() const {
  // The core's rule, so that the window and the command line agree on when there is a page.
  BatchChoices choices;
  choices.outputPurpose = outputPurpose_;
  choices.reviewPage = reviewPage_;
  return choices.writesReviewPage();
}

std::optional<AppModel::ReviewPageRequest> AppModel::prepareReviewPage(
    std::vector<RenderJob>& jobs, std::vector<RenderJob> foundInPlace,
    ExistingOutputPolicy existing) const {
  if (!destinationFolder_ || !writesReviewPage()) return std::nullopt;
  // Taken while the previews render, the posters cost the page almost nothing at the end.
  requestPosters(jobs);
  ReviewPageRequest request{*destinationFolder_, existing, std::move(foundInPlace), {}};
  for (const auto& file : files_) {
    if (file.original) request.clipNames[file.url] = file.original->filename().string();
  }
  return request;
}

ReviewPageOutcome AppModel::writeReviewPage(const ReviewPageRequest& request,
                                            const std::vector<RenderJob>& jobs,
                                            const std::vector<JobStatus>& statuses) {
  return tonaldock::writeReviewPage(
      request.folder, reviewEntriesFor(jobs, statuses, request.foundInPlace, request.clipNames),
      request.existing);
}

}  // namespace tonaldock::model
