#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QStringList>

#include "TonalDockCore/batch/batch_coordinator.h"
#include "TonalDockCore/batch/existing_output_policy.h"
#include "TonalDockCore/batch/preset.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "tonal_dock/model/batch_progress.h"
#include "tonal_dock/model/folder_picker.h"
#include "tonal_dock/model/model_types.h"
#include "tonal_dock/model/settings_file_check.h"
#include "tonal_dock/model/task.h"

namespace tonaldock::model {

// The one model every window reads: the user's choices, the five preferences, and the scan,
// LUT, preview and batch flows. Lives on the main thread and takes no locks; work runs on
// threads of its own and comes back as queued calls that check whether it is still wanted.
//
// Every observable field has a NOTIFY signal that fires only when the value really changes.
// Setters of fields with an observer run it after the store on every assignment.
class AppModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(tonaldock::model::OptionalPath sourceFolder READ sourceFolder NOTIFY sourceFolderChanged)
  Q_PROPERTY(tonaldock::model::OptionalText sourceFolderProblem READ sourceFolderProblem NOTIFY
                 sourceFolderProblemChanged)
  Q_PROPERTY(tonaldock::model::MediaFiles files READ files NOTIFY filesChanged)
  Q_PROPERTY(tonaldock::ScannerSettings scannerSettings READ scannerSettings WRITE
                 setScannerSettings NOTIFY scannerSettingsChanged)
  Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
  Q_PROPERTY(std::size_t hiddenClipCount READ hiddenClipCount NOTIFY hiddenClipCountChanged)
  Q_PROPERTY(tonaldock::model::PathSet excludedFiles READ excludedFiles WRITE setExcludedFiles
                 NOTIFY excludedFilesChanged)
  Q_PROPERTY(tonaldock::model::LUTEntries lutEntries READ lutEntries NOTIFY lutEntriesChanged)
  Q_PROPERTY(tonaldock::model::OptionalLUTEntry selectedLUT READ selectedLUT WRITE setSelectedLUT
                 NOTIFY selectedLUTChanged)
  Q_PROPERTY(tonaldock::model::SharedCubeLUT loadedLUT READ loadedLUT NOTIFY loadedLUTChanged)
  Q_PROPERTY(tonaldock::model::OptionalText lutError READ lutError NOTIFY lutErrorChanged)
  Q_PROPERTY(tonaldock::model::OptionalText watermarkError READ watermarkError NOTIFY
                 watermarkErrorChanged)
  Q_PROPERTY(tonaldock::FilterSettings filterSettings READ filterSettings WRITE setFilterSettings
                 NOTIFY filterSettingsChanged)
  Q_PROPERTY(tonaldock::model::OptionalPath destinationFolder READ destinationFolder WRITE
                 setDestinationFolder NOTIFY destinationFolderChanged)
  Q_PROPERTY(tonaldock::NamingRule namingRule READ namingRule WRITE setNamingRule NOTIFY
                 namingRuleChanged)
  Q_PROPERTY(tonaldock::OutputSettings outputSettings READ outputSettings WRITE setOutputSettings
                 NOTIFY outputSettingsChanged)
  Q_PROPERTY(tonaldock::OutputPurpose outputPurpose READ outputPurpose WRITE setOutputPurpose
                 NOTIFY outputPurposeChanged)
  Q_PROPERTY(tonaldock::model::OptionalPendingRun pendingRun READ pendingRun NOTIFY
                 pendingRunChanged)
  Q_PROPERTY(bool burnInLUT READ burnInLUT WRITE setBurnInLUT NOTIFY burnInLUTChanged)
  Q_PROPERTY(bool reviewPage READ reviewPage WRITE setReviewPage NOTIFY reviewPageChanged)
  Q_PROPERTY(tonaldock::model::OptionalMediaFile selectedFile READ selectedFile WRITE
                 setSelectedFile NOTIFY selectedFileChanged)
  Q_PROPERTY(double previewTime READ previewTime WRITE setPreviewTime NOTIFY previewTimeChanged)
  Q_PROPERTY(double previewDuration READ previewDuration NOTIFY previewDurationChanged)
  Q_PROPERTY(tonaldock::model::OptionalFramePreview preview READ preview NOTIFY previewChanged)
  Q_PROPERTY(tonaldock::model::OptionalText previewError READ previewError NOTIFY
                 previewErrorChanged)
  Q_PROPERTY(bool isPreviewing READ isPreviewing NOTIFY isPreviewingChanged)
  Q_PROPERTY(bool previewIsApproximate READ previewIsApproximate NOTIFY
                 previewIsApproximateChanged)
  Q_PROPERTY(bool isScrubbing READ isScrubbing WRITE setScrubbing NOTIFY isScrubbingChanged)
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
  Q_PROPERTY(tonaldock::model::OptionalBatchSummary lastSummary READ lastSummary NOTIFY
                 lastSummaryChanged)
  Q_PROPERTY(tonaldock::model::OptionalReviewPageOutcome lastReviewPage READ lastReviewPage
                 NOTIFY lastReviewPageChanged)
  Q_PROPERTY(tonaldock::model::BatchProgress* progress READ progress CONSTANT)
  Q_PROPERTY(QString lutFolderPaths READ lutFolderPaths WRITE setLutFolderPaths NOTIFY
                 lutFolderPathsChanged)
  Q_PROPERTY(QString favouriteLUTPaths READ favouriteLUTPaths WRITE setFavouriteLUTPaths NOTIFY
                 favouriteLUTPathsChanged)
  Q_PROPERTY(QString recentLUTPaths READ recentLUTPaths WRITE setRecentLUTPaths NOTIFY
                 recentLUTPathsChanged)
  Q_PROPERTY(QString presetsJSON READ presetsJSON WRITE setPresetsJSON NOTIFY presetsJSONChanged)
  Q_PROPERTY(QString activePresetID READ activePresetID WRITE setActivePresetID NOTIFY
                 activePresetIDChanged)
  Q_PROPERTY(bool ditherWasSetAutomatically READ ditherWasSetAutomatically NOTIFY
                 ditherWasSetAutomaticallyChanged)
  Q_PROPERTY(tonaldock::model::LUTSections lutSections READ lutSections NOTIFY lutSectionsChanged)
  Q_PROPERTY(tonaldock::model::OptionalText presetWarning READ presetWarning NOTIFY
                 presetWarningChanged)
  Q_PROPERTY(tonaldock::model::OptionalText presetStorageWarning READ presetStorageWarning NOTIFY
                 presetStorageWarningChanged)
  Q_PROPERTY(tonaldock::model::OptionalText settingsFileWarning READ settingsFileWarning CONSTANT)

 public:
  // Preference keys; nothing else is written to the store (but "presetsBackup", see
  // savePreset()).
  static constexpr const char* kLutFoldersKey = "lutFolders";
  static constexpr const char* kFavouriteLUTsKey = "favouriteLUTs";
  static constexpr const char* kRecentLUTsKey = "recentLUTs";
  static constexpr const char* kPresetsKey = "presets";
  static constexpr const char* kActivePresetKey = "activePreset";
  static constexpr const char* kPresetsBackupKey = "presetsBackup";

  static constexpr int kRecentLimit = 10;       // recent LUT paths kept
  static constexpr int kRecentShownLimit = 5;   // recent LUTs shown in their own section

  // Reads the five preferences from the application's default QSettings; starts nothing.
  explicit AppModel(QObject* parent = nullptr);
  // Asks every task to stop (a running batch is cancelled) and waits for the threads.
  ~AppModel() override;

  // ---- Fields ----
  const OptionalPath& sourceFolder() const { return sourceFolder_; }
  // Why the folder last asked for did not open (it is not there); cleared by the next one that
  // opens.
  const OptionalText& sourceFolderProblem() const { return sourceFolderProblem_; }
  const MediaFiles& files() const { return files_; }
  const ScannerSettings& scannerSettings() const { return scannerSettings_; }
  bool isScanning() const { return isScanning_; }
  // Readable clips of the last scan that "proxies only" left out of `files`.
  std::size_t hiddenClipCount() const { return hiddenClipCount_; }
  const PathSet& excludedFiles() const { return excludedFiles_; }
  const LUTEntries& lutEntries() const { return lutEntries_; }
  const OptionalLUTEntry& selectedLUT() const { return selectedLUT_; }
  const SharedCubeLUT& loadedLUT() const { return loadedLUT_; }
  const OptionalText& lutError() const { return lutError_; }
  // Why the watermark picture the outputs would get cannot be used; absent when it can, for
  // a text and when the outputs get no watermark.
  const OptionalText& watermarkError() const { return watermarkError_; }
  const FilterSettings& filterSettings() const { return filterSettings_; }
  const OptionalPath& destinationFolder() const { return destinationFolder_; }
  const NamingRule& namingRule() const { return namingRule_; }
  const OutputSettings& outputSettings() const { return outputSettings_; }
  OutputPurpose outputPurpose() const { return outputPurpose_; }
  bool isApplyingPreset() const { return isApplyingPreset_; }
  const OptionalPendingRun& pendingRun() const { return pendingRun_; }
  bool burnInLUT() const { return burnInLUT_; }
  // Client previews only: the batch ends with a review page in the destination folder.
  bool reviewPage() const { return reviewPage_; }
  const OptionalMediaFile& selectedFile() const { return selectedFile_; }
  double previewTime() const { return previewTime_; }
  double previewDuration() const { return previewDuration_; }
  const OptionalFramePreview& preview() const { return preview_; }
  const OptionalText& previewError() const { return previewError_; }
  bool isPreviewing() const { return isPreviewing_; }
  // Whether `preview` is a stand-in (a nearby frame) until the exact frame of `previewTime`
  // arrives.
  bool previewIsApproximate() const { return previewIsApproximate_; }
  // Whether the user holds the position slider: the picture then follows with frames that can
  // be had quickly, beside the debounced exact render.
  bool isScrubbing() const { return isScrubbing_; }
  bool isRunning() const { return isRunning_; }
  const OptionalBatchSummary& lastSummary() const { return lastSummary_; }
  // What became of the review page of the batch `lastSummary` counts: absent when none was
  // to be written (switched off, editing proxies, a cancelled batch). Set together with the
  // summary and gone with it.
  const OptionalReviewPageOutcome& lastReviewPage() const { return lastReviewPage_; }
  BatchProgress* progress() const { return progress_; }
  bool ditherWasSetAutomatically() const { return ditherWasSetAutomatically_; }
  const LUTSections& lutSections() const { return lutSections_; }
  const OptionalText& presetWarning() const { return presetWarning_; }
  // Set while the stored preset text cannot be read, and after it was kept as
  // "presetsBackup" because a save or delete wrote over it.
  const OptionalText& presetStorageWarning() const { return presetStorageWarning_; }
  // Set for the whole session when the settings file could not be read in full at the start;
  // it names the copy of the file made before anything was written.
  const OptionalText& settingsFileWarning() const { return settingsFileWarning_; }

  // Preferences: read from and written to the store at once.
  QString lutFolderPaths() const;
  QString favouriteLUTPaths() const;
  QString recentLUTPaths() const;
  QString presetsJSON() const;
  QString activePresetID() const;
  void setLutFolderPaths(const QString& text);
  void setFavouriteLUTPaths(const QString& text);
  void setRecentLUTPaths(const QString& text);
  void setPresetsJSON(const QString& text);
  void setActivePresetID(const QString& text);

  std::vector<Path> lutFolderURLs() const;
  PathSet favouriteLUTURLs() const;       // standardised
  std::vector<Path> recentLUTURLs() const;  // standardised, newest first

  // Setters; those with an observer run it after storing.
  void setScannerSettings(ScannerSettings settings);  // rescans for recursive/proxiesOnly
  void setExcludedFiles(PathSet excluded);
  void setSelectedLUT(OptionalLUTEntry entry);        // loads it, remembers it as recent
  void setFilterSettings(FilterSettings settings);    // schedules a preview
  void setDestinationFolder(OptionalPath folder);
  void setNamingRule(NamingRule rule);
  void setOutputSettings(OutputSettings settings);
  void setOutputPurpose(OutputPurpose purpose);       // applies the purpose's defaults
  void setBurnInLUT(bool burnIn);
  void setReviewPage(bool reviewPage);
  void setSelectedFile(OptionalMediaFile file);       // resets the preview, looks up duration
  void setPreviewTime(double seconds);                // does not render; call schedulePreview()
  void setScrubbing(bool scrubbing);

  // Lazily made engines, shared by all previews and batches.
  const std::shared_ptr<image::RenderContext>& context() const { return context_; }
  std::shared_ptr<PreviewRenderer> previewRenderer();
  std::shared_ptr<const RenderEngine> engine();
  LUTLibrary& library() { return *library_; }
  // The coordinator of the batch in flight; its cancel() may be called from anywhere.
  const std::shared_ptr<BatchCoordinator>& coordinator() const { return coordinator_; }
  std::optional<std::chrono::steady_clock::time_point> batchStarted() const {
    return batchStarted_;
  }
  void setBatchStarted(std::optional<std::chrono::steady_clock::time_point> started) {
    batchStarted_ = started;
  }

  // In-flight handles; absent when nothing was started.
  const std::shared_ptr<Task>& previewTask() const { return previewTask_; }
  const std::shared_ptr<Task>& scanTask() const { return scanTask_; }
  const std::shared_ptr<Task>& batchTask() const { return batchTask_; }

  // The folder dialog; without one, every pick is cancelled. Not owned.
  void setFolderPicker(FolderPicker* picker) { folderPicker_ = picker; }

  // How long the exact frame may take before a nearby picture stands in for it.
  std::chrono::milliseconds approximateAfter() const { return approximateAfter_; }
  void setApproximateAfter(std::chrono::milliseconds interval) { approximateAfter_ = interval; }
  // The longest side of the pictures that follow a drag of the position.
  int scrubPictureSide() const { return scrubPictureSide_; }
  // The size pictures for a moving position and stand-ins are made at: the picture area's
  // longer side in device pixels, kept between 320 (still a picture) and 1920 (the exact one).
  void setScrubPictureSide(int pixels) { scrubPictureSide_ = std::clamp(pixels, 320, 1920); }

  // Timings of the preview debounce and the progress coalescing.
  std::chrono::milliseconds previewDebounce() const { return previewDebounce_; }
  void setPreviewDebounce(std::chrono::milliseconds interval) { previewDebounce_ = interval; }
  std::chrono::milliseconds statusCoalescing() const { return statusCoalescing_; }
  void setStatusCoalescing(std::chrono::milliseconds interval) { statusCoalescing_ = interval; }

  // ---- Source folder, clip list and dither rule ----
  std::optional<Path> pickFolder(const QString& title, const OptionalPath& startAt = {});
  void chooseSourceFolder();
  void openSourceFolder(const Path& url);
  // Scans the source folder on a worker; returns the scan's handle (null without a folder).
  std::shared_ptr<Task> rescan();
  // Whether `folder` lies below the source folder.
  bool isInsideSource(const OptionalPath& folder) const;
  MediaFiles readableFiles() const;
  MediaFiles selectedFiles() const;
  void setIncluded(const MediaFile& file, bool included);
  void setAllIncluded(bool included);
  void applyDitherRule();
  QString ditherHint() const;
  // False where the output codec writes more than 8 bits, which takes no dither noise.
  bool ditherApplies() const;
  // Lists every clip, also the ones "proxies only" hides (and rescans).
  void showAllClips();
  void chooseDestinationFolder();

  // ---- Batch run ----
  bool canRender() const;
  void startRender();
  std::vector<RenderJob> makeJobs(ExistingOutputPolicy policy) const;
  void resolvePendingRun(ExistingOutputPolicy policy);
  // The prompt's "Abbrechen": forgets the prepared batch; nothing runs, no summary appears.
  void cancelPendingRun();
  // Hides the summary card until the next batch ends.
  void dismissSummary();
  // `skippedExisting`: the jobs whose outputs were there and stay; the review page lists them.
  // `existing`: what the user chose for outputs already there. The prompt asks about clips
  // only, so without an answer an existing page gets a numbered one beside it.
  void startBatch(std::vector<RenderJob> jobs, std::vector<RenderJob> skippedExisting = {},
                  ExistingOutputPolicy existing = ExistingOutputPolicy::number);
  // Whether a batch started now would end with a review page.
  bool writesReviewPage() const;
  void recordStatus(const JobStatus& status, long long total);
  void flushStatuses(long long total);
  std::int64_t estimatedOutputBytes() const;
  // What the selected clips take on disk now, as measured when they were scanned.
  std::int64_t selectedSourceBytes() const;
  std::optional<std::int64_t> destinationFreeSpace() const;
  QString estimateText() const;
  // The status bar's texts: why Start is disabled (empty when it is not), and the counts.
  QString renderBlockReason() const;
  QString selectionSummary() const;
  // A render may start without a LUT; when the outputs would carry the look, this says they
  // get none (empty otherwise). Follows selectedLUT, outputPurpose and burnInLUT.
  QString missingLookNote() const;

  // ---- Presets ----
  std::vector<Preset> presets() const;
  void savePreset(const QString& name);
  void applyPreset(const Preset& preset);
  void deletePreset(const Uuid& id);
  // Whether the settings have moved away from the active preset since it was saved or
  // applied (false without one). Follows the settings, the LUT and the active preset.
  bool activePresetDiffers() const;
  // The stored preset whose name matches `name` without regard to case: the one saving under
  // that name would replace.
  std::optional<Preset> presetNamed(const QString& name) const;
  // After a start, so that the preset menu's label and the settings agree: takes over the
  // active preset's settings, or else remembers the LUT used last. The LUT itself is chosen
  // once the LUT folders have been read (reloadLUTLibrary()); a choice made by hand before
  // that wins.
  void restoreSession();

  // ---- LUT folders, favourites and selection ----
  void addLUTFolder();
  void addResolveLUTFolder();
  void removeLUTFolder(const Path& folder);
  // Indexes the LUT folders on a worker (a folder such as "/" takes many seconds); the entries
  // and sections change when it is done. A call while an index runs is folded into one more
  // index after it.
  void reloadLUTLibrary();
  bool isIndexingLUTs() const { return lutIndexRunning_; }
  void rebuildLUTSections();
  void toggleFavourite(const Path& lut);
  // Parses the selected LUT on a worker; until it is there, loadedLUT is empty and no batch
  // can start (so none runs with the LUT chosen before).
  void loadSelectedLUT();
  bool isLoadingLUT() const { return selectedLUT_ && !loadedLUT_ && !lutError_; }
  void rememberRecentLUT();

  // ---- Frame preview ----
  void selectionDidChange();
  void schedulePreview();

  // ---- Watermark ----
  // Whether the outputs get the watermark: editing proxies only with the LUT burnt in.
  bool watermarkApplies() const;
  // Reads the watermark picture again (a file mended or broken on disk counts) and sets
  // watermarkError.
  void checkWatermarkPicture();

 signals:
  void sourceFolderChanged();
  void sourceFolderProblemChanged();
  void filesChanged();
  void scannerSettingsChanged();
  void isScanningChanged();
  void hiddenClipCountChanged();
  void excludedFilesChanged();
  void lutEntriesChanged();
  void selectedLUTChanged();
  void loadedLUTChanged();
  void lutErrorChanged();
  void watermarkErrorChanged();
  void filterSettingsChanged();
  void destinationFolderChanged();
  void namingRuleChanged();
  void outputSettingsChanged();
  void outputPurposeChanged();
  void pendingRunChanged();
  void burnInLUTChanged();
  void reviewPageChanged();
  void selectedFileChanged();
  void previewTimeChanged();
  void previewDurationChanged();
  void previewChanged();
  void previewErrorChanged();
  void isPreviewingChanged();
  void previewIsApproximateChanged();
  void isScrubbingChanged();
  void isRunningChanged();
  void lastSummaryChanged();
  void lastReviewPageChanged();
  void lutFolderPathsChanged();
  void favouriteLUTPathsChanged();
  void recentLUTPathsChanged();
  void presetsJSONChanged();
  void activePresetIDChanged();
  void ditherWasSetAutomaticallyChanged();
  void lutSectionsChanged();
  void presetWarningChanged();
  void presetStorageWarningChanged();

 private:
  // Plain stores for fields the model alone writes.
  void setSourceFolder(OptionalPath folder);
  void setSourceFolderProblem(OptionalText problem);
  void setFiles(MediaFiles files);
  void setIsScanning(bool scanning);
  void setHiddenClipCount(std::size_t count);
  void setLutEntries(LUTEntries entries);
  void setLoadedLUT(SharedCubeLUT lut);
  void setLutError(OptionalText error);
  void setWatermarkError(OptionalText error);
  // The filter settings previews are made with: the watermark only where outputs get it.
  FilterSettings previewFilterSettings() const;
  void setPendingRun(OptionalPendingRun run);
  void setPreviewDuration(double seconds);
  void setPreview(OptionalFramePreview preview);
  void setPreviewError(OptionalText error);
  void setIsPreviewing(bool previewing);
  void setPreviewIsApproximate(bool approximate);
  // Shows a picture of the request numbered `sequence` unless a newer one (or the exact one of
  // the same request) is shown already. Pictures are numbered when asked for.
  bool showPreview(FramePreview frame, std::uint64_t sequence, bool exact);
  void requestScrubPicture();
  void launchScrubPicture(std::uint64_t sequence);
  void setIsRunning(bool running);
  // The page goes with its summary: a summary of a batch that wrote none clears it. The page
  // is stored first, so that whoever follows the summary finds the page of that batch.
  void setLastSummary(OptionalBatchSummary summary, OptionalReviewPageOutcome page = std::nullopt);
  void setDitherWasSetAutomatically(bool automatic);
  void setLutSections(LUTSections sections);
  void setPresetWarning(OptionalText warning);
  void setPresetStorageWarning(OptionalText warning);
  void writePreference(const char* key, const QString& text, void (AppModel::*changed)());
  // A preference as text, also where the settings reader does not return one (see
  // SettingsFileCheck).
  QString preference(const char* key) const;

  void finishScan(const Path& folder, ScanResult scan, std::map<Path, std::int64_t> sizes,
                  bool superseded);
  void finishLUTIndex(const std::vector<Path>& folders, LUTEntries entries);
  void finishLUTLoad(const Path& url, SharedCubeLUT lut, OptionalText error);
  // What writing the review page at the end of a batch needs, fixed when the batch starts.
  struct ReviewPageRequest {
    Path folder;
    ExistingOutputPolicy existing = ExistingOutputPolicy::number;
    std::vector<RenderJob> foundInPlace;
    std::map<Path, std::string> clipNames;  // camera proxies go by their original's name
  };
  // The request for a batch of `jobs`, absent when it ends without a page; asks the renders
  // of `jobs` for the posters.
  std::optional<ReviewPageRequest> prepareReviewPage(std::vector<RenderJob>& jobs,
                                                     std::vector<RenderJob> foundInPlace,
                                                     ExistingOutputPolicy existing) const;
  // Blocks: reads the previews' headers, decodes posters the renders did not take. For a
  // worker thread.
  static ReviewPageOutcome writeReviewPage(const ReviewPageRequest& request,
                                           const std::vector<RenderJob>& jobs,
                                           const std::vector<JobStatus>& statuses);
  void finishBatch(BatchSummary summary, OptionalReviewPageOutcome page, long long total,
                   long long alreadySkipped);
  void writePresets(const std::vector<Preset>& presets);
  void applyPresetSettings(const Preset& preset);
  // The preset's LUT, or its absence, with the warning when the file is gone.
  void selectPresetLUT(const Preset& preset);
  void selectStartLUT();
  void updatePresetStorageWarning();
  // Queues `call` for the main thread; callable from any thread.
  void post(std::function<void()> call);

  // Fields, in the order of their initial values.
  OptionalPath sourceFolder_;
  OptionalText sourceFolderProblem_;
  MediaFiles files_;
  ScannerSettings scannerSettings_;
  bool isScanning_ = false;
  PathSet excludedFiles_;
  LUTEntries lutEntries_;
  OptionalLUTEntry selectedLUT_;
  SharedCubeLUT loadedLUT_;
  OptionalText lutError_;
  OptionalText watermarkError_;
  FilterSettings filterSettings_;
  OptionalPath destinationFolder_;
  NamingRule namingRule_;
  OutputSettings outputSettings_;
  OutputPurpose outputPurpose_ = OutputPurpose::clientPreview;
  bool isApplyingPreset_ = false;
  OptionalPendingRun pendingRun_;
  bool burnInLUT_ = true;
  bool reviewPage_ = false;
  OptionalMediaFile selectedFile_;
  double previewTime_ = 0;
  double previewDuration_ = 0;
  OptionalFramePreview preview_;
  OptionalText previewError_;
  bool isPreviewing_ = false;
  bool previewIsApproximate_ = false;
  bool isScrubbing_ = false;
  bool isRunning_ = false;
  OptionalBatchSummary lastSummary_;
  OptionalReviewPageOutcome lastReviewPage_;
  BatchProgress* progress_;
  mutable QSettings settings_;
  SettingsFileCheck settingsCheck_{settings_};
  std::unique_ptr<LUTLibrary> library_;
  std::shared_ptr<image::RenderContext> context_;
  std::shared_ptr<PreviewRenderer> previewRenderer_;
  std::shared_ptr<const RenderEngine> engine_;
  std::shared_ptr<Task> previewTask_;
  std::shared_ptr<Task> scanTask_;
  std::shared_ptr<Task> batchTask_;
  std::shared_ptr<BatchCoordinator> coordinator_;
  std::optional<std::chrono::steady_clock::time_point> batchStarted_;
  bool ditherWasSetAutomatically_ = false;
  LUTSections lutSections_;
  OptionalText presetWarning_;
  JobStates pendingStatuses_;
  bool flushScheduled_ = false;

  OptionalText presetStorageWarning_;
  OptionalText settingsFileWarning_;
  std::size_t hiddenClipCount_ = 0;
  std::map<Path, std::int64_t> sourceSizes_;  // bytes of each listed clip, from its scan
  std::optional<Uuid> presetWarningSource_;  // the preset presetWarning speaks of
  QStringList presetRangeWarnings_;          // values of the preset being applied that were reset
  std::optional<Preset> startPreset_;        // whose LUT to choose after the first index
  std::optional<Path> startLUT_;             // the LUT used last, standardised
  int scansInFlight_ = 0;
  bool lutIndexRunning_ = false;
  bool lutIndexAgain_ = false;
  std::shared_ptr<Task> lutLoadTask_;
  int previewsInFlight_ = 0;
  std::uint64_t previewSequence_ = 0;  // the number of the latest picture asked for
  std::uint64_t shownSequence_ = 0;    // the number of the picture shown
  bool shownExact_ = true;
  std::shared_ptr<Task> scrubTask_;    // the quick picture in flight
  std::optional<std::uint64_t> scrubWanted_;  // a newer position waits for it, by number
  int scrubPictureSide_ = 960;
  std::chrono::milliseconds approximateAfter_{150};
  QPointer<AppModel> self_;
  FolderPicker* folderPicker_ = nullptr;
  std::chrono::milliseconds previewDebounce_{60};
  std::chrono::milliseconds statusCoalescing_{100};
  Workers workers_;  // last: destroyed (joined) first
};

}  // namespace tonaldock::model
