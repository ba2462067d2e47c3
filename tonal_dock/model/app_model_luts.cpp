// LUT folders, favourites, the recent list and turning the selected LUT into a parsed one.
#include <algorithm>

#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::model {

namespace {

bool containsStandardized(const std::vector<Path>& folders, const Path& folder) {
  const Path wanted = standardized(folder);
  return std::any_of(folders.begin(), folders.end(),
                     [&](const Path& f) { return standardized(f) == wanted; });
}

}  // namespace

void AppModel::addLUTFolder() {
  std::vector<Path> folders = lutFolderURLs();
  // LUT folders usually sit side by side: next to the last one added.
  OptionalPath start;
  if (!folders.empty()) start = folders.back().parent_path();
  auto folder = pickFolder(tr("LUT-Ordner hinzufügen"), start);
  if (!folder) return;
  if (containsStandardized(folders, *folder)) return;
  folders.push_back(*folder);
  setLutFolderPaths(encodePathList(folders));
  reloadLUTLibrary();
}

void AppModel::addResolveLUTFolder() {
  const Path folder(LUTLibrary::resolveLUTPath);
  std::vector<Path> folders = lutFolderURLs();
  if (containsStandardized(folders, folder)) return;
  folders.push_back(folder);
  setLutFolderPaths(encodePathList(folders));
  reloadLUTLibrary();
}

void AppModel::removeLUTFolder(const Path& folder) {
  std::vector<Path> folders = lutFolderURLs();
  std::erase(folders, folder);
  setLutFolderPaths(encodePathList(folders));
  reloadLUTLibrary();
}

void AppModel::reloadLUTLibrary() {
  if (lutIndexRunning_) {
    lutIndexAgain_ = true;
    return;
  }
  lutIndexRunning_ = true;
  const std::vector<Path> folders = lutFolderURLs();
  // Stopped only when the model goes; a walk that was stopped reports nothing.
  workers_.start([this, folders](std::stop_token stop) {
    auto entries = std::make_shared<LUTEntries>(LUTLibrary::index(folders, stop));
    if (stop.stop_requested()) return;
    post([this, folders, entries] { finishLUTIndex(folders, std::move(*entries)); });
  });
}

void AppModel::finishLUTIndex(const std::vector<Path>& folders, LUTEntries entries) {
  lutIndexRunning_ = false;
  if (lutIndexAgain_ || folders != lutFolderURLs()) {
    lutIndexAgain_ = false;
    reloadLUTLibrary();
    // An index of other folders than the current ones is not shown.
    if (folders != lutFolderURLs()) return;
  }
  setLutEntries(std::move(entries));
  rebuildLUTSections();
  if (selectedLUT_) {
    const auto indexed =
        std::find_if(lutEntries_.begin(), lutEntries_.end(),
                     [&](const LUTEntry& entry) { return entry.url == selectedLUT_->url; });
    if (indexed == lutEntries_.end()) {
      setSelectedLUT(std::nullopt);
    } else if (indexed->kind != selectedLUT_->kind) {
      // The same file with another header since: the selection names the kind the list
      // names. Nothing is loaded again.
      selectedLUT_->kind = indexed->kind;
      emit selectedLUTChanged();
    }
  }
  selectStartLUT();
}

void AppModel::rebuildLUTSections() {
  setLutSections(
      LUTLibrary::sections(lutEntries_, favouriteLUTURLs(), recentLUTURLs(), kRecentShownLimit));
}

void AppModel::toggleFavourite(const Path& lut) {
  const Path wanted = standardized(lut);
  std::vector<Path> favourites;
  for (const auto& path : decodePathList(favouriteLUTPaths())) favourites.push_back(standardized(path));
  if (auto it = std::find(favourites.begin(), favourites.end(), wanted); it != favourites.end()) {
    favourites.erase(it);
  } else {
    favourites.push_back(wanted);
  }
  setFavouriteLUTPaths(encodePathList(favourites));
  rebuildLUTSections();
}

void AppModel::loadSelectedLUT() {
  if (lutLoadTask_) lutLoadTask_->cancel();
  lutLoadTask_ = nullptr;
  if (!selectedLUT_) {
    setLoadedLUT(nullptr);
    setLutError(std::nullopt);
    schedulePreview();
    return;
  }
  const Path url = selectedLUT_->url;
  if (loadedLUT_ && loadedLUT_->sourceURL == url) {
    schedulePreview();
    return;
  }
  setLoadedLUT(nullptr);
  setLutError(std::nullopt);
  LUTLibrary* library = library_.get();
  lutLoadTask_ = workers_.start([this, library, url](std::stop_token stop) {
    SharedCubeLUT lut;
    OptionalText error;
    try {
      lut = std::make_shared<const CubeLUT>(library->lut(url));
    } catch (const CubeLUTError& e) {
      error = QString::fromStdString(e.message());
    } catch (const std::bad_alloc&) {
      error = tr("Für dieses LUT reicht der Arbeitsspeicher nicht.");
    }
    if (stop.stop_requested()) return;
    post([this, url, lut, error] { finishLUTLoad(url, lut, error); });
  });
}

void AppModel::finishLUTLoad(const Path& url, SharedCubeLUT lut, OptionalText error) {
  // Only the answer for what is selected now; an earlier choice's arrives and is dropped.
  if (!selectedLUT_ || selectedLUT_->url != url || loadedLUT_ || lutError_) return;
  setLoadedLUT(std::move(lut));
  setLutError(std::move(error));
  schedulePreview();
}

void AppModel::rememberRecentLUT() {
  if (!selectedLUT_) return;
  const Path wanted = standardized(selectedLUT_->url);
  std::vector<Path> recent = recentLUTURLs();
  std::erase(recent, wanted);
  recent.insert(recent.begin(), wanted);
  if (recent.size() > static_cast<std::size_t>(kRecentLimit)) recent.resize(kRecentLimit);
  setRecentLUTPaths(encodePathList(recent));
  rebuildLUTSections();
}

}  // namespace tonaldock::model
