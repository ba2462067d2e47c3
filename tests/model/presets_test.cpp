// Saving, applying and deleting presets; stored text that cannot be read is kept.
#include <functional>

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
  EXPECT_EQ(model->presetWarning(), "Die LUT dieses Presets ist nicht mehr da: Kalt.cube");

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

TEST_F(ModelTest, WarningGoesWithThePresetItSpeaksOf) {
  Preset gone;
  gone.name = "Kunde A";
  gone.lutPath = (temp / "Elsewhere" / "Kalt.cube").string();
  Preset other;
  other.name = "Kunde B";
  model->setPresetsJSON(QString::fromStdString(PresetCoder::encode({gone, other})));
  model->applyPreset(gone);
  ASSERT_TRUE(model->presetWarning());
  model->deletePreset(other.id);
  EXPECT_TRUE(model->presetWarning()) << "another preset went";
  model->deletePreset(gone.id);
  EXPECT_FALSE(model->presetWarning());
}

TEST_F(ModelTest, PresetNamedMatchesWithoutCaseAndTrimmed) {
  model->savePreset("Kunde A");
  ASSERT_TRUE(model->presetNamed(" kunde a "));
  EXPECT_EQ(model->presetNamed("KUNDE A")->name, "Kunde A");
  EXPECT_FALSE(model->presetNamed("Kunde"));
}

// After a restart the preset menu's label and the settings agree: the active preset comes
// back with its settings and LUT; without one, the LUT used last is chosen.
TEST_F(ModelTest, RestartBringsBackTheActivePresetOrTheLastLUT) {
  const auto luts = temp / "LUTs";
  const auto warm = writeCube(luts / "Warm.cube");
  const auto cold = writeCube(luts / "Kalt.cube", "0.6 0.8 1");
  struct Case {
    std::string name;
    std::function<void(model::AppModel&)> before;  // what the first run left behind
    std::optional<fs::path> lut;                    // chosen after the restart
    std::int64_t bitrate;
    std::optional<QString> warning;
  };
  const auto pick = [&](model::AppModel& m, const fs::path& lut) {
    for (const auto& entry : m.lutEntries()) {
      if (entry.url == lut) m.setSelectedLUT(entry);
    }
  };
  const std::vector<Case> cases = {
      {"active preset with its LUT",
       [&](model::AppModel& m) {
         pick(m, warm);
         OutputSettings output = m.outputSettings();
         output.bitrate = 16'000'000;
         m.setOutputSettings(output);
         m.savePreset("Kunde A");
         pick(m, cold);  // used later, by hand: the preset still wins
       },
       warm, 16'000'000, std::nullopt},
      {"active preset whose LUT is gone",
       [&](model::AppModel& m) {
         Preset preset;
         preset.name = "Alt";
         preset.lutPath = (temp / "weg" / "Alt.cube").string();
         preset.outputSettings.bitrate = 4'000'000;
         m.setPresetsJSON(QString::fromStdString(PresetCoder::encode({preset})));
         m.setActivePresetID(QString::fromStdString(preset.id.toString()));
       },
       std::nullopt, 4'000'000, "Die LUT dieses Presets ist nicht mehr da: Alt.cube"},
      {"active preset without a LUT",
       [&](model::AppModel& m) {
         pick(m, cold);
         m.setSelectedLUT(std::nullopt);
         m.savePreset("Ohne");
       },
       std::nullopt, 10'000'000, std::nullopt},
      {"no preset: the LUT used last", [&](model::AppModel& m) { pick(m, cold); }, cold,
       10'000'000, std::nullopt},
      {"the active preset was deleted: the LUT used last",
       [&](model::AppModel& m) {
         pick(m, warm);
         m.savePreset("Weg");
         m.deletePreset(m.presets().at(0).id);
       },
       warm, 10'000'000, std::nullopt},
      {"nothing stored", [](model::AppModel&) {}, std::nullopt, 10'000'000, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.reset();
    QSettings().clear();
    model = makeModel();
    model->setLutFolderPaths(model::toQString(luts));
    model->reloadLUTLibrary();
    waitForLUTs();
    c.before(*model);
    waitForLUTs();

    model.reset();  // quit
    model = makeModel();
    model->restoreSession();
    EXPECT_EQ(model->outputSettings().bitrate, c.bitrate);
    EXPECT_FALSE(model->selectedLUT()) << "chosen only once the folders are read";
    model->reloadLUTLibrary();  // as the window does when it first shows
    waitForLUTs();
    if (c.lut) {
      ASSERT_TRUE(model->selectedLUT());
      EXPECT_EQ(model->selectedLUT()->url, *c.lut);
      EXPECT_TRUE(model->loadedLUT());
    } else {
      EXPECT_FALSE(model->selectedLUT());
    }
    EXPECT_EQ(model->presetWarning(), c.warning);
    // A later reading of the folders leaves the user's choice alone.
    model->setSelectedLUT(std::nullopt);
    model->reloadLUTLibrary();
    waitForLUTs();
    EXPECT_FALSE(model->selectedLUT());
  }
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
