// Source folder, clip list and the automatic dither rule.
#include <algorithm>
#include <set>
#include <system_error>

#include <QLocale>
#include <QStringList>

#include "TonalDockCore/transcode/video_encoding.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::model {

std::optional<Path> AppModel::pickFolder(const QString& title, const OptionalPath& startAt) {
  if (!folderPicker_) return std::nullopt;
  return folderPicker_->pickFolder(title, startAt);
}

void AppModel::chooseSourceFolder() {
  if (auto folder = pickFolder(tr("Quellordner wählen"), sourceFolder_)) openSourceFolder(*folder);
}

void AppModel::chooseDestinationFolder() {
  // Without a destination yet, next to the clips is where most people put their outputs.
  const OptionalPath start = destinationFolder_ ? destinationFolder_ : sourceFolder_;
  if (auto folder = pickFolder(tr("Zielordner wählen"), start)) setDestinationFolder(*folder);
}

void AppModel::openSourceFolder(const Path& url) {
  std::error_code error;
  const auto status = std::filesystem::status(url, error);
  if (error || !std::filesystem::exists(status)) {
    setSourceFolderProblem(tr("„%1“ gibt es nicht.").arg(toQString(url)));
    return;
  }
  setSourceFolderProblem(std::nullopt);
  // A dropped clip opens the folder it lies in.
  const Path folder = std::filesystem::is_directory(status) ? url : url.parent_path();
  if (sourceFolder_ != folder) {
    setExcludedFiles({});
    // The summary counts the last folder's clips; over another folder's list it would claim
    // them as done.
    if (!isRunning_) setLastSummary(std::nullopt);
  }
  setSourceFolder(folder);
  rescan();
}

std::shared_ptr<Task> AppModel::rescan() {
  if (!sourceFolder_) return nullptr;
  ++scansInFlight_;
  setIsScanning(true);
  progress_->setStates({});
  const Path folder = *sourceFolder_;
  ScannerSettings settings = scannerSettings_;
  // A second run must not take the first one's outputs for clips.
  if (destinationFolder_) settings.leftOutFolders.push_back(*destinationFolder_);
  return workers_.start([this, folder, settings](std::stop_token stop) {
    // The scanner cannot be interrupted; a superseded scan runs out and is dropped.
    auto scan = std::make_shared<ScanResult>(MediaScanner::scanCounted(folder, settings));
    // Sizes are read here, off the main thread: a network folder answers slowly.
    auto sizes = std::make_shared<std::map<Path, std::int64_t>>();
    for (const auto& file : scan->files) {
      std::error_code error;
      const auto size = std::filesystem::file_size(file.url, error);
      if (!error) (*sizes)[file.url] = static_cast<std::int64_t>(size);
    }
    post([this, folder, scan, sizes, stop] {
      finishScan(folder, std::move(*scan), std::move(*sizes), stop.stop_requested());
    });
  });
}

bool AppModel::isInsideSource(const OptionalPath& folder) const {
  if (!folder || !sourceFolder_) return false;
  const Path relative =
      folder->lexically_normal().lexically_relative(sourceFolder_->lexically_normal());
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

void AppModel::finishScan(const Path& folder, ScanResult scan, std::map<Path, std::int64_t> sizes,
                          bool superseded) {
  if (--scansInFlight_ == 0) setIsScanning(false);
  // A scan overtaken by a newer one with other settings, or of a folder that is no longer the
  // source, would list clips that do not belong to what the user sees.
  if (superseded || sourceFolder_ != folder) return;
  sourceSizes_ = std::move(sizes);
  setHiddenClipCount(scan.hiddenByProxyRule);
  setFiles(std::move(scan.files));
  applyDitherRule();
  if (selectedFile_) {
    const bool stillListed = std::any_of(files_.begin(), files_.end(), [&](const MediaFile& f) {
      return f.url == selectedFile_->url;
    });
    if (stillListed) return;
  }
  const MediaFiles readable = readableFiles();
  if (readable.empty()) {
    setSelectedFile(std::nullopt);
  } else {
    setSelectedFile(readable.front());
  }
}

void AppModel::showAllClips() {
  ScannerSettings settings = scannerSettings_;
  settings.proxiesOnly = false;
  setScannerSettings(settings);
}

MediaFiles AppModel::readableFiles() const {
  MediaFiles readable;
  for (const auto& file : files_) {
    if (!file.unavailable) readable.push_back(file);
  }
  return readable;
}

MediaFiles AppModel::selectedFiles() const {
  MediaFiles selected;
  for (const auto& file : files_) {
    if (!file.unavailable && !excludedFiles_.contains(file.url)) selected.push_back(file);
  }
  return selected;
}

void AppModel::setIncluded(const MediaFile& file, bool included) {
  PathSet excluded = excludedFiles_;
  if (included) {
    excluded.erase(file.url);
  } else {
    excluded.insert(file.url);
  }
  setExcludedFiles(std::move(excluded));
}

void AppModel::setAllIncluded(bool included) {
  PathSet excluded;
  if (!included) {
    for (const auto& file : readableFiles()) excluded.insert(file.url);
  }
  setExcludedFiles(std::move(excluded));
}

void AppModel::applyDitherRule() {
  const MediaFiles readable = readableFiles();
  if (readable.empty()) return;
  const bool wanted = std::any_of(readable.begin(), readable.end(), [](const MediaFile& file) {
    return !file.bitDepth || *file.bitDepth < 9;
  });
  if (filterSettings_.dither == wanted) return;
  FilterSettings settings = filterSettings_;
  settings.dither = wanted;
  setFilterSettings(settings);
  setDitherWasSetAutomatically(true);
}

bool AppModel::ditherApplies() const {
  return media::videoEncoding(outputSettings().codec).bitDepth <= 8;
}

QString AppModel::ditherHint() const {
  // ProRes and DNxHR HQX keep the graded floats' steps in 10 bits; noise would only be noise.
  if (!ditherApplies()) {
    return tr("%1 schreibt 10 bit: Verläufe bleiben ohne Dither glatt, hier wirkt es nicht.")
        .arg(QString::fromStdString(label(outputSettings().codec)));
  }
  std::set<int> depths;
  for (const auto& file : readableFiles()) {
    if (file.bitDepth) depths.insert(*file.bitDepth);
  }
  QString reason;
  if (depths.empty()) {
    reason = tr("Bittiefe unbekannt, vorsichtshalber wie 8 bit behandelt");
  } else if (depths == std::set<int>{8}) {
    reason = tr("Material ist 8 bit");
  } else {
    QStringList parts;
    for (int depth : depths) parts << tr("%1 bit").arg(depth);
    reason = tr("Material ist %1").arg(QLocale(QLocale::German).createSeparatedList(parts));
  }
  return tr("Bricht Banding in Verläufen auf, das die LUT aus 8-bit-Material herauszieht. %1.")
      .arg(reason);
}

}  // namespace tonaldock::model
