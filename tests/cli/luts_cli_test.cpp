#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using testing::cliPath;
using testing::run;

TEST(LutsCommand, ListsSectionsLikeThePicker) {
  testing::TempDir dir;
  const auto root = dir / "Looks";
  for (const char* f : {"Looks/Loose.cube", "Looks/Look 10/b.cube", "Looks/look 2/a.cube",
                        "Looks/.hidden/h.cube", "Looks/notes.txt"}) {
    std::filesystem::create_directories((dir / f).parent_path());
    testing::writeFile(dir / f, "not checked here");
  }

  auto text = run({cliPath().string(), "luts", root.string()});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_EQ(text.out, "look 2\n  a  (" + (root / "look 2/a.cube").string() + ")\n" +
                          "Look 10\n  b  (" + (root / "Look 10/b.cube").string() + ")\n" +
                          "Weitere\n  Loose  (" + (root / "Loose.cube").string() + ")\n");

  auto json = run({cliPath().string(), "luts", "--json", root.string()});
  EXPECT_EQ(json.exitStatus, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out),
            nlohmann::json::parse(R"([
              {"title": "look 2", "entries": [{"name": "a", "path": ")" +
                                  (root / "look 2/a.cube").string() + R"(", "group": "look 2", "kind": null}]},
              {"title": "Look 10", "entries": [{"name": "b", "path": ")" +
                                  (root / "Look 10/b.cube").string() + R"(", "group": "Look 10", "kind": null}]},
              {"title": "Weitere", "entries": [{"name": "Loose", "path": ")" +
                                  (root / "Loose.cube").string() + R"(", "group": "", "kind": null}]}
            ])"));
}

// Each entry names the kind its header tells, as the picker does; a header that cannot be read
// leaves the kind out of the text and null in the JSON.
TEST(LutsCommand, NamesEachLUTsKind) {
  testing::TempDir dir;
  const auto root = dir / "Looks";
  std::filesystem::create_directories(root);
  testing::writeFile(root / "Curve.cube", "LUT_1D_SIZE 4096\n0 0 0\n");
  testing::writeFile(root / "Film.cube", "TITLE \"Film\"\nLUT_3D_SIZE 65\n0 0 0\n");
  testing::writeFile(root / "Log.cube", "LUT_1D_SIZE 1024\nLUT_3D_SIZE 33\n0 0 0\n");
  testing::writeFile(root / "Odd.cube", "not a LUT\n");

  auto text = run({cliPath().string(), "luts", root.string()});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_EQ(text.out, "Weitere\n"
                      "  Curve  ·  1D 4096  (" + (root / "Curve.cube").string() + ")\n" +
                      "  Film  ·  65³  (" + (root / "Film.cube").string() + ")\n" +
                      "  Log  ·  1D 1024 + 33³  (" + (root / "Log.cube").string() + ")\n" +
                      "  Odd  (" + (root / "Odd.cube").string() + ")\n");

  auto json = run({cliPath().string(), "luts", "--json", root.string()});
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  const auto sections = nlohmann::json::parse(json.out);
  std::vector<nlohmann::json> kinds;
  for (const auto& e : sections.at(0).at("entries")) {
    kinds.push_back(e.at("kind"));
  }
  EXPECT_EQ(kinds, (std::vector<nlohmann::json>{"1D 4096", "65³", "1D 1024 + 33³", nullptr}));
}

TEST(LutsCommand, UnreadableFolderAndUsage) {
  testing::TempDir dir;
  auto missing = run({cliPath().string(), "luts", "--json", (dir / "absent").string()});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(nlohmann::json::parse(missing.out), nlohmann::json::array());
  EXPECT_NE(missing.err.find("kann nicht gelesen werden"), std::string::npos) << missing.err;

  auto usage = run({cliPath().string(), "luts"});
  EXPECT_EQ(usage.exitStatus, 2);
  EXPECT_NE(usage.err.find("Aufruf: tonal-dock-cli luts"), std::string::npos) << usage.err;
}

TEST(LutsCommand, ListsEverySampleLUT) {
  TONALDOCK_REQUIRE_SHARED_LUTS(luts);
  std::set<std::string> onDisk;
  for (const auto& item : std::filesystem::recursive_directory_iterator(luts)) {
    if (item.path().extension() == ".cube") onDisk.insert(item.path().string());
  }
  auto result = run({cliPath().string(), "luts", "--json", luts.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  std::set<std::string> listed;
  for (const auto& section : nlohmann::json::parse(result.out)) {
    for (const auto& e : section.at("entries")) listed.insert(e.at("path").get<std::string>());
  }
  EXPECT_EQ(listed, onDisk);
  EXPECT_FALSE(onDisk.empty());
}

// Read from the header alone, each sample's kind is the one `lut` reads from the whole file;
// the BBC excerpt, refused for its missing rows, still tells its 65-point header.
TEST(LutsCommand, KindsOfTheSampleLUTsMatchTheWholeReader) {
  TONALDOCK_REQUIRE_SHARED_LUTS(luts);
  auto listing = run({cliPath().string(), "luts", "--json", luts.string()});
  ASSERT_EQ(listing.exitStatus, 0) << listing.err;
  int checked = 0;
  for (const auto& section : nlohmann::json::parse(listing.out)) {
    for (const auto& e : section.at("entries")) {
      const std::string path = e.at("path").get<std::string>();
      SCOPED_TRACE(path);
      auto whole = run({cliPath().string(), "lut", "--json", path});
      const auto report = nlohmann::json::parse(whole.out);
      if (report.at("ok").get<bool>()) {
        EXPECT_EQ(e.at("kind"), report.at("kind"));
        ++checked;
      } else if (path.ends_with("bbc_pq_to_hlg_n65_excerpt.cube")) {
        EXPECT_EQ(e.at("kind"), "65³");
      }
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tonaldock
