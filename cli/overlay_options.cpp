#include "cli/overlay_options.h"

#include <string>

namespace tonaldock::cli {

namespace {

// Spelled as on the command line; the stored names are the presets'.
std::optional<WatermarkPosition> positionFromOption(std::string_view text) {
  if (text == "center") return WatermarkPosition::centre;
  if (text == "top-left") return WatermarkPosition::topLeft;
  if (text == "top-right") return WatermarkPosition::topRight;
  if (text == "bottom-left") return WatermarkPosition::bottomLeft;
  if (text == "bottom-right") return WatermarkPosition::bottomRight;
  return std::nullopt;
}

std::optional<float> percentOption(const Arguments& parsed, const std::string& name) {
  const auto value = parsed.doubleValue(name);
  if (!value) return std::nullopt;
  if (!(*value >= 1 && *value <= 100)) {
    throw UsageError("--" + name + " muss zwischen 1 und 100 liegen.");
  }
  return static_cast<float>(*value / 100.0);
}

}  // namespace

std::vector<OptionSpec> overlayOptionSpecs() {
  return {{"caption-size", true},        {"watermark", true},         {"watermark-text", true},
          {"watermark-position", true},  {"watermark-opacity", true}, {"watermark-size", true}};
}

void applyOverlayOptions(const Arguments& parsed, FilterSettings& settings) {
  if (auto size = parsed.value("caption-size")) {
    const auto value = captionSizeFromStoredValue(*size);
    if (!value) throw UsageError("Ungültiger Wert für --caption-size: " + *size);
    settings.captionSize = *value;
  }
  const auto file = parsed.value("watermark");
  const auto text = parsed.value("watermark-text");
  if (file && text) throw UsageError("--watermark und --watermark-text schließen einander aus.");
  if ((file && file->empty()) || (text && text->empty())) {
    throw UsageError("Das Wasserzeichen ist leer.");
  }
  if (file || text) {
    Watermark watermark = settings.watermark.value_or(Watermark{});
    watermark.kind = file ? WatermarkKind::image : WatermarkKind::text;
    watermark.content = file ? *file : *text;
    settings.watermark = watermark;
  }
  const auto position = parsed.value("watermark-position");
  const auto opacity = percentOption(parsed, "watermark-opacity");
  const auto width = percentOption(parsed, "watermark-size");
  if ((position || opacity || width) && !settings.watermark) {
    throw UsageError("Lage, Deckkraft und Größe brauchen --watermark oder --watermark-text.");
  }
  if (position) {
    const auto value = positionFromOption(*position);
    if (!value) throw UsageError("Ungültiger Wert für --watermark-position: " + *position);
    settings.watermark->position = *value;
  }
  if (opacity) settings.watermark->opacity = *opacity;
  if (width) settings.watermark->width = *width;
}

}  // namespace tonaldock::cli
