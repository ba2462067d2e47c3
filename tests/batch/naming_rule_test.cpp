#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "TonalDockCore/batch/naming_rule.h"
#include "tests/support/test_support.h"

namespace tonaldock {
namespace {

using std::filesystem::path;

std::chrono::system_clock::time_point localNoon(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

NamingRule ruleWith(std::string pattern, bool mirror = false) {
  NamingRule rule;
  rule.pattern = std::move(pattern);
  rule.mirrorSourceStructure = mirror;
  return rule;
}

TEST(NamingRuleDefaults, StartValuesTokensAndPolicies) {
  const NamingRule rule;
  EXPECT_EQ(rule.pattern, "{name}_preview");
  EXPECT_EQ(rule.fileExtension, "mp4");
  EXPECT_FALSE(rule.mirrorSourceStructure);
  EXPECT_EQ(rule.foldersToSkip, (std::set<std::string>{"proxy", "proxies", "optimized media"}));

  const auto& tokens = NamingRule::availableTokens();
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[0].token, "{name}");
  EXPECT_EQ(tokens[0].description, "Basisname ohne Endung");
  EXPECT_EQ(tokens[1].token, "{lut}");
  EXPECT_EQ(tokens[1].description, "LUT-Name ohne Endung");
  EXPECT_EQ(tokens[2].token, "{date}");
  EXPECT_EQ(tokens[2].description, "Renderdatum, JJJJ-MM-TT");
  EXPECT_EQ(tokens[3].token, "{parent}");
  EXPECT_EQ(tokens[3].description, "Name des übergeordneten Ordners");

  EXPECT_EQ(label(ExistingOutputPolicy::skip), "Überspringen");
  EXPECT_EQ(label(ExistingOutputPolicy::replace), "Ersetzen");
  EXPECT_EQ(label(ExistingOutputPolicy::number), "Danebenlegen");
  for (const auto policy : kAllExistingOutputPolicies) {
    EXPECT_EQ(existingOutputPolicyFromRawValue(rawValue(policy)), policy);
  }
  EXPECT_EQ(existingOutputPolicyFromRawValue("Number"), std::nullopt);
  EXPECT_EQ(existingOutputPolicyFromRawValue("overwrite"), std::nullopt);
}

TEST(NamingRuleFilename, TokensAndSanitising) {
  struct Case {
    const char* pattern;
    const char* source;
    std::optional<std::string> lut;
    const char* expected;
  };
  const Case cases[] = {
      {"{name}_{lut}_{date}", "/in/A001.mov", std::nullopt, "A001_nolut_2025-03-05"},
      {"{name}", "/in/A001.C002.mov", std::nullopt, "A001.C002"},
      {"{name}", "/in/noextension", std::nullopt, "noextension"},
      {"{name}_{lut}", "/in/A.mov", "Film: Look/2", "A_Film- Look-2"},
      {"{lut}", "/in/A.mov", "", ""},
      {"{name}{name}-{parent}", "/in/Day 3/B.mov", std::nullopt, "BB-Day 3"},
      // literal, case-sensitive, unknown braces pass through
      {"{Name}_{x}_{name", "/in/A.mov", std::nullopt, "{Name}_{x}_{name"},
      // text inserted by an earlier token is searched by the later ones
      {"{lut}", "/in/A.mov", "{date}", "2025-03-05"},
      {"{name}", "/in/{date}.mov", std::nullopt, "2025-03-05"},
      // …but not by an earlier one
      {"{lut}", "/in/A.mov", "{name}", "{name}"},
      {"{parent}", "/in/{name}/A.mov", std::nullopt, "{name}"},
      // each of the nine characters becomes one hyphen
      {R"(a/b\c:d*e?f"g<h>i|j)", "/in/A.mov", std::nullopt, "a-b-c-d-e-f-g-h-i-j"},
      {"a::b", "/in/A.mov", std::nullopt, "a--b"},
      // spaces, tabs and no-break spaces are trimmed at both ends, line breaks are not
      {" \t\u00a0{name}\u3000 ", "/in/A.mov", std::nullopt, "A"},
      {"\n{name}\n", "/in/A.mov", std::nullopt, "\nA\n"},
      {"  ", "/in/A.mov", std::nullopt, ""},
      {"", "/in/A.mov", std::nullopt, ""},
      {"{name}", "/in/Ärger über Öl.mov", std::nullopt, "Ärger über Öl"},
      {"{parent}", "/A.mov", std::nullopt, "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ruleWith(c.pattern).filename(c.source, c.lut, localNoon(2025, 3, 5)), c.expected)
        << "pattern " << c.pattern << ", source " << c.source;
  }
}

TEST(NamingRuleFilename, DateIsTheLocalCalendarDate) {
  const char* previous = std::getenv("TZ");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous)
                                                    : std::nullopt;
  // 2025-03-04 12:00 UTC is already 5 March at UTC+14 and still 4 March at UTC-10.
  const auto instant = std::chrono::system_clock::from_time_t(1741089600);
  setenv("TZ", "<+14>-14", 1);
  tzset();
  const std::string east = ruleWith("{date}").filename("/in/A.mov", std::nullopt, instant);
  setenv("TZ", "<-10>10", 1);
  tzset();
  const std::string west = ruleWith("{date}").filename("/in/A.mov", std::nullopt, instant);
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(east, "2025-03-05");
  EXPECT_EQ(west, "2025-03-04");
}

TEST(NamingRuleTargetFolder, MirrorsRelativeFoldersLeavingOutProxyFolders) {
  struct Case {
    const char* source;
    std::optional<path> sourceRoot;
    bool mirror;
    const char* expected;
  };
  const Case cases[] = {
      {"/in/Day1/A.mov", "/in", false, "/out"},
      {"/in/Day1/A.mov", std::nullopt, true, "/out"},
      {"/in/Day1/A.mov", "/in", true, "/out/Day1"},
      {"/in/Day1/Cam A/A.mov", "/in", true, "/out/Day1/Cam A"},
      // proxy folders at any depth, compared lower-cased
      {"/in/Day1/Proxy/A.mov", "/in", true, "/out/Day1"},
      {"/in/Proxy/Day1/A.mov", "/in", true, "/out/Day1"},
      {"/in/PROXIES/Optimized Media/A.mov", "/in", true, "/out"},
      {"/in/Proxy-Files/A.mov", "/in", true, "/out/Proxy-Files"},
      // the root itself and folders outside it
      {"/in/A.mov", "/in", true, "/out"},
      {"/other/A.mov", "/in", true, "/out"},
      {"/input/A.mov", "/in", true, "/out"},
      {"/In/Day1/A.mov", "/in", true, "/out"},
      // standardised without resolving links
      {"/in/./Day1/../Day2/A.mov", "/in/", true, "/out/Day2"},
      {"/in/Day1/A.mov", "/x/../in/.", true, "/out/Day1"},
      // sanitised; components that end up empty are dropped
      {"/in/ Day 1: Cam A/A.mov", "/in", true, "/out/Day 1- Cam A"},
      {"/in/\t/Day1/A.mov", "/in", true, "/out/Day1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ruleWith("{name}", c.mirror).targetFolder(c.source, "/out", c.sourceRoot),
              path(c.expected))
        << c.source << " under " << c.sourceRoot.value_or("(none)");
  }
}

TEST(NamingRuleTargetFolder, SkippedFoldersAreMatchedWithUnicodeLowerCase) {
  NamingRule rule = ruleWith("{name}", true);
  rule.foldersToSkip = {"übersicht"};
  EXPECT_EQ(rule.targetFolder("/in/ÜBERSICHT/Tag 1/A.mov", "/out", path("/in")),
            path("/out/Tag 1"));
}

struct DestinationCase {
  const char* name;
  std::vector<const char*> sources;
  const char* pattern;
  std::vector<const char*> expected;
};

TEST(NamingRuleDestination, NamesInOneJobListCollideWithoutRegardToCaseOrExtension) {
  const DestinationCase cases[] = {
      {"ASCII case", {"/in/a/Clip.mov", "/in/b/clip.MOV"}, "{name}", {"Clip.mp4", "clip_2.mp4"}},
      {"non-ASCII case", {"/in/a/Ä.mov", "/in/b/ä.MOV"}, "{name}", {"Ä.mp4", "ä_2.mp4"}},
      {"full case folding", {"/in/a/STRASSE.mov", "/in/b/straße.mov"}, "{name}",
       {"STRASSE.mp4", "straße_2.mp4"}},
      {"same name, other extension", {"/in/A.mov", "/in/A.mxf", "/in/A.avi"}, "{name}",
       {"A.mp4", "A_2.mp4", "A_3.mp4"}},
      {"empty template", {"/in/A.mov", "/in/B.mov", "/in/C.mov"}, "  ",
       {".mp4", "_2.mp4", "_3.mp4"}},
      {"a numbered name is itself taken", {"/in/A.mov", "/in/A_2.mov", "/in/b/A.mov"}, "{name}",
       {"A.mp4", "A_2.mp4", "A_3.mp4"}},
  };
  for (const auto policy : kAllExistingOutputPolicies) {
    for (const auto& c : cases) {
      const NamingRule rule = ruleWith(c.pattern);
      std::set<std::string> reserved;
      for (std::size_t i = 0; i < c.sources.size(); ++i) {
        EXPECT_EQ(rule.destination(c.sources[i], "/nonexistent-out", std::nullopt, path("/in"),
                                   policy, reserved),
                  path("/nonexistent-out") / c.expected[i])
            << c.name << ", policy " << rawValue(policy) << ", source " << c.sources[i];
      }
    }
  }
}

TEST(NamingRuleDestination, MirroredFoldersKeepEqualNamesApart) {
  const NamingRule rule = ruleWith("{name}", true);
  std::set<std::string> reserved;
  const auto destinationOf = [&](const char* source) {
    return rule.destination(source, "/out", std::nullopt, path("/in"),
                            ExistingOutputPolicy::replace, reserved);
  };
  EXPECT_EQ(destinationOf("/in/Day1/A.mov"), path("/out/Day1/A.mp4"));
  EXPECT_EQ(destinationOf("/in/Day2/A.mov"), path("/out/Day2/A.mp4"));
  EXPECT_EQ(destinationOf("/in/Day1/Proxy/A.mov"), path("/out/Day1/A_2.mp4"));
  // Folders are part of the key and compared without case as well.
  EXPECT_EQ(destinationOf("/in/DAY1/a.mov"), path("/out/DAY1/a_3.mp4"));
}

TEST(NamingRuleDestination, OnlyNumberAvoidsItemsOnDisk) {
  testing::TempDir out;
  testing::writeFile(out / "A_preview.mp4", "x");
  testing::writeFile(out / "A_preview_2.mp4", "x");
  std::filesystem::create_directory(out / "B_preview.mp4");
  std::filesystem::create_symlink(out / "missing-target", out / "C_preview.mp4");
  testing::writeFile(out / "D_preview.mov", "x");  // other extension: no collision

  struct Case {
    const char* source;
    ExistingOutputPolicy policy;
    const char* expected;
  };
  const Case cases[] = {
      {"/in/A.mov", ExistingOutputPolicy::number, "A_preview_3.mp4"},
      {"/in/A.mov", ExistingOutputPolicy::replace, "A_preview.mp4"},
      {"/in/A.mov", ExistingOutputPolicy::skip, "A_preview.mp4"},
      {"/in/B.mov", ExistingOutputPolicy::number, "B_preview_2.mp4"},
      {"/in/C.mov", ExistingOutputPolicy::number, "C_preview_2.mp4"},
      {"/in/D.mov", ExistingOutputPolicy::number, "D_preview.mp4"},
  };
  for (const auto& c : cases) {
    std::set<std::string> reserved;
    EXPECT_EQ(NamingRule{}.destination(c.source, out.path(), std::nullopt, std::nullopt,
                                       c.policy, reserved),
              out / c.expected)
        << c.source << ", policy " << rawValue(c.policy);
  }

  // Reserved and on-disk names together: the numbers continue from the unnumbered base.
  std::set<std::string> reserved;
  const NamingRule rule;
  const auto next = [&] {
    return rule.destination("/in/A.mov", out.path(), std::nullopt, std::nullopt,
                            ExistingOutputPolicy::number, reserved);
  };
  EXPECT_EQ(next(), out / "A_preview_3.mp4");
  EXPECT_EQ(next(), out / "A_preview_4.mp4");
  EXPECT_EQ(next(), out / "A_preview_5.mp4");
  EXPECT_TRUE(std::filesystem::is_regular_file(out / "A_preview.mp4"));
  EXPECT_FALSE(std::filesystem::exists(out / "A_preview_3.mp4"));
}

}  // namespace
}  // namespace tonaldock
