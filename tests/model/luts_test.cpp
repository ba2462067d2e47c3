// LUT folders, favourites, recent LUTs and the selected LUT's parse.
#include <QSignalSpy>

#include "tests/model/model_fixture.h"
#include "tonal_dock/model/path_list.h"

namespace tonaldock::testing {
namespace {

using model::AppModel;
namespace fs = std::filesystem;

std::vector<std::string> titles(const model::LUTSections& sections) {
  std::vector<std::string> result;
  for (const auto& section : sections) result.push_back(section.title);
  return result;
}

TEST_F(ModelTest, LUTFoldersAreAddedOnceAndRemovedExactly) {
  const auto luts = temp / "LUTs";
  writeCube(luts / "A.cube");
  writeCube(luts / "Look" / "B.cube");
  picker.answers = {luts, luts / ".." / "LUTs", std::nullopt};
  model->addLUTFolder();
  waitForLUTs();
  model->addLUTFolder();
  waitForLUTs();
  model->addLUTFolder();  // cancelled
  waitForLUTs();
  EXPECT_EQ(model->lutFolderURLs(), std::vector<fs::path>{luts});
  EXPECT_EQ(picker.titles.at(0), "LUT-Ordner hinzufügen");
  ASSERT_EQ(model->lutEntries().size(), 2u);
  EXPECT_EQ(titles(model->lutSections()), (std::vector<std::string>{"Look", "Weitere"}));

  model->addResolveLUTFolder();
  waitForLUTs();
  model->addResolveLUTFolder();
  waitForLUTs();
  EXPECT_EQ(model->lutFolderPaths(),
            model::toQString(luts) + "\n" + QString::fromUtf8(LUTLibrary::resolveLUTPath));

  model->removeLUTFolder(luts / ".." / "LUTs");  // plain equality: not this one
  waitForLUTs();
  EXPECT_EQ(model->lutFolderURLs().size(), 2u);
  model->removeLUTFolder(luts);
  waitForLUTs();
  EXPECT_EQ(model->lutFolderURLs(), std::vector<fs::path>{fs::path(LUTLibrary::resolveLUTPath)});
}

TEST_F(ModelTest, RecentListKeepsTheTenNewestAndShowsFive) {
  const auto luts = temp / "LUTs";
  std::vector<fs::path> files;
  for (int i = 0; i < 11; ++i) files.push_back(writeCube(luts / ("L" + std::to_string(i) + ".cube")));
  model->setLutFolderPaths(model::toQString(luts));
  model->reloadLUTLibrary();
  waitForLUTs();
  const auto entry = [&](const fs::path& url) {
    for (const auto& e : model->lutEntries()) {
      if (e.url == url) return e;
    }
    throw std::runtime_error("not indexed");
  };

  model->setSelectedLUT(entry(files[0]));
  waitForLUTs();
  model->setSelectedLUT(entry(files[1]));
  waitForLUTs();
  model->setSelectedLUT(entry(files[0]));
  waitForLUTs();
  EXPECT_EQ(model->recentLUTURLs(), (std::vector<fs::path>{files[0], files[1]}));

  for (const auto& file : files) model->setSelectedLUT(entry(file));
  waitForLUTs();
  const auto recent = model->recentLUTURLs();
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front(), files[10]);
  EXPECT_EQ(recent.back(), files[1]);
  ASSERT_FALSE(model->lutSections().empty());
  EXPECT_EQ(model->lutSections()[0].title, "Zuletzt benutzt");
  EXPECT_EQ(model->lutSections()[0].entries.size(), 5u);
}

// The window never waits for a folder walk or a parse: both come back through the event loop,
// a reload asked for while one runs is not lost, and no batch starts with the LUT chosen
// before while the new one is parsed.
TEST_F(ModelTest, LUTsAreIndexedAndParsedOffTheMainThread) {
  const auto luts = temp / "LUTs";
  writeCube(luts / "A.cube");
  model->setLutFolderPaths(model::toQString(luts));
  model->reloadLUTLibrary();
  EXPECT_TRUE(model->isIndexingLUTs());
  EXPECT_TRUE(model->lutEntries().empty());
  writeCube(luts / "B.cube");
  model->reloadLUTLibrary();  // folded into one more walk after the running one
  waitForLUTs();
  ASSERT_EQ(model->lutEntries().size(), 2u);

  makeClip(temp / "clips", {"a.mp4"});
  openAndScan(temp / "clips");
  model->setDestinationFolder(temp / "out");
  model->setSelectedLUT(model->lutEntries()[0]);
  EXPECT_FALSE(model->loadedLUT());
  EXPECT_FALSE(model->canRender());
  waitForLUTs();
  ASSERT_TRUE(model->loadedLUT());
  EXPECT_EQ(model->loadedLUT()->sourceURL, model->lutEntries()[0].url);
  EXPECT_TRUE(model->canRender());
}

// The index names each entry's kind on the worker; a reindex that finds another header for the
// selected file gives the selection that kind too, without loading it again.
TEST_F(ModelTest, EntriesNameTheirKindAndTheSelectionFollowsAReindex) {
  const auto luts = temp / "LUTs";
  const auto look = writeCube(luts / "Look.cube");
  writeFile(luts / "Curve.cube", "LUT_1D_SIZE 4096\n0 0 0\n");
  writeFile(luts / "Odd.cube", "kein LUT");
  model->setLutFolderPaths(model::toQString(luts));
  model->reloadLUTLibrary();
  waitForLUTs();
  std::vector<std::pair<std::string, std::string>> kinds;
  for (const auto& e : model->lutEntries()) kinds.emplace_back(e.name(), e.kind);
  EXPECT_EQ(kinds, (std::vector<std::pair<std::string, std::string>>{
                       {"Curve", "1D 4096"}, {"Look", "2³"}, {"Odd", ""}}));

  model->setSelectedLUT(model->lutEntries()[1]);
  waitForLUTs();
  ASSERT_TRUE(model->loadedLUT());
  QSignalSpy selected(model.get(), &AppModel::selectedLUTChanged);
  QSignalSpy loaded(model.get(), &AppModel::loadedLUTChanged);
  writeFile(look, "LUT_3D_SIZE 65\n0 0 0\n");
  model->reloadLUTLibrary();
  waitForLUTs();
  ASSERT_TRUE(model->selectedLUT());
  EXPECT_EQ(model->selectedLUT()->url, look);
  EXPECT_EQ(model->selectedLUT()->kind, "65³");
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(loaded.count(), 0);

  // The same header again: nothing changes.
  model->reloadLUTLibrary();
  waitForLUTs();
  EXPECT_EQ(selected.count(), 1);
}

TEST_F(ModelTest, FavouritesToggleInStandardisedForm) {
  const auto luts = temp / "LUTs";
  const auto a = writeCube(luts / "A.cube");
  const auto b = writeCube(luts / "B.cube");
  model->setLutFolderPaths(model::toQString(luts));
  model->reloadLUTLibrary();
  waitForLUTs();
  model->setFavouriteLUTPaths(model::encodePathList({luts / "." / "B.cube"}));

  model->toggleFavourite(luts / "sub" / ".." / "A.cube");
  EXPECT_EQ(model->favouriteLUTPaths(), model::encodePathList({b, a}));
  EXPECT_EQ(titles(model->lutSections()), std::vector<std::string>{"Favoriten"});
  model->toggleFavourite(a);
  EXPECT_EQ(model->favouriteLUTPaths(), model::encodePathList({b}));
  model->toggleFavourite(b);
  EXPECT_EQ(model->favouriteLUTPaths(), "");
  EXPECT_EQ(titles(model->lutSections()), std::vector<std::string>{"Weitere"});
}

TEST_F(ModelTest, SelectedLUTIsParsedOnceAndErrorsAreShown) {
  const auto luts = temp / "LUTs";
  const auto good = writeCube(luts / "Good.cube");
  fs::create_directories(luts);
  writeFile(luts / "Bad.cube", "LUT_3D_SIZE 2\n0 0 0\n");
  model->setLutFolderPaths(model::toQString(luts));
  model->reloadLUTLibrary();
  waitForLUTs();
  ASSERT_EQ(model->lutEntries().size(), 2u);
  const LUTEntry bad = model->lutEntries()[0];
  const LUTEntry goodEntry = model->lutEntries()[1];

  model->setSelectedLUT(bad);
  waitForLUTs();
  EXPECT_FALSE(model->loadedLUT());
  ASSERT_TRUE(model->lutError());
  try {
    CubeLUT::load(luts / "Bad.cube");
    FAIL() << "the broken cube parsed";
  } catch (const CubeLUTError& error) {
    EXPECT_EQ(model->lutError()->toStdString(), error.message());
  }

  model->setSelectedLUT(goodEntry);
  waitForLUTs();
  ASSERT_TRUE(model->loadedLUT());
  EXPECT_FALSE(model->lutError());
  EXPECT_EQ(model->loadedLUT()->size, 2);

  // Parsed before: the cache answers even though the file has changed on disk.
  writeFile(good, "broken now");
  model->setSelectedLUT(std::nullopt);
  waitForLUTs();
  EXPECT_FALSE(model->loadedLUT());
  model->setSelectedLUT(goodEntry);
  waitForLUTs();
  EXPECT_TRUE(model->loadedLUT());
  EXPECT_FALSE(model->lutError());
}

TEST_F(ModelTest, ReindexingKeepsOrDropsTheSelection) {
  const auto first = temp / "First";
  const auto second = temp / "Second";
  writeCube(first / "A.cube");
  fs::create_directories(second);
  writeFile(second / "B.cube", "garbage");
  model->setLutFolderPaths(model::encodePathList({first, second}));
  model->reloadLUTLibrary();
  waitForLUTs();
  ASSERT_EQ(model->lutEntries().size(), 2u);

  model->setSelectedLUT(model->lutEntries()[0]);  // A, parses
  waitForLUTs();
  QSignalSpy loaded(model.get(), &AppModel::loadedLUTChanged);
  model->removeLUTFolder(second);
  waitForLUTs();
  EXPECT_TRUE(model->selectedLUT());  // still indexed: stays, not parsed again
  EXPECT_EQ(loaded.count(), 0);

  model->setLutFolderPaths(model::encodePathList({first, second}));
  model->reloadLUTLibrary();
  waitForLUTs();
  model->setSelectedLUT(model->lutEntries()[1]);  // B, fails to parse
  waitForLUTs();
  ASSERT_TRUE(model->lutError());
  model->removeLUTFolder(second);
  waitForLUTs();
  EXPECT_FALSE(model->selectedLUT());
  EXPECT_FALSE(model->loadedLUT());
  EXPECT_FALSE(model->lutError());
}

}  // namespace
}  // namespace tonaldock::testing
