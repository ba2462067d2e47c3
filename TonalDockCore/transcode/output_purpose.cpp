#include "TonalDockCore/transcode/output_purpose.h"

#include <algorithm>

#include "TonalDockCore/localization.h"

namespace tonaldock {

std::string_view storedValue(OutputPurpose purpose) {
  switch (purpose) {
    case OutputPurpose::clientPreview: return "clientPreview";
    case OutputPurpose::editingProxy: return "editingProxy";
  }
  return "clientPreview";
}

std::optional<OutputPurpose> outputPurposeFromStoredValue(std::string_view text) {
  for (const auto purpose : kAllOutputPurposes) {
    if (storedValue(purpose) == text) return purpose;
  }
  return std::nullopt;
}

std::string label(OutputPurpose purpose) {
  switch (purpose) {
    case OutputPurpose::clientPreview: return localized("Kundenvorschau");
    case OutputPurpose::editingProxy: return localized("Schnitt-Proxy");
  }
  return localized("Kundenvorschau");
}

std::string explanation(OutputPurpose purpose) {
  switch (purpose) {
    case OutputPurpose::clientPreview:
      return localized("MP4 fürs Web, läuft im Browser ohne vollständigen Download an.");
    case OutputPurpose::editingProxy:
      return localized(
          "MOV mit Timecode und unverändertem Dateinamen — als Proxy verknüpfbar. ProRes und "
          "DNxHR lesen Resolve (auch unter Linux), Premiere, Avid und Kdenlive, ProRes auch "
          "Final Cut Pro; H.264 und HEVC lesen Premiere, Final Cut Pro und Kdenlive, Resolve "
          "unter Linux nicht.");
  }
  return {};
}

std::string_view defaultNamePattern(OutputPurpose purpose) {
  switch (purpose) {
    case OutputPurpose::clientPreview: return "{name}_preview";
    case OutputPurpose::editingProxy: return "{name}";
  }
  return "{name}_preview";
}

bool optimizesForNetwork(OutputPurpose purpose) {
  return purpose == OutputPurpose::clientPreview;
}

bool preservesTimecode(OutputPurpose purpose) { return purpose == OutputPurpose::editingProxy; }

OutputContainer container(OutputPurpose purpose) {
  return purpose == OutputPurpose::editingProxy ? OutputContainer::mov : OutputContainer::mp4;
}

std::span<const OutputCodec> codecs(OutputPurpose purpose) {
  static constexpr auto kPreviewCodecs = std::to_array({OutputCodec::h264, OutputCodec::hevc});
  if (purpose == OutputPurpose::clientPreview) return kPreviewCodecs;
  // The default first, then the rest of the intra-frame codecs, then the long-GOP ones.
  static constexpr auto kProxyCodecs = std::to_array(
      {OutputCodec::proresProxy, OutputCodec::proresLT, OutputCodec::proresHQ,
       OutputCodec::dnxhrLB, OutputCodec::dnxhrSQ, OutputCodec::dnxhrHQX, OutputCodec::h264,
       OutputCodec::hevc});
  return kProxyCodecs;
}

OutputCodec defaultCodec(OutputPurpose purpose) {
  return purpose == OutputPurpose::editingProxy ? OutputCodec::proresProxy : OutputCodec::h264;
}

OutputPurpose purposeOf(const OutputSettings& settings) {
  return settings.container == OutputContainer::mov && settings.preserveTimecode
             ? OutputPurpose::editingProxy
             : OutputPurpose::clientPreview;
}

void apply(OutputPurpose purpose, OutputSettings& settings) {
  const auto offered = codecs(purpose);
  if (purposeOf(settings) != purpose ||
      std::find(offered.begin(), offered.end(), settings.codec) == offered.end()) {
    settings.codec = defaultCodec(purpose);
  }
  settings.container = container(purpose);
  settings.preserveTimecode = preservesTimecode(purpose);
  settings.optimizeForNetwork = optimizesForNetwork(purpose);
}

void apply(OutputPurpose purpose, NamingRule& rule) {
  rule.fileExtension = std::string(fileExtension(container(purpose)));
  const bool isSomeDefault =
      std::any_of(kAllOutputPurposes.begin(), kAllOutputPurposes.end(),
                  [&](OutputPurpose other) { return rule.pattern == defaultNamePattern(other); });
  if (isSomeDefault) rule.pattern = std::string(defaultNamePattern(purpose));
}

}  // namespace tonaldock
