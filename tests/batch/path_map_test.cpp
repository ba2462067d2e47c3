#include <gtest/gtest.h>

#include "TonalDockCore/batch/path_map.h"

namespace tonaldock {
namespace {

struct MapCase {
  const char* label;
  std::vector<const char*> rules;
  const char* path;
  const char* expected;
};

TEST(PathMap, RewritesWholeLeadingComponentsWithTheLongestRule) {
  const MapCase cases[] = {
      {"no rule", {}, "/mnt/share/a.mov", "/mnt/share/a.mov"},
      {"prefix replaced", {"/mnt/share=/Volumes/share"}, "/mnt/share/day1/a.mov",
       "/Volumes/share/day1/a.mov"},
      {"only whole components", {"/mnt/share=/x"}, "/mnt/shared/a.mov", "/mnt/shared/a.mov"},
      {"trailing separators do not matter", {"/mnt/share/=/x/"}, "/mnt/share/a.mov",
       "/x/a.mov"},
      {"the path itself", {"/mnt/share=/x"}, "/mnt/share", "/x"},
      {"longest rule wins whatever the order", {"/mnt=/m", "/mnt/share=/s"}, "/mnt/share/a",
       "/s/a"},
      {"other paths untouched", {"/mnt/share=/x"}, "/home/a.mov", "/home/a.mov"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PathMap map;
    for (const char* rule : c.rules) {
      const auto parsed = PathMap::parseRule(rule);
      ASSERT_TRUE(parsed) << rule;
      map.add(parsed->first, parsed->second);
    }
    EXPECT_EQ(map.apply(c.path), std::filesystem::path(c.expected));
  }
}

TEST(PathMap, RulesNeedBothSides) {
  for (const char* text : {"", "/a", "=/b", "/a=", "="}) {
    EXPECT_FALSE(PathMap::parseRule(text)) << text;
  }
  const auto rule = PathMap::parseRule("/a=b=c");
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->second, std::filesystem::path("b=c"));
}

}  // namespace
}  // namespace tonaldock
