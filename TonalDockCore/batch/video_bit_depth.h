#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct AVFormatContext;
struct AVStream;

namespace tonaldock {

// Bits per colour component of an opened clip's video stream. Asks, in this order, the
// container's parameters, the codec's stored configuration, a mastering codec's own marks
// (ProRes by its four-character code, DNxHD/DNxHR by its frame header) and only when none of
// them tells, the decoder: opened with the stream's parameter sets, then given the first
// picture. Absent when even that gives nothing. Reads from `format`, so the caller must not
// expect it at its old position afterwards.
std::optional<int> videoBitDepth(AVFormatContext* format, AVStream* stream);

// ProRes by its four-character code: the 422 family ("apco" Proxy, "apcs" LT, "apcn",
// "apch" HQ) is decoded at 10 bits, 4444 and 4444 XQ ("ap4h", "ap4x") at 12. Any other code
// tells nothing.
std::optional<int> proResBitDepth(std::string_view fourCC);

// DNxHD/DNxHR: the depth indicator of a frame header (8, 10 or 12), given at least the
// header's first 0x22 bytes. Nothing when the bytes do not start such a header.
std::optional<int> dnxBitDepth(std::span<const std::uint8_t> frameStart);

}  // namespace tonaldock
