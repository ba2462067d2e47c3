// Saving, applying and deleting presets; stored text that cannot be read is kept.
#include <QSettings>
#include <QSignalSpy>

#include "TonalDockCore/batch/preset_coder.h"
#include "tests/model/model_fixture.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::testing {
namespace {

using model::AppModel;
namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<Preset>& presets) {
  std::vector<std::string> result;
  for (const auto& preset : presets) result.push_back(preset.name);
  return result;
}

TEST_F(ModelTest, SavingMatchesNamesWithoutCaseAndSortsByLowerCasedName) {
  model->savePreset("Kunde A");
  const auto firstId = model->presets().at(0).id;
  EXPECT_EQ(model->activePresetID(), QString::fromStdString(firstId.toString()));

  FilterSettings settings;
  settings.lutStrength = 0.5f;
  model->setFilterSettings(settings);
  model->savePreset("  kunde a \n");
  auto presets = model->presets();
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, "kunde a");
  EXPECT_EQ(presets[0].id, firstId);
  EXPECT_EQ(presets[0].filterSettings.lutStrength, 0.5f);
  EXPECT_EQ(model->activePresetID(), QString::fromStdString(firstId.toString()));

  model->savePreset("   ");
  model->savePreset("");
  EXPECT_EQ(model->presets().size(), 1u);

  model->savePreset("c");
  model->savePreset("b");
  model->savePreset("A");
  EXPECT_EQ(names(model->presets()), (std::vector<std::string>{"A", "b", "c", "kunde a"}));
  EXPECT_EQ(model->activePresetID(),
            QString::fromStdString(model->presets().at(0).id.toString()));
}

TEST_F(ModelTest, SavedPresetHoldsTheCurrentSettings) {
  const auto lut = writeCube(temp / "LUTs" / "Warm.cube");
  model->setLutFolderPaths(model::toQString(temp / "LUTs"));
  model->reloadLUTLibrary();
  waitForLUTs();
  model->setSelectedLUT(model->lutEntries().at(0));
  waitForLUTs();
  model->setOutputPurpose(OutputPurpose::editingProxy);
  model->setBurnInLUT(false);
  model->savePreset("Proxy");
  const Preset preset = model->presets().at(0);
  EXPECT_EQ(preset.lutPath, lut.string());
  EXPECT_EQ(preset.outputSettings, model->outputSettings());
  EXPECT_EQ(preset.namingRule, model->namingRule());
  EXPECT_EQ(preset.filterSettings, model->filterSettings());
  EXPECT_FALSE(preset.burnInLUT);
}

TEST_F(ModelTest, ApplyingAProxyPresetKeepsItsOwnNaming) {
  Preset preset;
  preset.name = "Schnitt";
  preset.outputSettings.container = OutputContainer::mov;
  preset.outputSettings.preserveTimecode = true;
  preset.outputSettings.optimizeForNetwork = true;  // not what the purpose would set
  preset.namingRule.pattern = "{name}_{date}";
  preset.namingRule.fileExtension = "mp4";
  preset.filterSettings.levels = DataLevels::limited;
  preset.burnInLUT = false;

  model->applyPreset(preset);
  EXPECT_EQ(model->outputPurpose(), OutputPurpose::editingProxy);
  EXPECT_EQ(model->outputSettings(), preset.outputSettings);
  EXPECT_EQ(model->namingRule(), preset.namingRule);
  EXPECT_EQ(model->filterSettings(), preset.filterSettings);
  EXPECT_FALSE(model->burnInLUT());
  EXPECT_FALSE(model->isApplyingPreset());
  EXPECT_EQ(model->activePresetID(), QString::fromStdString(preset.id.toString()));

  Preset web;
  web.outputSettings.container = OutputContainer::mov;  // no timecode: a client preview
  web.namingRule.pattern = "{name}";
  model->applyPreset(web);
  EXPECT_EQ(model->outputPurpose(), OutputPurpose::clientPreview);
  EXPECT_EQ(model->outputSettings(), web.outputSettings);
  EXPECT_EQ(model->namingRule().pattern, "{name}");
}

TEST_F(ModelTest, ApplyingSelectsThePresetsLUTOrWarnsThatItIsGone) {
  const auto lut = writeCube(temp / "LUTs" / "Warm.cube");
  model->setLutFolderPaths(model::toQString(temp / "LUTs"));
  model->reloadLUTLibrary();
  waitForLUTs();

  Preset gone;
  gone.lutPath = (temp / "Elsewhere" / "Kalt.cube").string();
  model->setSelectedLUT(model->lutEntries().at(0));
  waitForLUTs();
  model->applyPreset(gone);
  EXPECT_FALSE(model->selectedLUT());
  EXPECT_FALSE(model->loadedLUT());
  EXPECT_EQ(model->presetWarning(), "Das LUT dieses Presets ist nicht mehr da: Kalt.cube");

  Preset found;
  found.lutPath = (temp / "LUTs" / "sub" / ".." / "Warm.cube").string();  // compared standardised
  model->applyPreset(found);
  waitForLUTs();
  ASSERT_TRUE(model->selectedLUT());
  EXPECT_EQ(model->selectedLUT()->url, lut);
  EXPECT_TRUE(model->loadedLUT());
  EXPECT_FALSE(model->presetWarning());

  model->applyPreset(gone);
  Preset none;
  model->applyPreset(none);
  EXPECT_FALSE(model->selectedLUT());
  EXPECT_FALSE(model->presetWarning());
}

TEST_F(ModelTest, DeletingTheActivePresetClearsTheActiveId) {
  model->savePreset("a");
  model->savePreset("b");
  const auto presets = model->presets();
  const Uuid a = presets.at(0).id;
  const Uuid b = presets.at(1).id;
  ASSERT_EQ(model->activePresetID(), QString::fromStdString(b.toString()));
  model->deletePreset(a);
  EXPECT_EQ(names(model->presets()), std::vector<std::string>{"b"});
  EXPECT_EQ(model->activePresetID(), QString::fromStdString(b.toString()));
  model->deletePreset(b);
  EXPECT_TRUE(model->presets().empty());
  EXPECT_EQ(model->activePresetID(), "");
  EXPECT_EQ(model->presetsJSON(), "[]");
}

TEST_F(ModelTest, UnreadablePresetTextIsKeptBeforeItIsOverwritten) {
  struct Case {
    std::string name;
    std::function<void(AppModel&)> write;
  };
  const std::vector<Case> cases = {
      {"save", [](AppModel& m) { m.savePreset("Neu"); }},
      {"delete", [](AppModel& m) { m.deletePreset(Uuid::random()); }},
  };
  const QString damaged = R"([{"name":"Alt","lutPath":"\/x.cube"},{"id":"nameless"}])";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QSettings().clear();
    QSettings().setValue("presets", damaged);
    model = makeModel();
    EXPECT_TRUE(model->presets().empty());
    ASSERT_TRUE(model->presetStorageWarning());
    EXPECT_TRUE(model->presetStorageWarning()->contains("presetsBackup"));

    c.write(*model);
    EXPECT_EQ(QSettings().value("presetsBackup").toString(), damaged);
    ASSERT_TRUE(model->presetStorageWarning());
    EXPECT_TRUE(model->presetStorageWarning()->contains("aufbewahrt"));

    // The next write has nothing left to rescue and keeps the backup as it is.
    model->savePreset("Zweiter");
    EXPECT_EQ(QSettings().value("presetsBackup").toString(), damaged);
  }

  // Readable text, the empty text and an empty list are never backed up.
  for (const QString& fine : {QString(), QString("[]")}) {
    QSettings().clear();
    QSettings().setValue("presets", fine);
    model = makeModel();
    EXPECT_FALSE(model->presetStorageWarning());
    model->savePreset("x");
    EXPECT_FALSE(QSettings().contains("presetsBackup"));
    EXPECT_FALSE(model->presetStorageWarning());
  }
}

// A hand-edited preset's values outside what a render accepts fall back to the defaults,
// and the warning names the allowed range.
TEST_F(ModelTest, ApplyingAPresetWithValuesOutOfRangeTakesTheDefaults) {
  Preset preset;
  preset.name = "Kaputt";
  preset.filterSettings.lutStrength = 1e30f;
  preset.outputSettings.bitrate = 1;
  preset.outputSettings.audioBitrate = 256'000;
  model->applyPreset(preset);
  EXPECT_EQ(model->filterSettings().lutStrength, FilterSettings{}.lutStrength);
  EXPECT_EQ(model->outputSettings().bitrate, OutputSettings{}.bitrate);
  EXPECT_EQ(model->outputSettings().audioBitrate, 256'000);
  ASSERT_TRUE(model->presetWarning());
  EXPECT_EQ(model->presetWarning()->toStdString(),
            "Die LUT-Stärke muss zwischen 0 und 1 liegen (angegeben: 1e+30). Die Video-Bitrate "
            "muss zwischen 100000 und 500000000 Bit/s liegen (angegeben: 1). Dafür gilt die "
            "Vorgabe.");
}

}  // namespace
}  // namespace tonaldock::testing
