#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tonaldock {

// H.264 and HEVC for every purpose; ProRes and DNxHR only for editing proxies (intra-frame
// codecs that editors on every platform read and that seek without a group of pictures).
enum class OutputCodec { h264, hevc, proresProxy, proresLT, proresHQ, dnxhrLB, dnxhrSQ, dnxhrHQX };
enum class OutputContainer { mp4, mov };
enum class TargetResolution { original, hd1080, hd720 };

inline constexpr std::array<OutputCodec, 8> kAllOutputCodecs = {
    OutputCodec::h264,    OutputCodec::hevc,    OutputCodec::proresProxy, OutputCodec::proresLT,
    OutputCodec::proresHQ, OutputCodec::dnxhrLB, OutputCodec::dnxhrSQ,    OutputCodec::dnxhrHQX};
inline constexpr std::array<OutputContainer, 2> kAllOutputContainers = {OutputContainer::mp4,
                                                                        OutputContainer::mov};
inline constexpr std::array<TargetResolution, 3> kAllTargetResolutions = {
    TargetResolution::original, TargetResolution::hd1080, TargetResolution::hd720};

std::string_view storedValue(OutputCodec codec);
std::string_view storedValue(OutputContainer container);
std::string_view storedValue(TargetResolution resolution);
std::optional<OutputCodec> outputCodecFromStoredValue(std::string_view text);
std::optional<OutputContainer> outputContainerFromStoredValue(std::string_view text);
std::optional<TargetResolution> targetResolutionFromStoredValue(std::string_view text);

std::string label(OutputCodec codec);
std::string label(OutputContainer container);
std::string label(TargetResolution resolution);
std::string_view fileExtension(OutputContainer container);
bool supportsTimecode(OutputContainer container);
std::optional<int> shortEdge(TargetResolution resolution);
// ProRes and DNxHR: every frame a key frame, the rate set by the profile (a stored bit rate
// does not apply), PCM sound, MOV only.
bool isIntraFrame(OutputCodec codec);

struct OutputSettings {
  OutputCodec codec = OutputCodec::h264;
  long long bitrate = 10'000'000;  // bits per second; not used by intra-frame codecs
  bool optimizeForNetwork = true;
  OutputContainer container = OutputContainer::mp4;
  TargetResolution resolution = TargetResolution::original;
  bool preserveTimecode = false;
  long long audioBitrate = 192'000;  // bits per second, used only when re-encoding
  // Client previews only: at most this many frames per second, reached by keeping every n-th
  // frame of the source (see frame_rate_limit.h); 0 keeps the source's rate.
  int maxFrameRate = 0;

  // A timecode request for MP4 is ignored without a message.
  bool writesTimecode() const {
    return preserveTimecode && container == OutputContainer::mov;
  }

  bool operator==(const OutputSettings&) const = default;
};

nlohmann::json encodeOutputSettings(const OutputSettings& settings);
// Tolerant field by field; throws std::invalid_argument only when `json` is not an object.
OutputSettings decodeOutputSettings(const nlohmann::json& json);

}  // namespace tonaldock
