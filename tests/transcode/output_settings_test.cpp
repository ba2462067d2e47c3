/*
 * Pins down how output settings are named, stored and read back. Tests on the enumerators fix
 * their stored texts and labels and check that the parsing functions invert storedValue. Tests on
 * whole settings pass OutputSettings through encodeOutputSettings and decodeOutputSettings, or
 * hand decodeOutputSettings JSON written out by hand. Decoding works field by field, so one
 * unusable value does not cost the others, and it throws when the JSON is not an object. Each test
 * builds its own values, so the order in which they run does not matter.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TonalDockCore/transcode/output_settings.h"

namespace tonaldock {
namespace {

TEST(OutputSettingsValues, StoredValuesLabelsAndContainerFacts) {
  EXPECT_EQ(storedValue(OutputCodec::h264), "h264");
  EXPECT_EQ(storedValue(OutputCodec::hevc), "hevc");
  EXPECT_EQ(label(OutputCodec::h264), "H.264");
  EXPECT_EQ(label(OutputCodec::hevc), "HEVC");

  EXPECT_EQ(storedValue(OutputContainer::mp4), "mp4");
  EXPECT_EQ(storedValue(OutputContainer::mov), "mov");
  EXPECT_EQ(label(OutputContainer::mp4), "MP4");
  EXPECT_EQ(label(OutputContainer::mov), "MOV");
  EXPECT_EQ(fileExtension(OutputContainer::mp4), "mp4");
  EXPECT_EQ(fileExtension(OutputContainer::mov), "mov");
  EXPECT_FALSE(supportsTimecode(OutputContainer::mp4));
  EXPECT_TRUE(supportsTimecode(OutputContainer::mov));

  EXPECT_EQ(storedValue(TargetResolution::original), "original");
  EXPECT_EQ(storedValue(TargetResolution::hd1080), "hd1080");
  EXPECT_EQ(storedValue(TargetResolution::hd720), "hd720");
  EXPECT_EQ(label(TargetResolution::original), "Wie Quelle");
  EXPECT_EQ(label(TargetResolution::hd1080), "1080p");
  EXPECT_EQ(label(TargetResolution::hd720), "720p");
  // The original resolution has no edge length to scale to, which is reported as an empty optional
  // rather than as 0.
  EXPECT_EQ(shortEdge(TargetResolution::original), std::nullopt);
  EXPECT_EQ(shortEdge(TargetResolution::hd1080), 1080);
  EXPECT_EQ(shortEdge(TargetResolution::hd720), 720);
}

TEST(OutputSettingsValues, StoredValuesReadBackExactlyAndNothingElse) {
  // These loops reach only what the kAll arrays list, so a new enumerator must be added to its
  // array to be covered here.
  for (const auto codec : kAllOutputCodecs) {
    EXPECT_EQ(outputCodecFromStoredValue(storedValue(codec)), codec);
  }
  for (const auto container : kAllOutputContainers) {
    EXPECT_EQ(outputContainerFromStoredValue(storedValue(container)), container);
  }
  for (const auto resolution : kAllTargetResolutions) {
    EXPECT_EQ(targetResolutionFromStoredValue(storedValue(resolution)), resolution);
  }
  // Near misses that must not be accepted: another letter case, a codec family without its
  // variant, and "1080p", which is the label of hd1080 and not its stored text "hd1080".
  EXPECT_EQ(outputCodecFromStoredValue("H264"), std::nullopt);
  EXPECT_EQ(outputCodecFromStoredValue("prores"), std::nullopt);
  EXPECT_EQ(outputContainerFromStoredValue("MOV"), std::nullopt);
  EXPECT_EQ(targetResolutionFromStoredValue("1080p"), std::nullopt);
  EXPECT_EQ(targetResolutionFromStoredValue(""), std::nullopt);
}

// Options, presets and plans name the proxy codecs by these texts; editors and mediainfo by
// the labels.
TEST(OutputSettingsValues, ProxyCodecsHaveTheirTextsAndSetTheirOwnRate) {
  struct Case {
    OutputCodec codec;
    const char* stored;
    const char* label;
    bool intra;
  };
  const Case cases[] = {
      {OutputCodec::h264, "h264", "H.264", false},
      {OutputCodec::hevc, "hevc", "HEVC", false},
      {OutputCodec::proresProxy, "prores-proxy", "ProRes 422 Proxy", true},
      {OutputCodec::proresLT, "prores-lt", "ProRes 422 LT", true},
      {OutputCodec::proresHQ, "prores-hq", "ProRes 422 HQ", true},
      {OutputCodec::dnxhrLB, "dnxhr-lb", "DNxHR LB", true},
      {OutputCodec::dnxhrSQ, "dnxhr-sq", "DNxHR SQ", true},
      {OutputCodec::dnxhrHQX, "dnxhr-hqx", "DNxHR HQX (10 Bit)", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storedValue(c.codec), c.stored);
    EXPECT_EQ(label(c.codec), c.label);
    // The stored text is streamed so that a failure names its row, since the two booleans alone
    // would not tell which codec was meant.
    EXPECT_EQ(isIntraFrame(c.codec), c.intra) << c.stored;
  }
}

// A stored ProRes proxy stays ProRes; ProRes in settings that stand for a client preview (a
// hand-edited file) is unusable and reads as the default codec.
TEST(OutputSettingsCoding, ProxyCodecsReadBackOnlyInEditingProxies) {
  OutputSettings proxy;
  // This codec survives decoding only together with the two settings below, MOV and a preserved
  // timecode.
  proxy.codec = OutputCodec::dnxhrHQX;
  proxy.container = OutputContainer::mov;
  proxy.preserveTimecode = true;
  EXPECT_EQ(decodeOutputSettings(encodeOutputSettings(proxy)), proxy);

  // Starts from the valid proxy and breaks one condition at a time. The container goes back to
  // "mov" before the flag is cleared, so the second check depends on the timecode flag alone.
  nlohmann::json preview = encodeOutputSettings(proxy);
  preview["container"] = "mp4";
  EXPECT_EQ(decodeOutputSettings(preview).codec, OutputCodec::h264);
  preview["container"] = "mov";
  preview["preserveTimecode"] = false;
  EXPECT_EQ(decodeOutputSettings(preview).codec, OutputCodec::h264);
}

TEST(OutputSettingsValues, TimecodeIsWrittenOnlyIntoMov) {
  struct Case {
    bool preserve;
    OutputContainer container;
    bool expected;
  };
  // The full truth table: the wish to keep the timecode and a container that can hold it are both
  // needed, so preserving it with MP4 still writes none.
  const Case cases[] = {
      {true, OutputContainer::mov, true},
      {true, OutputContainer::mp4, false},
      {false, OutputContainer::mov, false},
      {false, OutputContainer::mp4, false},
  };
  for (const auto& c : cases) {
    OutputSettings settings;
    settings.preserveTimecode = c.preserve;
    settings.container = c.container;
    EXPECT_EQ(settings.writesTimecode(), c.expected)
        << c.preserve << " " << storedValue(c.container);
  }
}

TEST(OutputSettingsCoding, WritesAllSevenKeysAndReadsThemBack) {
  // Each of the seven values differs from its default (4,000,000 against 10,000,000 for the bit
  // rate, for example), so a key that decoding ignored would show up as a mismatch. The frame-rate
  // limit is left at its default and therefore adds no eighth key.
  const OutputSettings settings{OutputCodec::hevc,    4'000'000,  false, OutputContainer::mov,
                                TargetResolution::hd720, true, 256'000};
  const nlohmann::json json = encodeOutputSettings(settings);
  EXPECT_EQ(json, nlohmann::json::parse(R"({"codec":"hevc","bitrate":4000000,
      "optimizeForNetwork":false,"container":"mov","resolution":"hd720",
      "preserveTimecode":true,"audioBitrate":256000})"));
  // The json library treats 4000000 and 4000000.0 as equal, so the comparison above would not
  // notice a bit rate written as a floating-point number.
  EXPECT_TRUE(json["bitrate"].is_number_integer());
  EXPECT_EQ(decodeOutputSettings(json), settings);
  EXPECT_EQ(decodeOutputSettings(encodeOutputSettings(OutputSettings{})), OutputSettings{});
}

// The frame-rate limit is written only when set, so files without one read as before in
// older versions; a value out of int's reach reads as out of range, never wraps into it.
TEST(OutputSettingsCoding, FrameRateLimitIsAnOptionalKey) {
  OutputSettings limited;
  limited.maxFrameRate = 30;
  EXPECT_FALSE(encodeOutputSettings(OutputSettings{}).contains("maxFrameRate"));
  EXPECT_EQ(encodeOutputSettings(limited)["maxFrameRate"], 30);
  EXPECT_EQ(decodeOutputSettings(encodeOutputSettings(limited)), limited);
  struct Case {
    const char* json;
    int expected;
  };
  // 4294967321 is 2^32 + 25, so cutting it to 32 bits would yield a believable limit of 25. It
  // must give -1 instead, as -5 does, while a value of the wrong type gives 0.
  for (const Case& c : {Case{R"({"maxFrameRate":25})", 25}, Case{R"({"maxFrameRate":"25"})", 0},
                        Case{R"({"maxFrameRate":4294967321})", -1},
                        Case{R"({"maxFrameRate":-5})", -1}}) {
    EXPECT_EQ(decodeOutputSettings(nlohmann::json::parse(c.json)).maxFrameRate, c.expected)
        << c.json;
  }
}

TEST(OutputSettingsCoding, UnusableFieldsTakeTheirDefaultsAndTheRestIsKept) {
  struct Case {
    const char* name;
    const char* json;
    OutputSettings expected;
  };
  const OutputSettings defaults;
  // Numbers are judged by value, not notation: 8e6 is whole and becomes 8,000,000, while 2500000.5
  // falls back to 10,000,000. 18446744073709551615 is 2^64 - 1, which would turn into -1 if forced
  // into a signed 64-bit integer, so it takes the default too. A bit rate of 5 is kept, because
  // decoding sets no such lower limit.
  const Case cases[] = {
      {"empty object", "{}", defaults},
      {"bit rate as text, audio missing",
       R"({"codec":"hevc","bitrate":"fast","container":"mov"})",
       {OutputCodec::hevc, 10'000'000, true, OutputContainer::mov, TargetResolution::original,
        false, 192'000}},
      {"unknown codec and resolution", R"({"codec":"prores","resolution":"4k","bitrate":5})",
       {OutputCodec::h264, 5, true, OutputContainer::mp4, TargetResolution::original, false,
        192'000}},
      {"stored values are case-sensitive", R"({"codec":"HEVC","container":"MOV"})", defaults},
      {"flags must be booleans", R"({"optimizeForNetwork":0,"preserveTimecode":"true"})",
       defaults},
      {"null values", R"({"codec":null,"bitrate":null,"preserveTimecode":null})", defaults},
      {"fractional bit rate", R"({"bitrate":2500000.5,"audioBitrate":[128000]})", defaults},
      {"whole number written with exponent", R"({"bitrate":8e6,"audioBitrate":96000.0})",
       {OutputCodec::h264, 8'000'000, true, OutputContainer::mp4, TargetResolution::original,
        false, 96'000}},
      {"bit rate beyond 64 bits", R"({"bitrate":18446744073709551615,"audioBitrate":1e300})",
       defaults},
      {"unknown keys are ignored", R"({"preserveTimecode":true,"extra":{"a":1}})",
       {OutputCodec::h264, 10'000'000, true, OutputContainer::mp4, TargetResolution::original,
        true, 192'000}},
  };
  for (const auto& c : cases) {
    // Comparing whole settings also proves that the fields a row does not mention were left at
    // their defaults.
    EXPECT_EQ(decodeOutputSettings(nlohmann::json::parse(c.json)), c.expected) << c.name;
  }
}

TEST(OutputSettingsCoding, OnlyANonObjectFails) {
  // All four texts are valid JSON, so parsing succeeds and the exception comes from
  // decodeOutputSettings. An empty object, by contrast, is accepted and gives the defaults.
  for (const char* text : {"[]", "null", "\"mp4\"", "42"}) {
    EXPECT_THROW(decodeOutputSettings(nlohmann::json::parse(text)), std::invalid_argument)
        << text;
  }
}

}  // namespace
}  // namespace tonaldock
