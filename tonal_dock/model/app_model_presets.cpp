// Presets: save the current settings under a name, apply and delete them.
#include <algorithm>
#include <utility>

#include <QStringList>

#include <nlohmann/json.hpp>

#include "TonalDockCore/batch/preset_coder.h"
#include "TonalDockCore/batch/settings_ranges.h"
#include "TonalDockCore/json_nesting.h"
#include "tonal_dock/model/app_model.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::model {

namespace {

std::string lowered(const QString& text) { return text.toLower().toStdString(); }
std::string lowered(const std::string& text) { return lowered(QString::fromStdString(text)); }

// Text that holds presets the decoder cannot read: anything but the empty text and a valid
// empty array decodes to no presets although it is not empty.
bool isUndecodable(const QString& text) {
  if (text.isEmpty()) return false;
  const std::string utf8 = text.toStdString();
  if (!PresetCoder::decode(utf8).empty()) return false;
  if (!jsonNestingWithin(utf8)) return true;
  const auto json = nlohmann::json::parse(utf8, nullptr, false);
  return !(json.is_array() && json.empty());
}

}  // namespace

std::vector<Preset> AppModel::presets() const {
  return PresetCoder::decode(presetsJSON().toStdString());
}

void AppModel::updatePresetStorageWarning() {
  if (isUndecodable(presetsJSON())) {
    setPresetStorageWarning(tr("Die gespeicherten Presets lassen sich nicht lesen. Vor dem "
                               "nächsten Speichern oder Löschen wird der alte Text unter "
                               "„presetsBackup“ aufbewahrt."));
  } else if (presetStorageWarning_ && !settings_.contains(kPresetsBackupKey)) {
    setPresetStorageWarning(std::nullopt);
  }
}

void AppModel::writePresets(const std::vector<Preset>& presets) {
  const QString old = presetsJSON();
  // Presets the decoder could not read are not dropped silently: they stay in the store.
  const bool keepBackup = isUndecodable(old);
  if (keepBackup) {
    settings_.setValue(kPresetsBackupKey, old);
    settings_.sync();
  }
  setPresetsJSON(QString::fromStdString(PresetCoder::encode(presets)));
  if (keepBackup) {
    setPresetStorageWarning(tr("Die gespeicherten Presets ließen sich nicht lesen. Der alte "
                               "Text ist unter „presetsBackup“ in den Einstellungen aufbewahrt."));
  }
}

void AppModel::savePreset(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  std::vector<Preset> list = presets();
  const std::string key = lowered(trimmed);
  const auto matches = [&](const Preset& preset) { return lowered(preset.name) == key; };

  Preset preset;
  if (auto it = std::find_if(list.begin(), list.end(), matches); it != list.end()) {
    preset.id = it->id;
  }
  preset.name = trimmed.toStdString();
  if (selectedLUT_) preset.lutPath = selectedLUT_->url.string();
  preset.filterSettings = filterSettings_;
  preset.outputSettings = outputSettings_;
  preset.namingRule = namingRule_;
  preset.burnInLUT = burnInLUT_;
  preset.reviewPage = reviewPage_;

  std::erase_if(list, matches);
  list.push_back(preset);
  std::stable_sort(list.begin(), list.end(), [](const Preset& a, const Preset& b) {
    return lowered(a.name) < lowered(b.name);
  });
  writePresets(list);
  setActivePresetID(QString::fromStdString(preset.id.toString()));
}

bool AppModel::activePresetDiffers() const {
  const QString activeID = activePresetID();
  if (activeID.isEmpty()) return false;
  for (const Preset& preset : presets()) {
    if (QString::fromStdString(preset.id.toString()) != activeID) continue;
    // Compared as applying it would set them: values out of range fall back to the defaults.
    FilterSettings filter = preset.filterSettings;
    OutputSettings output = preset.outputSettings;
    resetOutOfRange(filter, output);
    const auto lut = preset.lutURL();
    const bool sameLUT = lut ? selectedLUT_ && standardized(selectedLUT_->url) == standardized(*lut)
                             : !selectedLUT_;
    return !(sameLUT && filter == filterSettings_ && output == outputSettings_ &&
             preset.namingRule == namingRule_ && preset.burnInLUT == burnInLUT_ &&
             preset.reviewPage == reviewPage_);
  }
  return false;
}

void AppModel::applyPreset(const Preset& preset) {
  applyPresetSettings(preset);
  selectPresetLUT(preset);
  setActivePresetID(QString::fromStdString(preset.id.toString()));
}

void AppModel::applyPresetSettings(const Preset& preset) {
  // A hand-edited preset may hold values no render accepts; those fall back to the defaults,
  // and the preset warning says so once the preset's LUT has been looked for.
  FilterSettings filter = preset.filterSettings;
  OutputSettings output = preset.outputSettings;
  presetRangeWarnings_.clear();
  for (const auto& problem : rangeProblems(filter, output)) {
    presetRangeWarnings_ << QString::fromStdString(problem);
  }
  if (!presetRangeWarnings_.isEmpty()) presetRangeWarnings_ << tr("Dafür gilt die Vorgabe.");
  resetOutOfRange(filter, output);
  setFilterSettings(filter);
  setOutputSettings(output);
  setNamingRule(preset.namingRule);
  setBurnInLUT(preset.burnInLUT);
  setReviewPage(preset.reviewPage);

  isApplyingPreset_ = true;
  setOutputPurpose(purposeOf(preset.outputSettings));
  isApplyingPreset_ = false;
}

void AppModel::selectPresetLUT(const Preset& preset) {
  presetWarningSource_.reset();
  QStringList warnings = std::exchange(presetRangeWarnings_, {});
  if (auto url = preset.lutURL()) {
    const Path wanted = standardized(*url);
    const auto entry = std::find_if(lutEntries_.begin(), lutEntries_.end(),
                                    [&](const LUTEntry& e) { return standardized(e.url) == wanted; });
    if (entry != lutEntries_.end()) {
      setSelectedLUT(*entry);
    } else {
      setSelectedLUT(std::nullopt);
      warnings.prepend(
          tr("Die LUT dieses Presets ist nicht mehr da: %1").arg(toQString(url->filename())));
    }
  } else {
    setSelectedLUT(std::nullopt);
  }
  if (warnings.isEmpty()) {
    setPresetWarning(std::nullopt);
  } else {
    presetWarningSource_ = preset.id;
    setPresetWarning(warnings.join(QLatin1Char(' ')));
  }
}

void AppModel::restoreSession() {
  const QString activeID = activePresetID();
  if (!activeID.isEmpty()) {
    for (const Preset& preset : presets()) {
      if (QString::fromStdString(preset.id.toString()) != activeID) continue;
      // The menu names this preset, so the settings are its settings; its LUT follows as
      // soon as the LUT folders have been read.
      applyPresetSettings(preset);
      startPreset_ = preset;
      return;
    }
  }
  if (const auto recent = recentLUTURLs(); !recent.empty()) startLUT_ = recent.front();
}

void AppModel::selectStartLUT() {
  const auto preset = std::exchange(startPreset_, std::nullopt);
  const auto recent = std::exchange(startLUT_, std::nullopt);
  if (selectedLUT_) return;  // chosen by hand meanwhile
  if (preset) {
    selectPresetLUT(*preset);
  } else if (recent) {
    // The LUT used last, when it is still there; otherwise the start stays without one.
    const auto entry = std::find_if(lutEntries_.begin(), lutEntries_.end(),
                                    [&](const LUTEntry& e) { return standardized(e.url) == *recent; });
    if (entry != lutEntries_.end()) setSelectedLUT(*entry);
  }
}

std::optional<Preset> AppModel::presetNamed(const QString& name) const {
  const std::string key = lowered(name.trimmed());
  for (const Preset& preset : presets()) {
    if (lowered(preset.name) == key) return preset;
  }
  return std::nullopt;
}

void AppModel::deletePreset(const Uuid& id) {
  std::vector<Preset> list = presets();
  std::erase_if(list, [&](const Preset& preset) { return preset.id == id; });
  writePresets(list);
  if (activePresetID() == QString::fromStdString(id.toString())) setActivePresetID(QString());
  // A warning about a preset that is gone would point at nothing.
  if (presetWarningSource_ == id) {
    presetWarningSource_.reset();
    setPresetWarning(std::nullopt);
  }
}

}  // namespace tonaldock::model
