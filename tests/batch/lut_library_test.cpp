#include "TonalDockCore/batch/lut_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

namespace fs = std::filesystem;

const std::string kValidCube = [] {
  std::string s = "LUT_3D_SIZE 2\n";
  for (int i = 0; i < 8; ++i) s += "0.5 0.5 0.5\n";
  return s;
}();

// ---- Indexing --------------------------------------------------------------------------------

struct IndexCase {
  const char* name;
  std::vector<std::string> files;    // relative to the temporary folder; "x/" makes a folder
  std::vector<std::string> folders;  // registered folders, relative
  // Expected entries: path relative to the temporary folder, and group.
  std::vector<std::pair<std::string, std::string>> expected;
};

class LUTLibraryIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(LUTLibraryIndex, FindsAndSorts) {
  const auto& c = GetParam();
  testing::TempDir dir;
  for (const auto& f : c.files) {
    if (f.ends_with('/')) {
      fs::create_directories(dir / f);
    } else {
      fs::create_directories((dir / f).parent_path());
      testing::writeFile(dir / f, kValidCube);
    }
  }
  std::vector<fs::path> folders;
  for (const auto& f : c.folders) folders.push_back(dir / f);

  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : LUTLibrary::index(folders)) {
    got.emplace_back(e.url.lexically_relative(dir.path()).string(), e.group);
  }
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LUTLibraryIndex,
    ::testing::Values(
        // Groups sort in code-point order: "" < "Deep" < "Sub".
        IndexCase{"NestedFolders",
                  {"L/A.cube", "L/Sub/b.CUBE", "L/Sub/Deep/C.cube"},
                  {"L"},
                  {{"L/A.cube", ""}, {"L/Sub/Deep/C.cube", "Deep"}, {"L/Sub/b.CUBE", "Sub"}}},
        IndexCase{"SubFolderNamedLikeTheRoot",
                  {"L/Looks/a.cube", "L/Looks/Looks/b.cube", "L/Looks/X/Looks/c.cube",
                   "L/Looks/X/d.cube"},
                  {"L/Looks/"},
                  {{"L/Looks/a.cube", ""},
                   {"L/Looks/Looks/b.cube", ""},
                   {"L/Looks/X/Looks/c.cube", ""},
                   {"L/Looks/X/d.cube", "X"}}},
        IndexCase{"HiddenNamesSkipped",
                  {"L/.hidden.cube", "L/.git/x.cube", "L/Sub/.y.cube", "L/ok.cube"},
                  {"L"},
                  {{"L/ok.cube", ""}}},
        IndexCase{"ExtensionWithoutCaseAndFoldersToo",
                  {"L/a.cube", "L/B.CUBE", "L/c.Cube", "L/d.txt", "L/e.cube.txt", "L/cube",
                   "L/Pack.cube/", "L/Pack.cube/inner.cube"},
                  {"L"},
                  {{"L/a.cube", ""},
                   {"L/B.CUBE", ""},
                   {"L/c.Cube", ""},
                   {"L/Pack.cube", ""},
                   {"L/Pack.cube/inner.cube", "Pack.cube"}}},
        IndexCase{"NamesSortWithoutCaseWithinAGroup",
                  {"L/G/b.cube", "L/G/A.cube", "L/G/c.cube", "L/Z.cube", "L/a1.cube"},
                  {"L"},
                  {{"L/a1.cube", ""}, {"L/Z.cube", ""},
                   {"L/G/A.cube", "G"}, {"L/G/b.cube", "G"}, {"L/G/c.cube", "G"}}},
        IndexCase{"MissingFoldersContributeNothing",
                  {"L/a.cube", "file.cube"},
                  {"absent", "L", "file.cube"},
                  {{"L/a.cube", ""}}},
        IndexCase{"OverlappingFoldersKeepDuplicates",
                  {"L/a.cube", "L/S/b.cube"},
                  {"L", "L/S"},
                  {{"L/a.cube", ""}, {"L/S/b.cube", ""}, {"L/S/b.cube", "S"}}},
        IndexCase{"NoFolders", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LUTLibraryIndexing, UnreadableSubFolderContributesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  testing::TempDir dir;
  fs::create_directories(dir / "L" / "Locked");
  testing::writeFile(dir / "L" / "Locked" / "x.cube", kValidCube);
  testing::writeFile(dir / "L" / "a.cube", kValidCube);
  fs::permissions(dir / "L" / "Locked", fs::perms::none);
  auto entries = LUTLibrary::index({dir / "L"});
  fs::permissions(dir / "L" / "Locked", fs::perms::owner_all);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name(), "a");
}

TEST(LUTLibraryIndexing, SymbolicLinksToFoldersAreNotEntered) {
  testing::TempDir dir;
  fs::create_directories(dir / "L" / "Sub");
  testing::writeFile(dir / "L" / "Sub" / "a.cube", kValidCube);
  fs::create_directory_symlink(dir / "L", dir / "L" / "Sub" / "loop");
  auto entries = LUTLibrary::index({dir / "L"});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].url, dir / "L" / "Sub" / "a.cube");
}

// Each entry carries the kind its header names, read from the header alone; a file whose
// header cannot be read has none and is listed all the same.
TEST(LUTLibraryIndexing, EntriesCarryTheirHeadersKind) {
  testing::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a 3D.cube", kValidCube},
      {"b 1D.cube", "LUT_1D_SIZE 4096\n0 0 0\n"},  // only the header is looked at
      {"c shaper.cube", "TITLE \"s\"\nLUT_1D_SIZE 1024\nLUT_3D_SIZE 33\n0 0 0\n"},
      {"d grid 65.cube", "# comment\nLUT_3D_SIZE 65\n0 0 0\n"},
      {"e no size.cube", "0 0 0\n"},
      {"f refused size.cube", "LUT_3D_SIZE 256\n0 0 0\n"},
      {"g empty.cube", ""},
  };
  fs::create_directories(dir / "L" / "h folder.cube");
  for (const auto& [name, text] : files) testing::writeFile(dir / "L" / name, text);

  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : LUTLibrary::index({dir / "L"})) got.emplace_back(e.name(), e.kind);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"a 3D", "2³"},
                     {"b 1D", "1D 4096"},
                     {"c shaper", "1D 1024 + 33³"},
                     {"d grid 65", "65³"},
                     {"e no size", ""},
                     {"f refused size", ""},
                     {"g empty", ""},
                     {"h folder", ""}}));
}

// ---- Sections --------------------------------------------------------------------------------

LUTEntry entry(const std::string& path, const std::string& group = "") {
  return LUTEntry{fs::path(path), group, {}};
}

using Titles = std::vector<std::pair<std::string, std::vector<std::string>>>;

Titles titles(const std::vector<LUTSection>& sections) {
  Titles out;
  for (const auto& s : sections) {
    std::vector<std::string> names;
    for (const auto& e : s.entries) names.push_back(e.name());
    out.emplace_back(s.title, names);
  }
  return out;
}

struct SectionCase {
  const char* name;
  std::vector<LUTEntry> entries;
  std::set<fs::path> favourites;
  std::vector<fs::path> recent;
  int limit;
  Titles expected;
};

class LUTLibrarySections : public ::testing::TestWithParam<SectionCase> {};

TEST_P(LUTLibrarySections, Arranges) {
  const auto& c = GetParam();
  EXPECT_EQ(titles(LUTLibrary::sections(c.entries, c.favourites, c.recent, c.limit)),
            c.expected);
}

const std::vector<LUTEntry> kLooks = {
    entry("/L/A.cube"), entry("/L/B.cube"), entry("/L/Film/C.cube", "Film"),
    entry("/L/Film/D.cube", "Film"), entry("/L/E.cube"), entry("/L/Show/F.cube", "Show"),
    entry("/L/G.cube")};

INSTANTIATE_TEST_SUITE_P(
    Lists, LUTLibrarySections,
    ::testing::Values(
        SectionCase{"NoEntries", {}, {"/L/A.cube"}, {"/L/A.cube"}, 5, {}},
        SectionCase{"FoldersBeforeLooseLUTs",
                    kLooks,
                    {},
                    {},
                    5,
                    {{"Film", {"C", "D"}}, {"Show", {"F"}}, {"Weitere", {"A", "B", "E", "G"}}}},
        SectionCase{"FavouriteNotRepeatedAsRecent",
                    kLooks,
                    {"/L/B.cube"},
                    {"/L/B.cube", "/L/Film/C.cube", "/L/X.cube"},
                    5,
                    {{"Favoriten", {"B"}},
                     {"Zuletzt benutzt", {"C"}},
                     {"Film", {"D"}},
                     {"Show", {"F"}},
                     {"Weitere", {"A", "E", "G"}}}},
        SectionCase{"RecentLimit",
                    kLooks,
                    {},
                    {"/L/A.cube", "/L/B.cube", "/L/Film/C.cube", "/L/Film/D.cube", "/L/E.cube",
                     "/L/Show/F.cube", "/L/G.cube"},
                    5,
                    {{"Zuletzt benutzt", {"A", "B", "C", "D", "E"}},
                     {"Show", {"F"}},
                     {"Weitere", {"G"}}}},
        SectionCase{"RecentZeroLimitAndDuplicatesKept",
                    {entry("/L/A.cube"), entry("/L/B.cube")},
                    {},
                    {"/L/B.cube", "/L/B.cube", "/L/A.cube"},
                    0,
                    {{"Weitere", {"A", "B"}}}},
        SectionCase{"RecentDuplicatesNotRemoved",
                    {entry("/L/A.cube"), entry("/L/B.cube")},
                    {},
                    {"/L/B.cube", "/L/B.cube"},
                    5,
                    {{"Zuletzt benutzt", {"B", "B"}}, {"Weitere", {"A"}}}},
        SectionCase{"FavouritesSortedByLowercasedName",
                    {entry("/L/b.cube"), entry("/L/S/C.cube", "S"), entry("/L/a.cube")},
                    {"/L/a.cube", "/L/b.cube", "/L/S/C.cube"},
                    {},
                    5,
                    {{"Favoriten", {"a", "b", "C"}}}},
        SectionCase{"RecentStandardisedFavouritesNot",
                    {entry("/L/A.cube"), entry("/L/B.cube"), entry("/L/Sub/../C.cube")},
                    {"/L/./A.cube", "/L/C.cube"},
                    {"/L/x/../B.cube"},
                    5,
                    {{"Favoriten", {"C"}}, {"Zuletzt benutzt", {"B"}}, {"Weitere", {"A"}}}},
        SectionCase{"FinderLikeGroupOrder",
                    {entry("/L/a.cube"), entry("/L/Look 10/x.cube", "Look 10"),
                     entry("/L/look 2/y.cube", "look 2"), entry("/L/Look 1/z.cube", "Look 1"),
                     entry("/L/Ärger/u.cube", "Ärger"), entry("/L/Zebra/v.cube", "Zebra")},
                    {},
                    {},
                    5,
                    {{"Ärger", {"u"}},
                     {"Look 1", {"z"}},
                     {"look 2", {"y"}},
                     {"Look 10", {"x"}},
                     {"Zebra", {"v"}},
                     {"Weitere", {"a"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LUTLibrarySectionsDetail, DuplicateEntriesFromOverlappingFolders) {
  // Overlapping folders give the same file twice; a recent lookup takes the first entry,
  // and both stay in the folder sections otherwise.
  std::vector<LUTEntry> entries = {entry("/L/S/b.cube"), entry("/L/S/b.cube", "S"),
                                   entry("/L/a.cube")};
  auto sections = LUTLibrary::sections(entries, {}, {"/L/S/b.cube"}, 5);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].entries, std::vector<LUTEntry>{entry("/L/S/b.cube")});
  EXPECT_EQ(sections[1].title, "Weitere");
  EXPECT_EQ(sections[1].entries, std::vector<LUTEntry>{entry("/L/a.cube")});

  auto plain = LUTLibrary::sections(entries, {}, {}, 5);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].title, "S");
  EXPECT_EQ(plain[1].entries.size(), 2u);
}

TEST(LUTLibrarySectionsDetail, ResolvePath) {
  EXPECT_EQ(LUTLibrary::resolveLUTPath, "/opt/resolve/LUT");
}

// ---- Cache -----------------------------------------------------------------------------------

std::string cubeWithTitle(const std::string& title) { return "TITLE " + title + "\n" + kValidCube; }

TEST(LUTLibraryCache, ParsesOnceUntilCleared) {
  testing::TempDir dir;
  const auto path = dir / "look.cube";
  testing::writeFile(path, cubeWithTitle("first"));
  LUTLibrary library;
  EXPECT_EQ(library.lut(path).title, "first");
  testing::writeFile(path, cubeWithTitle("second"));
  EXPECT_EQ(library.lut(path).title, "first") << "the second request must come from the cache";
  library.clearCache();
  EXPECT_EQ(library.lut(path).title, "second");
  EXPECT_EQ(library.lut(path).sourceURL, path);
}

TEST(LUTLibraryCache, FailuresAreNotCached) {
  testing::TempDir dir;
  const auto path = dir / "look.cube";
  testing::writeFile(path, "LUT_3D_SIZE 2\n0 0 0\n");
  LUTLibrary library;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      library.lut(path);
      ADD_FAILURE() << "an incomplete table was accepted";
    } catch (const CubeLUTError& e) {
      EXPECT_EQ(e, CubeLUTError::unexpectedEntryCount(8, 1));
    }
  }
  testing::writeFile(path, cubeWithTitle("fixed"));
  EXPECT_EQ(library.lut(path).title, "fixed");
  EXPECT_THROW(library.lut(dir / "absent.cube"), CubeLUTError);
}

}  // namespace
}  // namespace tonaldock
