#include <gtest/gtest.h>

#include "TonalDockCore/transcode/output_purpose.h"

namespace tonaldock {
namespace {

TEST(OutputPurposeValues, TextsAndDefaults) {
  EXPECT_EQ(storedValue(OutputPurpose::clientPreview), "clientPreview");
  EXPECT_EQ(storedValue(OutputPurpose::editingProxy), "editingProxy");
  EXPECT_EQ(outputPurposeFromStoredValue("editingProxy"), OutputPurpose::editingProxy);
  EXPECT_EQ(outputPurposeFromStoredValue("EditingProxy"), std::nullopt);

  EXPECT_EQ(label(OutputPurpose::clientPreview), "Kundenvorschau");
  EXPECT_EQ(label(OutputPurpose::editingProxy), "Schnitt-Proxy");
  EXPECT_EQ(explanation(OutputPurpose::clientPreview),
            "MP4 fürs Web, läuft im Browser ohne vollständigen Download an.");
  EXPECT_EQ(explanation(OutputPurpose::editingProxy),
            "MOV mit Timecode und unverändertem Dateinamen \u2014 als Proxy verknüpfbar. ProRes "
            "und DNxHR lesen Resolve (auch unter Linux), Premiere, Avid und Kdenlive, ProRes "
            "auch Final Cut Pro; H.264 und HEVC lesen Premiere, Final Cut Pro und Kdenlive, "
            "Resolve unter Linux nicht.");
  EXPECT_EQ(defaultNamePattern(OutputPurpose::clientPreview), "{name}_preview");
  EXPECT_EQ(defaultNamePattern(OutputPurpose::editingProxy), "{name}");
}

TEST(OutputPurposeApply, SetsContainerTimecodeAndNetworkAndTheCodecOnlyOnASwitch) {
  const OutputSettings start{OutputCodec::hevc,      3'000'000, true, OutputContainer::mp4,
                             TargetResolution::hd720, false,    128'000};

  OutputSettings proxy = start;
  apply(OutputPurpose::editingProxy, proxy);
  EXPECT_EQ(proxy, (OutputSettings{OutputCodec::proresProxy, 3'000'000, false,
                                   OutputContainer::mov, TargetResolution::hd720, true, 128'000}));
  EXPECT_TRUE(proxy.writesTimecode());

  // Applying the purpose the settings already stand for keeps their codec.
  for (OutputCodec codec : codecs(OutputPurpose::editingProxy)) {
    OutputSettings again = proxy;
    again.codec = codec;
    apply(OutputPurpose::editingProxy, again);
    EXPECT_EQ(again.codec, codec) << storedValue(codec);
  }
  OutputSettings hevcPreview = start;
  apply(OutputPurpose::clientPreview, hevcPreview);
  EXPECT_EQ(hevcPreview, start);

  // Browsers play no ProRes or DNxHR: back to a client preview means H.264.
  OutputSettings preview = proxy;
  apply(OutputPurpose::clientPreview, preview);
  EXPECT_EQ(preview, (OutputSettings{OutputCodec::h264, 3'000'000, true, OutputContainer::mp4,
                                     TargetResolution::hd720, false, 128'000}));
}

TEST(OutputPurposeApply, SwapsOnlyADefaultPatternAndAlwaysTheExtension) {
  struct Case {
    std::string pattern;
    OutputPurpose purpose;
    std::string expectedPattern;
    std::string expectedExtension;
  };
  const Case cases[] = {
      {"{name}_preview", OutputPurpose::editingProxy, "{name}", "mov"},
      {"{name}", OutputPurpose::clientPreview, "{name}_preview", "mp4"},
      {"{name}", OutputPurpose::editingProxy, "{name}", "mov"},
      {"{name}_{lut}", OutputPurpose::editingProxy, "{name}_{lut}", "mov"},
      {"{name}_{lut}", OutputPurpose::clientPreview, "{name}_{lut}", "mp4"},
      {"{Name}", OutputPurpose::clientPreview, "{Name}", "mp4"},
      {"", OutputPurpose::editingProxy, "", "mov"},
  };
  for (const auto& c : cases) {
    NamingRule rule;
    rule.pattern = c.pattern;
    rule.fileExtension = "mkv";
    rule.mirrorSourceStructure = true;
    rule.foldersToSkip = {"cache"};
    apply(c.purpose, rule);
    EXPECT_EQ(rule.pattern, c.expectedPattern) << c.pattern;
    EXPECT_EQ(rule.fileExtension, c.expectedExtension) << c.pattern;
    EXPECT_TRUE(rule.mirrorSourceStructure);
    EXPECT_EQ(rule.foldersToSkip, std::set<std::string>{"cache"});
  }
}

// Settings from a preset or a JSON file carry no purpose; what they stand for decides, for
// instance, how far apart their key frames may be.
TEST(OutputPurposeOfSettings, OnlyAMovWithTimecodeIsAProxy) {
  struct Case {
    OutputContainer container;
    bool timecode;
    OutputPurpose expected;
  };
  const Case cases[] = {
      {OutputContainer::mov, true, OutputPurpose::editingProxy},
      {OutputContainer::mov, false, OutputPurpose::clientPreview},
      {OutputContainer::mp4, true, OutputPurpose::clientPreview},
      {OutputContainer::mp4, false, OutputPurpose::clientPreview},
  };
  for (const Case& c : cases) {
    OutputSettings settings;
    settings.container = c.container;
    settings.preserveTimecode = c.timecode;
    EXPECT_EQ(purposeOf(settings), c.expected)
        << storedValue(c.container) << (c.timecode ? " with" : " without") << " timecode";
  }
  for (const OutputPurpose purpose : kAllOutputPurposes) {
    OutputSettings settings;
    apply(purpose, settings);
    EXPECT_EQ(purposeOf(settings), purpose) << storedValue(purpose);
  }
}

}  // namespace
}  // namespace tonaldock
