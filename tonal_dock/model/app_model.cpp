#include "tonal_dock/model/app_model.h"

#include <QPointer>

#include "tonal_dock/model/path_list.h"

namespace tonaldock::model {

AppModel::AppModel(QObject* parent)
    : QObject(parent),
      progress_(new BatchProgress(this)),
      library_(std::make_unique<LUTLibrary>()),
      context_(image::RenderContext::makeUnmanaged()),
      self_(this) {
  // Before anything writes the file (the model, the updater's own QSettings), so that what
  // the settings reader could not read survives the rewrite. Once the file is kept, the
  // values are stored as the text they were read as, and the file reads fully from then on.
  const auto copy = settingsCheck_.fullyRead() ? std::nullopt : settingsCheck_.keepCopy();
  if (copy) {
    settingsFileWarning_ =
        tr("Die Einstellungsdatei ließ sich nicht vollständig lesen. Sie wurde vor jeder "
           "Änderung unverändert nach „%1“ kopiert.")
            .arg(*copy);
    for (const char* key : {kLutFoldersKey, kFavouriteLUTsKey, kRecentLUTsKey, kPresetsKey,
                            kActivePresetKey, kPresetsBackupKey}) {
      if (auto written = settingsCheck_.rawValue(QLatin1String(key))) {
        settings_.setValue(key, *written);
      }
    }
    settings_.sync();
  }
  updatePresetStorageWarning();
}

AppModel::~AppModel() {
  if (coordinator_) coordinator_->cancel();
  workers_.stopAll();
}

void AppModel::post(std::function<void()> call) {
  // The model joins its workers before it goes, so it is alive whenever a worker posts; the
  // guard (made on the main thread, only copied here) covers calls still queued when it goes.
  QPointer<AppModel> guard = self_;
  QMetaObject::invokeMethod(
      this,
      [guard, call = std::move(call)] {
        if (guard) call();
      },
      Qt::QueuedConnection);
}

// ---- Preferences ----

QString AppModel::preference(const char* key) const {
  const QVariant value = settings_.value(key);
  if (value.typeId() != QMetaType::QString) {
    if (auto written = settingsCheck_.rawValue(QLatin1String(key))) return *written;
  }
  return value.toString();
}

QString AppModel::lutFolderPaths() const { return preference(kLutFoldersKey); }
QString AppModel::favouriteLUTPaths() const { return preference(kFavouriteLUTsKey); }
QString AppModel::recentLUTPaths() const { return preference(kRecentLUTsKey); }
QString AppModel::presetsJSON() const { return preference(kPresetsKey); }
QString AppModel::activePresetID() const { return preference(kActivePresetKey); }

void AppModel::writePreference(const char* key, const QString& text,
                               void (AppModel::*changed)()) {
  // An absent key reads as the empty text, so writing "" there changes nothing visible.
  const bool differs = preference(key) != text;
  settings_.setValue(key, text);
  settings_.sync();
  if (differs) emit(this->*changed)();
}

void AppModel::setLutFolderPaths(const QString& text) {
  writePreference(kLutFoldersKey, text, &AppModel::lutFolderPathsChanged);
}
void AppModel::setFavouriteLUTPaths(const QString& text) {
  writePreference(kFavouriteLUTsKey, text, &AppModel::favouriteLUTPathsChanged);
}
void AppModel::setRecentLUTPaths(const QString& text) {
  writePreference(kRecentLUTsKey, text, &AppModel::recentLUTPathsChanged);
}
void AppModel::setPresetsJSON(const QString& text) {
  writePreference(kPresetsKey, text, &AppModel::presetsJSONChanged);
  updatePresetStorageWarning();
}
void AppModel::setActivePresetID(const QString& text) {
  writePreference(kActivePresetKey, text, &AppModel::activePresetIDChanged);
}

std::vector<Path> AppModel::lutFolderURLs() const { return decodePathList(lutFolderPaths()); }

PathSet AppModel::favouriteLUTURLs() const {
  PathSet favourites;
  for (const auto& path : decodePathList(favouriteLUTPaths())) favourites.insert(standardized(path));
  return favourites;
}

std::vector<Path> AppModel::recentLUTURLs() const {
  std::vector<Path> recent;
  for (const auto& path : decodePathList(recentLUTPaths())) recent.push_back(standardized(path));
  return recent;
}

// ---- Lazy engines ----

std::shared_ptr<PreviewRenderer> AppModel::previewRenderer() {
  if (!previewRenderer_) {
    previewRenderer_ = std::make_shared<PreviewRenderer>(context_);
    // The split view compares the grade; caption and watermark show on both halves.
    previewRenderer_->setOverlaysOnOriginal(true);
  }
  return previewRenderer_;
}

std::shared_ptr<const RenderEngine> AppModel::engine() {
  if (!engine_) engine_ = std::make_shared<const RenderEngine>(context_);
  return engine_;
}

// ---- Fields with observers ----

void AppModel::setScannerSettings(ScannerSettings settings) {
  const ScannerSettings old = scannerSettings_;
  const bool changed = !(settings == scannerSettings_);
  scannerSettings_ = std::move(settings);
  if (changed) emit scannerSettingsChanged();
  if (old.recursive == scannerSettings_.recursive &&
      old.proxiesOnly == scannerSettings_.proxiesOnly) {
    return;
  }
  if (scanTask_) scanTask_->cancel();
  scanTask_ = rescan();
}

void AppModel::setSelectedLUT(OptionalLUTEntry entry) {
  const bool changed = entry != selectedLUT_;
  selectedLUT_ = std::move(entry);
  if (changed) emit selectedLUTChanged();
  loadSelectedLUT();
  rememberRecentLUT();
}

void AppModel::setFilterSettings(FilterSettings settings) {
  const bool changed = !(settings == filterSettings_);
  filterSettings_ = std::move(settings);
  if (changed) emit filterSettingsChanged();
  schedulePreview();
}

void AppModel::setOutputPurpose(OutputPurpose purpose) {
  const OutputPurpose old = outputPurpose_;
  outputPurpose_ = purpose;
  if (purpose == old || isApplyingPreset_) {
    if (purpose != old) emit outputPurposeChanged();
    return;
  }
  emit outputPurposeChanged();
  OutputSettings settings = outputSettings_;
  apply(purpose, settings);
  setOutputSettings(settings);
  NamingRule rule = namingRule_;
  apply(purpose, rule);
  setNamingRule(rule);
  // Whether the outputs get the watermark may have changed; the preview shows what they get.
  if (filterSettings_.watermark) schedulePreview();
}

void AppModel::setSelectedFile(OptionalMediaFile file) {
  const bool changed = file != selectedFile_;
  selectedFile_ = std::move(file);
  if (changed) emit selectedFileChanged();
  selectionDidChange();
}

// ---- Plain fields ----

namespace {

template <typename T>
bool store(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

bool samePreview(const OptionalFramePreview& a, const OptionalFramePreview& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->time == b->time && a->size == b->size && a->original == b->original &&
         a->graded == b->graded;
}

bool sameLUT(const SharedCubeLUT& a, const SharedCubeLUT& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

}  // namespace

void AppModel::setExcludedFiles(PathSet excluded) {
  if (store(excludedFiles_, std::move(excluded))) emit excludedFilesChanged();
}
void AppModel::setDestinationFolder(OptionalPath folder) {
  const OptionalPath old = destinationFolder_;
  if (!store(destinationFolder_, std::move(folder))) return;
  emit destinationFolderChanged();
  // The scan leaves a destination inside the source out; the list changes with it.
  if (isInsideSource(old) || isInsideSource(destinationFolder_)) {
    if (scanTask_) scanTask_->cancel();
    scanTask_ = rescan();
  }
}
void AppModel::setNamingRule(NamingRule rule) {
  if (store(namingRule_, std::move(rule))) emit namingRuleChanged();
}
void AppModel::setOutputSettings(OutputSettings settings) {
  if (store(outputSettings_, std::move(settings))) emit outputSettingsChanged();
}
void AppModel::setBurnInLUT(bool burnIn) {
  if (!store(burnInLUT_, burnIn)) return;
  emit burnInLUTChanged();
  // Whether proxies get the watermark changed with it; the preview shows what they get.
  if (filterSettings_.watermark) schedulePreview();
}
void AppModel::setReviewPage(bool reviewPage) {
  if (store(reviewPage_, reviewPage)) emit reviewPageChanged();
}
void AppModel::setPreviewTime(double seconds) {
  if (store(previewTime_, seconds)) emit previewTimeChanged();
}
void AppModel::setSourceFolderProblem(OptionalText problem) {
  if (store(sourceFolderProblem_, std::move(problem))) emit sourceFolderProblemChanged();
}
void AppModel::setSourceFolder(OptionalPath folder) {
  if (store(sourceFolder_, std::move(folder))) emit sourceFolderChanged();
}
void AppModel::setFiles(MediaFiles files) {
  if (store(files_, std::move(files))) emit filesChanged();
}
void AppModel::setHiddenClipCount(std::size_t count) {
  if (store(hiddenClipCount_, count)) emit hiddenClipCountChanged();
}
void AppModel::setIsScanning(bool scanning) {
  if (store(isScanning_, scanning)) emit isScanningChanged();
}
void AppModel::setLutEntries(LUTEntries entries) {
  if (store(lutEntries_, std::move(entries))) emit lutEntriesChanged();
}
void AppModel::setLoadedLUT(SharedCubeLUT lut) {
  const bool changed = !sameLUT(lut, loadedLUT_);
  loadedLUT_ = std::move(lut);
  if (changed) emit loadedLUTChanged();
}
void AppModel::setLutError(OptionalText error) {
  if (store(lutError_, std::move(error))) emit lutErrorChanged();
}
void AppModel::setWatermarkError(OptionalText error) {
  if (store(watermarkError_, std::move(error))) emit watermarkErrorChanged();
}
void AppModel::setPendingRun(OptionalPendingRun run) {
  // Jobs carry whole LUTs; a new prompt always counts as a change.
  const bool changed = run.has_value() || pendingRun_.has_value();
  pendingRun_ = std::move(run);
  if (changed) emit pendingRunChanged();
}
void AppModel::setPreviewDuration(double seconds) {
  if (store(previewDuration_, seconds)) emit previewDurationChanged();
}
void AppModel::setPreview(OptionalFramePreview preview) {
  const bool changed = !samePreview(preview, preview_);
  preview_ = std::move(preview);
  if (changed) emit previewChanged();
}
void AppModel::setPreviewError(OptionalText error) {
  if (store(previewError_, std::move(error))) emit previewErrorChanged();
}
void AppModel::setIsPreviewing(bool previewing) {
  if (store(isPreviewing_, previewing)) emit isPreviewingChanged();
}
void AppModel::setPreviewIsApproximate(bool approximate) {
  if (store(previewIsApproximate_, approximate)) emit previewIsApproximateChanged();
}
void AppModel::setIsRunning(bool running) {
  if (store(isRunning_, running)) emit isRunningChanged();
}
void AppModel::setLastSummary(OptionalBatchSummary summary, OptionalReviewPageOutcome page) {
  const auto same = [](const OptionalReviewPageOutcome& a, const OptionalReviewPageOutcome& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->kind == b->kind && a->page == b->page && a->message == b->message;
  };
  const bool pageChanged = !same(page, lastReviewPage_);
  lastReviewPage_ = std::move(page);
  if (pageChanged) emit lastReviewPageChanged();
  if (store(lastSummary_, std::move(summary))) emit lastSummaryChanged();
}
void AppModel::setDitherWasSetAutomatically(bool automatic) {
  if (store(ditherWasSetAutomatically_, automatic)) emit ditherWasSetAutomaticallyChanged();
}
void AppModel::setLutSections(LUTSections sections) {
  if (store(lutSections_, std::move(sections))) emit lutSectionsChanged();
}
void AppModel::setPresetWarning(OptionalText warning) {
  if (store(presetWarning_, std::move(warning))) emit presetWarningChanged();
}
void AppModel::setPresetStorageWarning(OptionalText warning) {
  if (store(presetStorageWarning_, std::move(warning))) emit presetStorageWarningChanged();
}

}  // namespace tonaldock::model
