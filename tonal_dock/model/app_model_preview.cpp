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
  if (!selectedFile_ || selectedFile_->unavailable) return;
  if (previewTask_) previewTask_->cancel();
  auto task = std::make_shared<Task>();
  previewTask_ = task;
  const Path url = selectedFile_->url;
  const double time = previewTime_;
  const SharedCubeLUT lut = loadedLUT_;
  const FilterSettings settings = filterSettings_;

  QTimer::singleShot(previewDebounce_, this, [this, task, url, time, lut, settings] {
    if (task->isCancelled()) return;
    ++previewsInFlight_;
    setIsPreviewing(true);
    auto renderer = previewRenderer();
    workers_.start(task, [this, task, renderer, url, time, lut, settings](std::stop_token) {
      std::optional<CubeLUT> table;
      if (lut) table = *lut;
      try {
        auto frame = std::make_shared<FramePreview>(renderer->preview(url, time, table, settings));
        post([this, task, url, frame] {
          // A render overtaken by a newer request, or for another clip, is not shown.
          if (!task->isCancelled() && selectedFile_ && selectedFile_->url == url) {
            setPreview(std::move(*frame));
            setPreviewError(std::nullopt);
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

}  // namespace tonaldock::model
