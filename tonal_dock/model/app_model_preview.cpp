// The before/after preview: duration look-up on selection, debounced renders, stale answers
// dropped.
#include <algorithm>

#include <QTimer>

#include "TonalDockCore/transcode/watermark_error.h"
#include "tonal_dock/model/app_model.h"

namespace tonaldock::model {

namespace {

QString describe(const std::exception& error) {
  if (auto preview = dynamic_cast<const PreviewError*>(&error)) {
    return QString::fromStdString(preview->message());
  }
  if (auto watermark = dynamic_cast<const WatermarkError*>(&error)) {
    return QString::fromStdString(watermark->message());
  }
  return AppModel::tr("Die Vorschau konnte nicht berechnet werden.");
}

}  // namespace

void AppModel::selectionDidChange() {
  setPreview(std::nullopt);
  setPreviewIsApproximate(false);
  setPreviewError(std::nullopt);
  setPreviewTime(0);
  setPreviewDuration(0);
  if (!selectedFile_) return;
  const Path url = selectedFile_->url;
  auto renderer = previewRenderer();
  workers_.start([this, url, renderer](std::stop_token) {
    std::optional<double> duration;
    try {
      duration = renderer->duration(url);
    } catch (const std::exception&) {
      duration.reset();
    }
    post([this, url, duration] {
      // An answer for a clip that is no longer selected changes nothing.
      if (!selectedFile_ || selectedFile_->url != url) return;
      const double seconds = duration.value_or(0);
      setPreviewDuration(seconds);
      setPreviewTime(std::min(seconds * 0.5, 1.0));
      schedulePreview();
    });
  });
}

void AppModel::schedulePreview() {
  // A watermark picture that cannot be read would stop every picture: its reason stands in
  // the picture area at once, in place of the last picture, until it is mended.
  const bool hadWatermarkError = watermarkError_.has_value();
  checkWatermarkPicture();
  if (!selectedFile_ || selectedFile_->unavailable) return;
  if (watermarkError_) {
    if (previewTask_) previewTask_->cancel();
    if (scrubTask_) scrubTask_->cancel();
    setPreview(std::nullopt);
    setPreviewError(watermarkError_);
    return;
  }
  if (hadWatermarkError) setPreviewError(std::nullopt);
  // The quick picture is numbered before the exact render, so the exact one always wins.
  if (isScrubbing_) requestScrubPicture();
  if (previewTask_) previewTask_->cancel();
  auto task = std::make_shared<Task>();
  previewTask_ = task;
  const std::uint64_t sequence = ++previewSequence_;
  const Path url = selectedFile_->url;
  const double time = previewTime_;
  const SharedCubeLUT lut = loadedLUT_;
  const FilterSettings settings = previewFilterSettings();

  QTimer::singleShot(previewDebounce_, this, [this, task, sequence, url, time, lut, settings,
                                              approximateAfter = approximateAfter_,
                                              side = scrubPictureSide_] {
    if (task->isCancelled()) return;
    // The exact render needs the clip more than a quick picture of a position already left.
    if (scrubTask_) scrubTask_->cancel();
    ++previewsInFlight_;
    setIsPreviewing(true);
    auto renderer = previewRenderer();
    workers_.start(task, [this, task, sequence, renderer, url, time, lut, settings,
                          approximateAfter, side](std::stop_token stop) {
      std::optional<CubeLUT> table;
      if (lut) table = *lut;
      PreviewProgress progress;
      progress.stop = stop;
      progress.approximateAfter = approximateAfter;
      progress.approximateSide = side;
      progress.approximate = [this, task, sequence, url](const FramePreview& early) {
        auto frame = std::make_shared<FramePreview>(early);
        post([this, task, sequence, url, frame] {
          if (!task->isCancelled() && selectedFile_ && selectedFile_->url == url) {
            showPreview(std::move(*frame), sequence, false);
          }
        });
      };
      try {
        auto frame = std::make_shared<FramePreview>(
            renderer->preview(url, time, table, settings, progress));
        post([this, task, sequence, url, frame] {
          // A render overtaken by a newer request, or for another clip, is not shown.
          if (!task->isCancelled() && selectedFile_ && selectedFile_->url == url) {
            if (showPreview(std::move(*frame), sequence, true)) setPreviewError(std::nullopt);
          }
          if (--previewsInFlight_ == 0) setIsPreviewing(false);
        });
      } catch (const std::exception& error) {
        const QString message = describe(error);
        post([this, task, message] {
          if (!task->isCancelled()) setPreviewError(message);
          if (--previewsInFlight_ == 0) setIsPreviewing(false);
        });
      }
    });
  });
}

bool AppModel::showPreview(FramePreview frame, std::uint64_t sequence, bool exact) {
  const bool newer = sequence > shownSequence_ || (sequence == shownSequence_ && exact && !shownExact_);
  if (!newer) return false;
  shownSequence_ = sequence;
  shownExact_ = exact;
  // The mark first, so that whoever follows the picture reads the matching one.
  setPreviewIsApproximate(!exact);
  setPreview(std::move(frame));
  return true;
}

void AppModel::setScrubbing(bool scrubbing) {
  if (isScrubbing_ == scrubbing) return;
  isScrubbing_ = scrubbing;
  if (!scrubbing) scrubWanted_.reset();
  emit isScrubbingChanged();
}

// While the hand moves, one quick picture at a time: when it arrives, the position the slider
// has reached by then is asked for next. Each is numbered when the position was set, so it
// never replaces a picture asked for later.
void AppModel::requestScrubPicture() {
  const std::uint64_t sequence = ++previewSequence_;
  if (scrubTask_) {
    scrubWanted_ = sequence;
    return;
  }
  launchScrubPicture(sequence);
}

void AppModel::launchScrubPicture(std::uint64_t sequence) {
  scrubWanted_.reset();
  auto task = std::make_shared<Task>();
  scrubTask_ = task;
  const Path url = selectedFile_->url;
  const double time = previewTime_;
  const SharedCubeLUT lut = loadedLUT_;
  const FilterSettings settings = previewFilterSettings();
  const int side = scrubPictureSide_;
  auto renderer = previewRenderer();
  workers_.start(task, [this, task, sequence, renderer, url, time, lut, settings,
                        side](std::stop_token stop) {
    std::optional<CubeLUT> table;
    if (lut) table = *lut;
    std::shared_ptr<FramePreview> frame;
    try {
      frame = std::make_shared<FramePreview>(
          renderer->quickPreview(url, time, table, settings, side, stop));
    } catch (const std::exception&) {
      // The exact render after the drag says what is wrong.
    }
    post([this, task, sequence, url, frame] {
      if (scrubTask_ == task) scrubTask_.reset();
      if (frame && !task->isCancelled() && selectedFile_ && selectedFile_->url == url) {
        showPreview(std::move(*frame), sequence, false);
      }
      if (scrubWanted_ && isScrubbing_ && selectedFile_ && !selectedFile_->unavailable) {
        launchScrubPicture(*scrubWanted_);
      }
    });
  });
}

}  // namespace tonaldock::model
