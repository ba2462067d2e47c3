#include "TonalDockCore/transcode/intra_codec_facts.h"

#include <array>
#include <cmath>

#include "TonalDockCore/localization.h"
#include "TonalDockCore/transcode/render_size.h"

namespace tonaldock {
namespace {

// FFmpeg's DNxHR encoder refuses smaller pictures.
constexpr int kDnxhrMinWidth = 256;
constexpr int kDnxhrMinHeight = 120;

long long macroblocks(int width, int height) {
  return static_cast<long long>((width + 15) / 16) * ((height + 15) / 16);
}

// ProRes: the bits per 16×16 macroblock the encoder aims at, by picture size (up to
// 720×576, 960×720, 1440×1080, larger), as FFmpeg's prores_ks sets them per profile.
double proresBitsPerMacroblock(OutputCodec codec, long long blocks) {
  static constexpr std::array<long long, 3> kLimits{1620, 2700, 6075};
  std::size_t band = 0;
  while (band < kLimits.size() && blocks > kLimits[band]) ++band;
  static constexpr std::array<int, 4> kProxy{300, 242, 220, 194}, kLT{720, 560, 490, 440},
      kHQ{1566, 1216, 1070, 950};
  switch (codec) {
    case OutputCodec::proresProxy: return kProxy[band];
    case OutputCodec::proresLT: return kLT[band];
    default: return kHQ[band];
  }
}

// DNxHR: bytes per macroblock of the fixed frame size, as measured from FFmpeg's encoder
// (1080p frames of 188 416, 606 208 and 917 504 bytes), rounded to whole 4 KiB pages.
double dnxhrBytesPerMacroblock(OutputCodec codec) {
  switch (codec) {
    case OutputCodec::dnxhrLB: return 23.1;
    case OutputCodec::dnxhrSQ: return 74.3;
    default: return 112.4;
  }
}

bool isDnxhr(OutputCodec codec) {
  return codec == OutputCodec::dnxhrLB || codec == OutputCodec::dnxhrSQ ||
         codec == OutputCodec::dnxhrHQX;
}

}  // namespace

std::optional<std::string> frameSizeProblem(OutputCodec codec, int width, int height,
                                            const std::string& clipName) {
  if (!isDnxhr(codec) || (width >= kDnxhrMinWidth && height >= kDnxhrMinHeight)) {
    return std::nullopt;
  }
  return fillIn(localized("%1 ergäbe ein Bild von %2×%3 Pixeln; DNxHR braucht mindestens "
                          "256×120. Bitte ProRes oder H.264 wählen."),
                {clipName, std::to_string(width), std::to_string(height)});
}

std::optional<long long> expectedBytesPerMinute(OutputCodec codec, int width, int height,
                                                double framesPerSecond) {
  if (!isIntraFrame(codec) || width <= 0 || height <= 0 || !(framesPerSecond > 0)) {
    return std::nullopt;
  }
  const long long blocks = macroblocks(width, height);
  double frameBytes = 0;
  if (isDnxhr(codec)) {
    const double pages = static_cast<double>(blocks) * dnxhrBytesPerMacroblock(codec) / 4096;
    frameBytes = std::round(pages) * 4096;
  } else {
    frameBytes = static_cast<double>(blocks) * proresBitsPerMacroblock(codec, blocks) / 8;
  }
  return std::llround(frameBytes * framesPerSecond * 60);
}

ExpectedBitRates expectedBitRates(const OutputSettings& settings, int width, int height) {
  if (!isIntraFrame(settings.codec)) return {settings.bitrate, settings.audioBitrate};
  constexpr double kFramesPerSecond = 25;
  constexpr long long kPcmStereo24 = 48'000LL * 24 * 2;
  const Size frame = RenderSize::target(
      Size{static_cast<double>(width), static_cast<double>(height)}, settings.resolution);
  const auto perMinute =
      expectedBytesPerMinute(settings.codec, static_cast<int>(frame.width),
                             static_cast<int>(frame.height), kFramesPerSecond);
  return {perMinute ? *perMinute * 8 / 60 : 0, kPcmStereo24};
}

}  // namespace tonaldock
