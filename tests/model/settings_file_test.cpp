// Settings files the settings reader cannot read as they are: hand-edited values without
// quotes, stray bytes, unknown types, lines without "=". Nothing stored may be lost: presets
// and LUT folders are read as written where possible, presets that cannot be read are kept
// under "presetsBackup" with a warning, and the file itself is copied before it is rewritten.
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

#include "tests/model/model_fixture.h"

namespace tonaldock::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> presetNames(const model::AppModel& model) {
  std::vector<std::string> names;
  for (const auto& preset : model.presets()) names.push_back(preset.name);
  return names;
}

class SettingsFileTest : public ModelTest {
 protected:
  void TearDown() override {
    ModelTest::TearDown();
    for (const auto& copy : copies()) fs::remove(copy);
  }

  static fs::path settingsFile() { return QSettings().fileName().toStdString(); }

  // Writes the file as a user's editor would, behind the settings reader's back.
  static void writeSettings(const std::string& bytes) {
    fs::create_directories(settingsFile().parent_path());
    writeFile(settingsFile(), bytes);
    // A time of its own, so that no cached copy of the old file is taken for it.
    static int tick = 0;
    fs::last_write_time(settingsFile(),
                        fs::file_time_type::clock::now() - std::chrono::hours(1 + ++tick));
  }

  static std::vector<fs::path> copies() {
    std::vector<fs::path> found;
    const std::string prefix = settingsFile().filename().string() + ".unlesbar-";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(settingsFile().parent_path(), error)) {
      if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
  }
};

TEST_F(SettingsFileTest, NothingStoredIsLost) {
  struct Case {
    std::string name;
    std::string file;
    std::vector<std::string> presets;  // as listed afterwards, before the new one
    std::optional<std::string> backup;  // "presetsBackup" after a save
    std::vector<fs::path> lutFolders;
  };
  const std::string two = R"([{"name":"Kunde A"},{"name":"Kunde B"}])";
  const std::vector<Case> cases = {
      {"presets without quotes", "[General]\npresets=" + two + "\n", {"Kunde A", "Kunde B"},
       std::nullopt, {}},
      {"LUT folder with a comma", "[General]\nlutFolders=/LUTs/Kunde, alt\n", {},
       std::nullopt, {"/LUTs/Kunde, alt"}},
      {"stray bytes in a preset name",
       "[General]\npresets=\"[{\\\"name\\\":\\\"Gr\xF6\xDF" "e\\\"}]\"\n",
       {"Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e"}, std::nullopt, {}},
      {"stray bytes on a line of their own",
       "[General]\n\x01\x02\xFF\nlutFolders=/LUTs\npresets=\"" "[{\\\"name\\\":\\\"A\\\"}]\"\n",
       {"A"}, std::nullopt, {"/LUTs"}},
      {"a type the reader does not know",
       "[General]\npresets=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)\nlutFolders=/LUTs\n", {},
       "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)", {"/LUTs"}},
      {"presets that are not JSON, without quotes", "[General]\npresets=[{name:a}, {name:b}]\n",
       {}, "[{name:a}, {name:b}]", {}},
      {"stray bytes and presets without quotes",
       "[General]\n\x01\xFF\npresets=[{\"name\":\"A\"},{\"name\":\"B\"}]\n", {"A", "B"},
       std::nullopt, {}},
      {"stray bytes and presets that are not JSON, without quotes",
       "[General]\n\x01\xFF\npresets=[{name:a}, {name:b}]\nlutFolders=/LUTs\n", {},
       "[{name:a}, {name:b}]", {"/LUTs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.reset();
    for (const auto& copy : copies()) fs::remove(copy);
    writeSettings(c.file);
    model = makeModel();

    // The file as it was, before anything could write over it.
    const auto kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept.front()), c.file);
    // Said at the start, with the copy's name.
    ASSERT_TRUE(model->settingsFileWarning());
    EXPECT_TRUE(model->settingsFileWarning()->contains(QString::fromStdString(kept.front().string())))
        << model->settingsFileWarning()->toStdString();

    EXPECT_EQ(presetNames(*model), c.presets);
    EXPECT_EQ(model->lutFolderURLs(), c.lutFolders);
    EXPECT_EQ(model->presetStorageWarning().has_value(), c.backup.has_value());

    model->savePreset("Neu");
    std::vector<std::string> after = c.presets;
    after.push_back("Neu");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(presetNames(*model), after);
    if (c.backup) {
      EXPECT_EQ(QSettings().value("presetsBackup").toString().toStdString(), *c.backup);
      ASSERT_TRUE(model->presetStorageWarning());
    }
    EXPECT_EQ(model->lutFolderURLs(), c.lutFolders);

    // A second start with the same file adds no second copy.
    model.reset();
    model = makeModel();
    EXPECT_EQ(copies().size(), 1u);
  }
}

TEST_F(SettingsFileTest, ReadableFilesAreNotCopied) {
  model.reset();
  writeSettings("[General]\n; mine\nlutFolders=/LUTs\npresets=\"[]\"\n\n[updates]\nchecksOnLaunch=false\n");
  model = makeModel();
  EXPECT_TRUE(copies().empty());
  EXPECT_EQ(model->lutFolderURLs(), std::vector<fs::path>{"/LUTs"});
  EXPECT_FALSE(model->presetStorageWarning());
  EXPECT_FALSE(model->settingsFileWarning());
}

}  // namespace
}  // namespace tonaldock::testing
