// From the start button to the summary: jobs, the existing-outputs prompt, output folders, the
// coordinator run and its coalesced progress; the size estimate of the status bar.
#include <cmath>

#include <QStorageInfo>
#include <QTimer>

#include "TonalDockCore/batch/job_builder.h"
#include "TonalDockCore/batch/render_engine_adapter.h"
#include "TonalDockCore/batch/status_texts.h"
#include "TonalDockCore/transcode/intra_codec_facts.h"
#include "TonalDockCore/transcode/temp_output.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::model {

bool AppModel::canRender() const {
  return sourceFolder_ && destinationFolder_ && !selectedFiles().empty() && !lutError_ &&
         !watermarkError_ && !isLoadingLUT() && !isRunning_;
}

void AppModel::startRender() {
  // The picture may have changed on disk since it was chosen; its reason shows at once.
  checkWatermarkPicture();
  if (watermarkError_) schedulePreview();
  if (!canRender()) return;
  std::vector<RenderJob> jobs = makeJobs(ExistingOutputPolicy::replace);
  PathSet existing = existingDestinations(jobs);
  if (existing.empty()) {
    startBatch(std::move(jobs));
    return;
  }
  setPendingRun(PendingRun{std::move(jobs), std::move(existing)});
}

std::vector<RenderJob> AppModel::makeJobs(ExistingOutputPolicy policy) const {
  if (!destinationFolder_) return {};
  const MediaFiles files = selectedFiles();
  std::vector<Path> clips;
  for (const auto& file : files) clips.push_back(file.url);
  std::optional<CubeLUT> lut;
  if (loadedLUT_) lut = *loadedLUT_;
  BatchChoices choices{*destinationFolder_, sourceFolder_, outputPurpose_, burnInLUT_,
                       std::move(lut), filterSettings_, outputSettings_, namingRule_,
                       reviewPage_};
  auto jobs = tonaldock::makeJobs(clips, choices, policy);
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].listedDuration = files[i].duration;
  return jobs;
}

void AppModel::resolvePendingRun(ExistingOutputPolicy policy) {
  if (!pendingRun_) return;
  PendingRun pending = std::move(*pendingRun_);
  setPendingRun(std::nullopt);
  switch (policy) {
    case ExistingOutputPolicy::replace:
      for (auto& job : pending.jobs) job.replaceExisting = true;
      startBatch(std::move(pending.jobs), {}, policy);
      return;
    case ExistingOutputPolicy::number:
      startBatch(makeJobs(ExistingOutputPolicy::number), {}, policy);
      return;
    case ExistingOutputPolicy::skip: {
      std::vector<RenderJob> remaining;
      std::vector<RenderJob> skipped;
      std::vector<Path> kept;
      for (auto& job : pending.jobs) {
        if (!pending.existing.contains(job.destination)) {
          remaining.push_back(std::move(job));
        } else {
          kept.push_back(job.destination);
          skipped.push_back(std::move(job));
        }
      }
      // What killed runs left beside the outputs that stay.
      media::TemporaryOutput::removeLeftovers(kept);
      // Nothing to render, but a page of the previews that are there is still to be written.
      if (!remaining.empty() || writesReviewPage()) {
        startBatch(std::move(remaining), std::move(skipped), policy);
        return;
      }
      BatchSummary summary;
      summary.skipped = static_cast<long long>(skipped.size());
      setLastSummary(summary);
      return;
    }
  }
}

void AppModel::cancelPendingRun() { setPendingRun(std::nullopt); }

void AppModel::dismissSummary() { setLastSummary(std::nullopt); }

void AppModel::startBatch(std::vector<RenderJob> jobs, std::vector<RenderJob> skippedExisting,
                          ExistingOutputPolicy existing) {
  if (!destinationFolder_) return;
  // Every file the scan looked at, listed or not, ticked or not.
  if (sourceFolder_) {
    ScannerSettings settings = scannerSettings_;
    settings.leftOutFolders.push_back(*destinationFolder_);
    if (auto refused = refuseReplacingSources(jobs, SourceFiles::of(*sourceFolder_, settings))) {
      setLastSummary(std::move(*refused));
      return;
    }
  }
  if (auto failed = checkWatermark(jobs)) {
    setLastSummary(std::move(*failed));
    return;
  }
  if (auto refused = refuseUnencodableSizes(jobs, files_)) {
    setLastSummary(std::move(*refused));
    return;
  }
  if (auto failed = createOutputFolders(jobs, *destinationFolder_)) {
    setLastSummary(std::move(*failed));
    return;
  }

  const auto alreadySkipped = static_cast<long long>(skippedExisting.size());
  auto page = prepareReviewPage(jobs, std::move(skippedExisting), existing);
  JobStates waiting;
  for (const auto& job : jobs) waiting.emplace(job.source, JobState::waiting());
  progress_->reset(std::move(waiting));
  setIsRunning(true);
  setLastSummary(std::nullopt);
  batchStarted_ = std::chrono::steady_clock::now();

  auto coordinator = std::make_shared<BatchCoordinator>(
      std::make_shared<const RenderEngineAdapter>(engine()));
  coordinator_ = coordinator;
  const auto total = static_cast<long long>(jobs.size());
  batchTask_ = workers_.start([this, coordinator, jobs = std::move(jobs), total, alreadySkipped,
                               page = std::move(page)](std::stop_token) {
    // Updates arrive on the engines' threads; each becomes one queued call, and the summary
    // is queued after all of them, so it is handled last.
    auto summary = coordinator->run(jobs, [this, total](const JobStatus& status) {
      post([this, status, total] { recordStatus(status, total); });
    });
    // Part of the batch, so the window shows it running until the page is there; a cancelled
    // batch leaves the folder as it is.
    OptionalReviewPageOutcome written;
    if (page && !summary.wasCancelled) {
      written = writeReviewPage(*page, jobs, coordinator->allStatuses());
    }
    post([this, summary, written, total, alreadySkipped] {
      finishBatch(summary, written, total, alreadySkipped);
    });
  });
}

void AppModel::finishBatch(BatchSummary summary, OptionalReviewPageOutcome page,
                           long long total, long long alreadySkipped) {
  flushStatuses(total);
  setIsRunning(false);
  progress_->setOverall(1);
  progress_->setRemainingSeconds(std::nullopt);
  summary.skipped += alreadySkipped;
  // A page that could not be written is told beside the clips; it fails no clip.
  setLastSummary(std::move(summary), std::move(page));
  coordinator_.reset();
  batchTask_.reset();
}

void AppModel::recordStatus(const JobStatus& status, long long total) {
  const Path& source = status.source;
  if (status.state.kind() == JobState::Kind::running) {
    // Updates overtake each other; a late progress report must not revive a finished clip.
    const JobState* known = nullptr;
    if (auto it = pendingStatuses_.find(source); it != pendingStatuses_.end()) {
      known = &it->second;
    } else if (auto it2 = progress_->states().find(source); it2 != progress_->states().end()) {
      known = &it2->second;
    }
    if (known && known->isFinal()) return;
  }
  pendingStatuses_.insert_or_assign(source, status.state);
  if (flushScheduled_) return;
  flushScheduled_ = true;
  QTimer::singleShot(statusCoalescing_, this, [this, total] { flushStatuses(total); });
}

void AppModel::flushStatuses(long long total) {
  flushScheduled_ = false;
  if (pendingStatuses_.empty()) return;
  JobStates states = progress_->states();
  for (auto& [source, state] : pendingStatuses_) states.insert_or_assign(source, state);
  pendingStatuses_.clear();
  double sum = 0;
  for (const auto& [source, state] : states) sum += state.completedFraction();
  const double overall = states.empty() || total <= 0 ? 0 : sum / static_cast<double>(total);
  progress_->setStates(std::move(states));
  progress_->setOverall(overall);
  if (batchStarted_ && overall > 0.02) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *batchStarted_).count();
    progress_->setRemainingSeconds(elapsed * (1 - overall) / overall);
  }
}

std::int64_t AppModel::estimatedOutputBytes() const {
  // ProRes and DNxHR take what their profile gives each clip's picture size.
  std::int64_t bytes = 0;
  for (const auto& file : selectedFiles()) {
    const auto rates = expectedBitRates(outputSettings_, file.width, file.height);
    bytes += tonaldock::estimatedOutputBytes(file.duration, rates.video, rates.audio);
  }
  return bytes;
}

std::int64_t AppModel::selectedSourceBytes() const {
  std::int64_t bytes = 0;
  for (const auto& file : selectedFiles()) {
    if (auto size = sourceSizes_.find(file.url); size != sourceSizes_.end()) bytes += size->second;
  }
  return bytes;
}

std::optional<std::int64_t> AppModel::destinationFreeSpace() const {
  if (!destinationFolder_) return std::nullopt;
  const QStorageInfo storage(toQString(*destinationFolder_));
  if (!storage.isValid() || !storage.isReady()) return std::nullopt;
  // What this user may still write, else what the volume has free.
  if (storage.bytesAvailable() >= 1) return storage.bytesAvailable();
  if (storage.bytesFree() >= 1) return storage.bytesFree();
  return std::nullopt;
}

QString AppModel::estimateText() const {
  return QString::fromStdString(tonaldock::estimateText(estimatedOutputBytes(), destinationFreeSpace()));
}

}  // namespace tonaldock::model

namespace tonaldock::model {

QString AppModel::renderBlockReason() const {
  const RenderReadiness readiness{sourceFolder_.has_value(), readableFiles().size(),
                                  selectedFiles().size(), destinationFolder_.has_value(),
                                  lutError_.has_value(), hiddenClipCount_,
                                  watermarkError_.value_or(QString()).toStdString()};
  return QString::fromStdString(tonaldock::renderBlockReason(readiness));
}

QString AppModel::missingLookNote() const {
  // Proxies without the look burnt in are meant to be ungraded.
  const bool lookWanted = outputPurpose_ == OutputPurpose::clientPreview || burnInLUT_;
  if (!lookWanted || selectedLUT_) return {};
  return tr("Keine LUT gewählt: Die Ausgaben bekommen keinen Look.");
}

QString AppModel::selectionSummary() const {
  return QString::fromStdString(
      tonaldock::selectionSummary(files_.size(), readableFiles().size(), selectedFiles().size(),
                                  hiddenClipCount_));
}

}  // namespace tonaldock::model
