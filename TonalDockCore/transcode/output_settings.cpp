#include "TonalDockCore/transcode/output_settings.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "TonalDockCore/localization.h"

namespace tonaldock {
namespace {

constexpr const char* kCodecKey = "codec";
constexpr const char* kBitrateKey = "bitrate";
constexpr const char* kOptimizeForNetworkKey = "optimizeForNetwork";
constexpr const char* kContainerKey = "container";
constexpr const char* kResolutionKey = "resolution";
constexpr const char* kPreserveTimecodeKey = "preserveTimecode";
constexpr const char* kAudioBitrateKey = "audioBitrate";
// Optional: written only when set, so files without a limit read as before everywhere.
constexpr const char* kMaxFrameRateKey = "maxFrameRate";

// A stored enumeration is usable only as a text naming one of its cases.
template <typename Enum, typename Parse>
Enum readEnum(const nlohmann::json& object, const char* key, Enum fallback, Parse parse) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return fallback;
  return parse(it->template get_ref<const std::string&>()).value_or(fallback);
}

bool readBool(const nlohmann::json& object, const char* key, bool fallback) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

// Bit rates are whole numbers. A number written as 1e7 or 10000000.0 is still the whole
// number it names; a fractional, textual or out-of-range value is unusable.
long long readInteger(const nlohmann::json& object, const char* key, long long fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number_unsigned()) {
    const auto value = it->get<unsigned long long>();
    if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
      return fallback;
    }
    return static_cast<long long>(value);
  }
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // 2^63 itself is not representable as long long, hence the strict upper bound.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -9.223372036854775808e18 &&
        value < 9.223372036854775808e18) {
      return static_cast<long long>(value);
    }
  }
  return fallback;
}

}  // namespace

std::string_view storedValue(OutputCodec codec) {
  switch (codec) {
    case OutputCodec::h264: return "h264";
    case OutputCodec::hevc: return "hevc";
    case OutputCodec::proresProxy: return "prores-proxy";
    case OutputCodec::proresLT: return "prores-lt";
    case OutputCodec::proresHQ: return "prores-hq";
    case OutputCodec::dnxhrLB: return "dnxhr-lb";
    case OutputCodec::dnxhrSQ: return "dnxhr-sq";
    case OutputCodec::dnxhrHQX: return "dnxhr-hqx";
  }
  return "h264";
}

std::string_view storedValue(OutputContainer container) {
  switch (container) {
    case OutputContainer::mp4: return "mp4";
    case OutputContainer::mov: return "mov";
  }
  return "mp4";
}

std::string_view storedValue(TargetResolution resolution) {
  switch (resolution) {
    case TargetResolution::original: return "original";
    case TargetResolution::hd1080: return "hd1080";
    case TargetResolution::hd720: return "hd720";
  }
  return "original";
}

std::optional<OutputCodec> outputCodecFromStoredValue(std::string_view text) {
  for (const auto codec : kAllOutputCodecs) {
    if (storedValue(codec) == text) return codec;
  }
  return std::nullopt;
}

std::optional<OutputContainer> outputContainerFromStoredValue(std::string_view text) {
  for (const auto container : kAllOutputContainers) {
    if (storedValue(container) == text) return container;
  }
  return std::nullopt;
}

std::optional<TargetResolution> targetResolutionFromStoredValue(std::string_view text) {
  for (const auto resolution : kAllTargetResolutions) {
    if (storedValue(resolution) == text) return resolution;
  }
  return std::nullopt;
}

std::string label(OutputCodec codec) {
  switch (codec) {
    case OutputCodec::h264: return "H.264";
    case OutputCodec::hevc: return "HEVC";
    case OutputCodec::proresProxy: return "ProRes 422 Proxy";
    case OutputCodec::proresLT: return "ProRes 422 LT";
    case OutputCodec::proresHQ: return "ProRes 422 HQ";
    case OutputCodec::dnxhrLB: return "DNxHR LB";
    case OutputCodec::dnxhrSQ: return "DNxHR SQ";
    case OutputCodec::dnxhrHQX: return "DNxHR HQX (10 Bit)";
  }
  return "H.264";
}

std::string label(OutputContainer container) {
  switch (container) {
    case OutputContainer::mp4: return "MP4";
    case OutputContainer::mov: return "MOV";
  }
  return "MP4";
}

std::string label(TargetResolution resolution) {
  switch (resolution) {
    case TargetResolution::original: return localized("Wie Quelle");
    case TargetResolution::hd1080: return "1080p";
    case TargetResolution::hd720: return "720p";
  }
  return localized("Wie Quelle");
}

std::string_view fileExtension(OutputContainer container) { return storedValue(container); }

bool supportsTimecode(OutputContainer container) { return container == OutputContainer::mov; }

std::optional<int> shortEdge(TargetResolution resolution) {
  switch (resolution) {
    case TargetResolution::original: return std::nullopt;
    case TargetResolution::hd1080: return 1080;
    case TargetResolution::hd720: return 720;
  }
  return std::nullopt;
}

bool isIntraFrame(OutputCodec codec) {
  return codec != OutputCodec::h264 && codec != OutputCodec::hevc;
}

nlohmann::json encodeOutputSettings(const OutputSettings& settings) {
  nlohmann::json json = nlohmann::json::object();
  json[kCodecKey] = storedValue(settings.codec);
  json[kBitrateKey] = settings.bitrate;
  json[kOptimizeForNetworkKey] = settings.optimizeForNetwork;
  json[kContainerKey] = storedValue(settings.container);
  json[kResolutionKey] = storedValue(settings.resolution);
  json[kPreserveTimecodeKey] = settings.preserveTimecode;
  json[kAudioBitrateKey] = settings.audioBitrate;
  if (settings.maxFrameRate != 0) json[kMaxFrameRateKey] = settings.maxFrameRate;
  return json;
}

OutputSettings decodeOutputSettings(const nlohmann::json& json) {
  if (!json.is_object()) {
    throw std::invalid_argument("output settings are not a keyed object");
  }
  const OutputSettings defaults;
  OutputSettings settings;
  settings.codec = readEnum(json, kCodecKey, defaults.codec, outputCodecFromStoredValue);
  settings.bitrate = readInteger(json, kBitrateKey, defaults.bitrate);
  settings.optimizeForNetwork =
      readBool(json, kOptimizeForNetworkKey, defaults.optimizeForNetwork);
  settings.container =
      readEnum(json, kContainerKey, defaults.container, outputContainerFromStoredValue);
  settings.resolution =
      readEnum(json, kResolutionKey, defaults.resolution, targetResolutionFromStoredValue);
  settings.preserveTimecode = readBool(json, kPreserveTimecodeKey, defaults.preserveTimecode);
  settings.audioBitrate = readInteger(json, kAudioBitrateKey, defaults.audioBitrate);
  const long long maxFrameRate = readInteger(json, kMaxFrameRateKey, defaults.maxFrameRate);
  // Out of int's reach is out of range; the range check says so.
  settings.maxFrameRate = maxFrameRate >= 0 && maxFrameRate <= 100'000
                              ? static_cast<int>(maxFrameRate)
                              : -1;
  // ProRes and DNxHR exist only as MOV editing proxies; in settings that stand for anything
  // else (a hand-edited file) the codec is unusable like an unknown one.
  if (isIntraFrame(settings.codec) &&
      !(settings.container == OutputContainer::mov && settings.preserveTimecode)) {
    settings.codec = defaults.codec;
  }
  return settings;
}

}  // namespace tonaldock
