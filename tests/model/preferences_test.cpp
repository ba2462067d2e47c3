// Fields, preferences and their text encoding, and the observers that tie fields together.
#include <QSettings>
#include <QSignalSpy>

#include "tests/model/model_fixture.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::testing {
namespace {

using model::AppModel;
using model::decodePathList;
using model::encodePathList;
namespace fs = std::filesystem;

TEST(PathListText, ReadsAndWritesAsStored) {
  struct Case {
    QString text;
    std::vector<fs::path> paths;
  };
  const std::vector<Case> reading = {
      {"  /a/b \n\n/c\t\n", {"/a/b", "/c"}},
      {"\n \n  \n", {}},
      {"", {}},
      {"/x/with space\n/x/with space", {"/x/with space", "/x/with space"}},  // duplicates kept
      {"\t/t\t", {"/t"}},
      {"/r\r\n/s", {"/r\r", "/s"}},  // only spaces and tabs are trimmed
  };
  for (const auto& c : reading) {
    EXPECT_EQ(decodePathList(c.text), c.paths) << c.text.toStdString();
  }
  EXPECT_EQ(encodePathList({"/x", "/y"}), QString("/x\n/y"));
  EXPECT_EQ(encodePathList({}), QString());
  EXPECT_EQ(encodePathList({"/Grüne Looks/ä.cube"}), QString("/Grüne Looks/ä.cube"));
}

TEST_F(ModelTest, StartsWithInitialValuesAndEmptyPreferences) {
  EXPECT_EQ(model->lutFolderPaths(), "");
  EXPECT_EQ(model->favouriteLUTPaths(), "");
  EXPECT_EQ(model->recentLUTPaths(), "");
  EXPECT_EQ(model->presetsJSON(), "");
  EXPECT_EQ(model->activePresetID(), "");
  EXPECT_EQ(model->namingRule().pattern, "{name}_preview");
  EXPECT_EQ(model->outputSettings(), OutputSettings{});
  EXPECT_EQ(model->outputPurpose(), OutputPurpose::clientPreview);
  EXPECT_TRUE(model->burnInLUT());
  EXPECT_EQ(model->filterSettings(), FilterSettings{});
  EXPECT_FALSE(model->sourceFolder());
  EXPECT_TRUE(model->lutEntries().empty());  // nothing indexed before the window asks
  EXPECT_FALSE(model->previewTask());
  EXPECT_FALSE(model->scanTask());
  EXPECT_TRUE(QSettings().allKeys().isEmpty());  // reading writes nothing
}

TEST_F(ModelTest, RestartKeepsExactlyTheFivePreferences) {
  const auto luts = temp / "LUTs";
  writeCube(luts / "Warm.cube");
  picker.answers.push_back(luts);
  model->addLUTFolder();
  waitForLUTs();
  model->toggleFavourite(luts / "Warm.cube");
  model->setSelectedLUT(model->lutEntries().at(0));
  waitForLUTs();
  model->savePreset("Kunde");
  model->setDestinationFolder(temp / "out");
  OutputSettings settings;
  settings.codec = OutputCodec::hevc;
  model->setOutputSettings(settings);
  const QString presets = model->presetsJSON();
  const QString active = model->activePresetID();
  model.reset();

  QStringList keys = QSettings().allKeys();
  keys.sort();
  EXPECT_EQ(keys, QStringList({"activePreset", "favouriteLUTs", "lutFolders", "presets",
                               "recentLUTs"}));

  model = makeModel();
  EXPECT_EQ(model->lutFolderURLs(), std::vector<fs::path>{luts});
  EXPECT_EQ(model->favouriteLUTURLs(), model::PathSet{luts / "Warm.cube"});
  EXPECT_EQ(model->recentLUTURLs(), std::vector<fs::path>{luts / "Warm.cube"});
  EXPECT_EQ(model->presetsJSON(), presets);
  EXPECT_EQ(model->activePresetID(), active);
  EXPECT_FALSE(model->destinationFolder());
  EXPECT_EQ(model->outputSettings(), OutputSettings{});
  EXPECT_FALSE(model->selectedLUT());
}

TEST_F(ModelTest, PreferenceSignalsOnlyOnChange) {
  QSignalSpy spy(model.get(), &AppModel::lutFolderPathsChanged);
  model->setLutFolderPaths("/a");
  model->setLutFolderPaths("/a");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(QSettings().value("lutFolders").toString(), "/a");  // written at once
}

TEST_F(ModelTest, FieldSignalsOnlyOnChangeButObserversOnEveryAssignment) {
  QSignalSpy burnIn(model.get(), &AppModel::burnInLUTChanged);
  model->setBurnInLUT(true);
  model->setBurnInLUT(false);
  model->setBurnInLUT(false);
  EXPECT_EQ(burnIn.count(), 1);

  // The selected LUT's observer records it as recent even when the same entry is assigned.
  const auto a = writeCube(temp / "L" / "A.cube");
  const auto b = writeCube(temp / "L" / "B.cube");
  model->setLutFolderPaths(encodePathList({temp / "L"}));
  model->reloadLUTLibrary();
  waitForLUTs();
  model->setSelectedLUT(model->lutEntries()[0]);
  waitForLUTs();
  model->setSelectedLUT(model->lutEntries()[1]);
  waitForLUTs();
  QSignalSpy selected(model.get(), &AppModel::selectedLUTChanged);
  model->setSelectedLUT(model->lutEntries()[1]);
  waitForLUTs();
  EXPECT_EQ(selected.count(), 0);
  EXPECT_EQ(model->recentLUTURLs(), (std::vector<fs::path>{b, a}));
}

TEST_F(ModelTest, PurposeObserverAppliesDefaultsOnlyOnRealChange) {
  NamingRule rule;
  rule.pattern = "{name}_{lut}";
  model->setNamingRule(rule);
  OutputSettings settings;
  settings.codec = OutputCodec::hevc;
  model->setOutputSettings(settings);

  model->setOutputPurpose(OutputPurpose::clientPreview);  // the value it already has
  EXPECT_EQ(model->outputSettings(), settings);
  EXPECT_EQ(model->namingRule(), rule);

  model->setOutputPurpose(OutputPurpose::editingProxy);
  EXPECT_EQ(model->outputSettings().container, OutputContainer::mov);
  EXPECT_TRUE(model->outputSettings().preserveTimecode);
  EXPECT_FALSE(model->outputSettings().optimizeForNetwork);
  // The switch brings the proxy's default codec, which every editor reads.
  EXPECT_EQ(model->outputSettings().codec, OutputCodec::proresProxy);
  EXPECT_EQ(model->namingRule().pattern, "{name}_{lut}");  // the user's pattern stays
  EXPECT_EQ(model->namingRule().fileExtension, "mov");

  model->setNamingRule(NamingRule{});
  model->setOutputPurpose(OutputPurpose::editingProxy);
  EXPECT_EQ(model->namingRule().pattern, "{name}_preview");
  model->setOutputPurpose(OutputPurpose::clientPreview);
  model->setOutputPurpose(OutputPurpose::editingProxy);
  EXPECT_EQ(model->namingRule().pattern, "{name}");
}

TEST_F(ModelTest, ScannerSettingsRescanOnlyForRecursiveAndProxiesOnly) {
  const auto source = temp / "source";
  makeClip(source, {.name = "top.mp4"});
  makeClip(source / "day2", {.name = "deep.mp4"});
  openAndScan(source);
  ASSERT_EQ(model->files().size(), 2u);

  ScannerSettings settings = model->scannerSettings();
  settings.maxProxyHeight = 10;  // would change the result, but does not rescan
  model->setScannerSettings(settings);
  EXPECT_FALSE(model->isScanning());
  EXPECT_FALSE(model->scanTask());
  EXPECT_EQ(model->files().size(), 2u);

  // Two toggles in a row: the first rescan is cancelled, and its result (without the
  // sub-folder) never reaches the list, whichever scan ends first.
  QSignalSpy filesChanged(model.get(), &AppModel::filesChanged);
  settings = model->scannerSettings();
  settings.maxProxyHeight = 1080;
  settings.recursive = false;
  model->setScannerSettings(settings);
  const auto first = model->scanTask();
  ASSERT_TRUE(first);
  EXPECT_TRUE(model->isScanning());
  settings.recursive = true;
  model->setScannerSettings(settings);
  EXPECT_TRUE(first->isCancelled());
  ASSERT_TRUE(model->scanTask());
  EXPECT_NE(model->scanTask(), first);
  EXPECT_FALSE(model->scanTask()->isCancelled());
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  EXPECT_EQ(model->files().size(), 2u);
  EXPECT_EQ(filesChanged.count(), 1);  // new records of the same clips, once

  settings.recursive = false;
  model->setScannerSettings(settings);
  ASSERT_TRUE(waitUntil([&] { return !model->isScanning(); }));
  ASSERT_EQ(model->files().size(), 1u);
  EXPECT_EQ(model->files()[0].url, source / "top.mp4");
}

}  // namespace
}  // namespace tonaldock::testing
