#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "TonalDockCore/batch/preset_coder.h"

namespace tonaldock {
namespace {

Preset fullPreset() {
  Preset preset;
  preset.id = *Uuid::fromString("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
  preset.name = "Kunde \"A\" / Grün";
  preset.lutPath = "/home/ana/LUTs/Look 1.cube";
  preset.filterSettings = {DataLevels::limited, 0.7f, true, "Entwurf 1/2"};
  preset.outputSettings = {OutputCodec::hevc,       8'000'000, false, OutputContainer::mov,
                           TargetResolution::hd1080, true,      256'000};
  preset.namingRule = {"{name}_{lut}", "mov", true, {"proxy", "optimized media"}};
  preset.burnInLUT = false;
  return preset;
}

TEST(PresetCoderEncode, WritesTheStoredFormByteForByte) {
  EXPECT_EQ(
      PresetCoder::encode({fullPreset()}),
      R"([{"burnInLUT":false,"filterSettings":{"burnInText":"Entwurf 1\/2","dither":true,)"
      R"("levels":"limited","lutStrength":0.7},"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF",)"
      R"("lutPath":"\/home\/ana\/LUTs\/Look 1.cube","name":"Kunde \"A\" \/ Grün",)"
      R"("namingRule":{"fileExtension":"mov","foldersToSkip":["optimized media","proxy"],)"
      R"("mirrorSourceStructure":true,"pattern":"{name}_{lut}"},"outputSettings":)"
      R"({"audioBitrate":256000,"bitrate":8000000,"codec":"hevc","container":"mov",)"
      R"("optimizeForNetwork":false,"preserveTimecode":true,"resolution":"hd1080"}}])");
}

TEST(PresetCoderEncode, LeavesOutAbsentLutAndCaption) {
  Preset preset;
  preset.id = *Uuid::fromString("00000000-0000-4000-8000-000000000001");
  preset.name = "Web";
  EXPECT_EQ(
      PresetCoder::encode({preset}),
      R"([{"burnInLUT":true,"filterSettings":{"dither":false,"levels":"auto","lutStrength":1},)"
      R"("id":"00000000-0000-4000-8000-000000000001","name":"Web","namingRule":)"
      R"({"fileExtension":"mp4","foldersToSkip":["optimized media","proxies","proxy"],)"
      R"("mirrorSourceStructure":false,"pattern":"{name}_preview"},"outputSettings":)"
      R"({"audioBitrate":192000,"bitrate":10000000,"codec":"h264","container":"mp4",)"
      R"("optimizeForNetwork":true,"preserveTimecode":false,"resolution":"original"}}])");
  EXPECT_EQ(PresetCoder::encode({}), "[]");
}

TEST(PresetCoderEncode, StrengthsUseTheShortestTextOfTheFloat) {
  struct Case {
    float strength;
    const char* text;
  };
  const Case cases[] = {{0.7f, "0.7"},   {0.1f, "0.1"},     {1.0f, "1"},   {0.0f, "0"},
                        {0.999f, "0.999"}, {0.25f, "0.25"}, {1e-7f, "1e-07"}};
  for (const auto& c : cases) {
    Preset preset;
    preset.name = "x";
    preset.filterSettings.lutStrength = c.strength;
    const std::string text = PresetCoder::encode({preset});
    EXPECT_NE(text.find(std::string("\"lutStrength\":") + c.text + "}"), std::string::npos)
        << text;
    const auto back = PresetCoder::decode(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].filterSettings.lutStrength, c.strength) << c.text;
  }
}

TEST(PresetCoderEncode, ANonFiniteStrengthCannotBeWritten) {
  Preset preset;
  preset.name = "x";
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    preset.filterSettings.lutStrength = bad;
    EXPECT_EQ(PresetCoder::encode({fullPreset(), preset}), "");
  }
}

TEST(PresetCoderRoundTrip, DecodingTheEncodedListGivesAnEqualList) {
  Preset second;
  second.name = "";
  second.lutPath = "";
  second.filterSettings.burnInText = "";
  second.namingRule.foldersToSkip = {};
  second.outputSettings.bitrate = -1;
  Preset third;
  third.name = "Tab\tNeu\nZeile \\ Ende";
  third.filterSettings.lutStrength = 0.3333333f;
  third.namingRule.pattern = "{date}/{parent}";
  third.outputSettings.audioBitrate = 9'000'000'000'000LL;
  third.reviewPage = true;

  const std::vector<Preset> list = {fullPreset(), second, third};
  const std::string text = PresetCoder::encode(list);
  EXPECT_EQ(PresetCoder::decode(text), list) << text;
}

TEST(PresetCoderDecode, WholeListIsEmptyWhenItCannotBeRead) {
  const char* cases[] = {
      "",
      "[]",
      R"({"name":"Web"})",
      "[{\"name\":\"Web\"}",                              // malformed
      R"([{"name":"Web"},{"id":"x"}])",                    // second lacks a name
      R"([{"name":"Web"},{"name":42}])",                   // name is not a text
      R"([{"name":"Web"},{"name":null}])",
      R"([{"name":"Web"},"Web"])",                         // element is not an object
      "[{\"name\":\"W\xff\"}]",                            // not UTF-8
      "null",
  };
  for (const char* text : cases) {
    EXPECT_TRUE(PresetCoder::decode(text).empty()) << text;
  }
}

TEST(PresetCoderDecode, MissingOrUnusableKeysTakeTheirDefaults) {
  const auto decoded = PresetCoder::decode(R"([{"name":"Web"},{"name":"Web"}])");
  ASSERT_EQ(decoded.size(), 2u);
  const Preset& web = decoded[0];
  EXPECT_EQ(web.name, "Web");
  EXPECT_EQ(web.lutPath, std::nullopt);
  EXPECT_EQ(web.filterSettings, FilterSettings{});
  EXPECT_EQ(web.outputSettings, OutputSettings{});
  EXPECT_EQ(web.namingRule, NamingRule{});
  EXPECT_TRUE(web.burnInLUT);
  EXPECT_NE(web.id, decoded[1].id) << "each missing id becomes a fresh one";
  EXPECT_EQ(web.id.toString()[14], '4');

  struct Case {
    const char* name;
    const char* member;  // one key of the preset object besides "name"
    std::function<void(Preset&)> expectedChange;  // applied to a preset of all defaults
  };
  const Case cases[] = {
      {"codec and bit rate unusable, the rest kept",
       R"("outputSettings":{"codec":"prores","bitrate":"fast","container":"mov"})",
       [](Preset& p) { p.outputSettings.container = OutputContainer::mov; }},
      {"levels in capitals", R"("filterSettings":{"levels":"LIMITED","dither":true})",
       [](Preset& p) { p.filterSettings.dither = true; }},
      {"strength as text", R"("filterSettings":{"lutStrength":"0.5","levels":"full"})",
       [](Preset& p) { p.filterSettings.levels = DataLevels::full; }},
      {"strength beyond the float range", R"("filterSettings":{"lutStrength":1e39})",
       [](Preset&) {}},
      {"strength as integer", R"("filterSettings":{"lutStrength":0})",
       [](Preset& p) { p.filterSettings.lutStrength = 0.0f; }},
      {"caption not a text", R"("filterSettings":{"burnInText":7})", [](Preset&) {}},
      {"nested record not an object", R"("namingRule":["{name}"])", [](Preset&) {}},
      {"folders with a stray element", R"("namingRule":{"foldersToSkip":["a",1],"pattern":"x"})",
       [](Preset& p) { p.namingRule.pattern = "x"; }},
      {"folder duplicates collapse", R"("namingRule":{"foldersToSkip":["a","b","a"]})",
       [](Preset& p) { p.namingRule.foldersToSkip = {"a", "b"}; }},
      {"lutPath null", R"("lutPath":null)", [](Preset&) {}},
      {"lutPath not a text", R"("lutPath":["/a.cube"])", [](Preset&) {}},
      {"slashes in both forms", R"("lutPath":"\/a/b\/c.cube")",
       [](Preset& p) { p.lutPath = "/a/b/c.cube"; }},
      {"burnInLUT not a Boolean", R"("burnInLUT":0)", [](Preset&) {}},
      {"burnInLUT false", R"("burnInLUT":false)", [](Preset& p) { p.burnInLUT = false; }},
      {"reviewPage on", R"("reviewPage":true)", [](Preset& p) { p.reviewPage = true; }},
      {"reviewPage not a Boolean", R"("reviewPage":"ja")", [](Preset&) {}},
      {"unknown keys", R"("extra":{"x":1},"filterSettings":{"extra":2})", [](Preset&) {}},
  };
  for (const auto& c : cases) {
    const std::string id = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
    const auto list = PresetCoder::decode(std::string(R"([{"id":")") + id +
                                          R"(","name":"P",)" + c.member + "}]");
    ASSERT_EQ(list.size(), 1u) << c.name;
    Preset expected;
    expected.id = *Uuid::fromString(id);
    expected.name = "P";
    c.expectedChange(expected);
    EXPECT_EQ(list[0], expected) << c.name;
  }
}

TEST(PresetCoderDecode, IdsAreReadInEitherCaseAndReplacedWhenUnreadable) {
  struct Case {
    const char* id;
    std::optional<std::string> expected;  // absent: a fresh random identity
  };
  const Case cases[] = {
      {R"("6f9619ff-8b86-4011-b42d-00c04fc964ff")", "6F9619FF-8B86-4011-B42D-00C04FC964FF"},
      {R"("6F9619FF-8B86-4011-B42D-00C04FC964FF")", "6F9619FF-8B86-4011-B42D-00C04FC964FF"},
      {R"("6F9619FF8B864011B42D00C04FC964FF")", std::nullopt},
      {R"("{6F9619FF-8B86-4011-B42D-00C04FC964FF}")", std::nullopt},
      {R"("6F9619FF-8B86-4011-B42D-00C04FC964FG")", std::nullopt},
      {R"("6F9619F-F8B86-4011-B42D-00C04FC964FF")", std::nullopt},
      {"42", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto list =
        PresetCoder::decode(std::string(R"([{"name":"P","id":)") + c.id + "}]");
    ASSERT_EQ(list.size(), 1u) << c.id;
    if (c.expected) {
      EXPECT_EQ(list[0].id.toString(), *c.expected);
    } else {
      const std::string fresh = list[0].id.toString();
      EXPECT_EQ(fresh.size(), 36u);
      EXPECT_EQ(fresh[14], '4') << fresh;  // version 4
      EXPECT_NE(fresh, "00000000-0000-0000-0000-000000000000");
    }
  }
}

}  // namespace
}  // namespace tonaldock

namespace tonaldock {
namespace {

TEST(PresetCoderNested, EachRecordReadsOnlyFromAKeyedObject) {
  for (const char* text : {"[]", "null", "\"x\"", "1"}) {
    const auto json = nlohmann::json::parse(text);
    EXPECT_THROW(decodeFilterSettings(json), std::invalid_argument) << text;
    EXPECT_THROW(decodeOutputSettings(json), std::invalid_argument) << text;
    EXPECT_THROW(decodeNamingRule(json), std::invalid_argument) << text;
    EXPECT_THROW(decodePreset(json), std::invalid_argument) << text;
  }
  EXPECT_EQ(decodeFilterSettings(nlohmann::json::object()), FilterSettings{});
  EXPECT_EQ(decodeNamingRule(nlohmann::json::object()), NamingRule{});
}

}  // namespace
}  // namespace tonaldock
