#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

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
                                  (root / "look 2/a.cube").string() + R"(", "group": "look 2"}]},
              {"title": "Look 10", "entries": [{"name": "b", "path": ")" +
                                  (root / "Look 10/b.cube").string() + R"(", "group": "Look 10"}]},
              {"title": "Weitere", "entries": [{"name": "Loose", "path": ")" +
                                  (root / "Loose.cube").string() + R"(", "group": ""}]}
            ])"));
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

}  // namespace
}  // namespace tonaldock
