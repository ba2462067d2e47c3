// tonal-dock-cli grade IN OUT [--lut F] [--strength S] [--levels auto|limited|full] [--dither]
// [--caption TEXT]: grades one still picture with the filter chain.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/filter_chain.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/ffmpeg_handles.h"
#include "TonalDockCore/transcode/local_file.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/image_files.h"
#include "cli/interrupt.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli grade EINGABE AUSGABE [--lut DATEI] [--strength S]\n"
    "                             [--levels auto|limited|full] [--dither] [--caption TEXT]\n"
    "\n"
    "Wendet die Farbkorrektur von tonal.dock auf ein Standbild (PNG, TIFF oder JPEG) an und\n"
    "schreibt das Ergebnis mit 8 Bit je Kanal. Das Format der Ausgabe folgt ihrer Endung\n"
    "(.png, .tif, .tiff, .jpg, .jpeg).\n"
    "\n"
    "Optionen:\n"
    "  --lut DATEI       LUT (.cube), die angewendet wird\n"
    "  --strength S      Stärke der LUT von 0 bis 1 (Vorgabe 1)\n"
    "  --levels L        auto, limited (Video-Pegel auf vollen Umfang dehnen) oder full\n"
    "  --dither          feines Rauschen gegen Banding hinzufügen\n"
    "  --caption TEXT    Text unten links einblenden\n"
    "\n"
    "Exit-Status: 0 Bild geschrieben, 1 Fehler (keine Ausgabedatei), 2 Aufruffehler,\n"
    "130 abgebrochen.\n";

// A failure the user should read; the message is German and complete.
struct GradeFailure {
  std::string message;
};

// Set by the interrupt watcher's thread, read between the steps.
std::atomic<bool> interrupted{false};

struct Interrupted {};
void checkInterrupt() {
  if (interrupted) throw Interrupted{};
}

using FormatInput = media::InputFormatPtr;
using CodecContext = media::CodecContextPtr;
using Frame = media::FramePtr;
using Packet = media::PacketPtr;
using Scaler = media::SwsPtr;

std::string name(const fs::path& path) { return path.filename().string(); }

// The first picture of a file, decoded.
Frame decodePicture(const fs::path& path) {
  const GradeFailure unreadable{"Das Bild " + name(path) + " konnte nicht gelesen werden."};
  AVFormatContext* raw = nullptr;
  if (media::openLocalInput(&raw, path) < 0) throw unreadable;
  FormatInput input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) throw unreadable;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) throw unreadable;
  const AVCodecParameters* parameters = input->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) throw unreadable;
  CodecContext decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    throw unreadable;
  }
  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  if (!packet || !frame) throw unreadable;
  bool flushing = false;
  for (;;) {
    const int received = avcodec_receive_frame(decoder.get(), frame.get());
    if (received == 0) break;
    if (received != AVERROR(EAGAIN) || flushing) throw unreadable;
    const int read = av_read_frame(input.get(), packet.get());
    if (read < 0) {
      flushing = true;
      avcodec_send_packet(decoder.get(), nullptr);
      continue;
    }
    if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) < 0) {
      av_packet_unref(packet.get());
      throw unreadable;
    }
    av_packet_unref(packet.get());
  }
  if (frame->width <= 0 || frame->height <= 0 || frame->width > 32768 || frame->height > 32768) {
    throw unreadable;
  }
  return frame;
}

// Converts the decoded picture to RGBA; pictures with more than 8 bits keep them in float.
image::Image toImage(const AVFrame& frame, const fs::path& path) {
  const GradeFailure unreadable{"Das Bild " + name(path) + " konnte nicht gelesen werden."};
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (!descriptor) throw unreadable;
  const bool deep = descriptor->comp[0].depth > 8;
  const int w = frame.width, h = frame.height;
  const AVPixelFormat target = deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA;
  Scaler scaler(sws_getContext(w, h, format, w, h, target, SWS_POINT | SWS_ACCURATE_RND |
                                                               SWS_FULL_CHR_H_INT,
                               nullptr, nullptr, nullptr));
  if (!scaler) throw unreadable;
  if (deep) {
    std::vector<std::uint16_t> rgba(static_cast<size_t>(w) * h * 4);
    std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(rgba.data()), nullptr, nullptr,
                            nullptr};
    int dstStride[4] = {w * 8, 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, h, dst, dstStride) != h) {
      throw unreadable;
    }
    auto pixels = std::make_shared<image::FloatRGBAImage>();
    pixels->width = w;
    pixels->height = h;
    pixels->pixels.resize(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) pixels->pixels[i] = rgba[i] / 65535.0f;
    return image::Image::fromFloatRGBA(pixels);
  }
  auto bitmap = std::make_shared<image::RGBA8Bitmap>();
  bitmap->width = w;
  bitmap->height = h;
  bitmap->pixels.resize(static_cast<size_t>(w) * h * 4);
  std::uint8_t* dst[4] = {bitmap->pixels.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {w * 4, 0, 0, 0};
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, h, dst, dstStride) != h) {
    throw unreadable;
  }
  return image::Image::fromBitmap(bitmap);
}

struct Options {
  fs::path input, output;
  std::optional<fs::path> lut;
  FilterSettings settings;
};

Options parse(std::span<const std::string> args) {
  Arguments parsed(args, {{"lut", true},
                          {"strength", true},
                          {"levels", true},
                          {"dither", false},
                          {"caption", true}});
  if (parsed.positionals().size() != 2) {
    throw UsageError(parsed.positionals().size() < 2 ? "Eingabe- und Ausgabedatei angeben."
                                                     : "Zu viele Dateien angegeben.");
  }
  Options options;
  options.input = parsed.positionals()[0];
  options.output = parsed.positionals()[1];
  if (auto lut = parsed.value("lut")) options.lut = *lut;
  if (auto strength = parsed.doubleValue("strength")) {
    if (*strength < 0.0 || *strength > 1.0) {
      throw UsageError("Die Stärke muss zwischen 0 und 1 liegen: " + *parsed.value("strength"));
    }
    options.settings.lutStrength = static_cast<float>(*strength);
  }
  if (auto levels = parsed.value("levels")) {
    auto value = dataLevelsFromStoredValue(*levels);
    if (!value) throw UsageError("Ungültiger Wert für --levels: " + *levels);
    options.settings.levels = *value;
  }
  options.settings.dither = parsed.has("dither");
  if (auto caption = parsed.value("caption")) options.settings.burnInText = *caption;
  return options;
}

int grade(const Options& options) {
  const auto output = pictureFormatFor(options.output);
  if (!output) {
    throw GradeFailure{"Das Ausgabeformat von " + name(options.output) +
                       " wird nicht unterstützt (erlaubt: PNG, TIFF, JPEG)."};
  }
  std::error_code error;
  if (!fs::is_regular_file(options.input, error)) {
    throw GradeFailure{"Die Datei " + name(options.input) + " wurde nicht gefunden."};
  }
  const fs::path folder =
      options.output.has_parent_path() ? options.output.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, error)) {
    throw GradeFailure{"Der Ordner für " + name(options.output) + " existiert nicht."};
  }
  if (fs::is_directory(options.output, error)) {
    throw GradeFailure{name(options.output) + " ist ein Ordner."};
  }

  std::optional<CubeLUT> lut;
  if (options.lut) lut = CubeLUT::load(*options.lut);
  checkInterrupt();

  Frame frame = decodePicture(options.input);
  image::Image picture = toImage(*frame, options.input);
  frame.reset();
  if (picture.isEmpty()) {
    throw GradeFailure{"Das Bild " + name(options.input) + " konnte nicht gelesen werden."};
  }
  checkInterrupt();

  FilterChain chain(lut, options.settings);
  auto bitmap =
      image::RenderContext::makeUnmanaged()->renderRGBA8(chain.apply(picture), picture.extent());
  if (!bitmap) {
    throw GradeFailure{"Das Bild " + name(options.input) + " konnte nicht berechnet werden."};
  }
  checkInterrupt();

  PendingPicture written(*bitmap, *output, options.output);
  checkInterrupt();
  written.commit();
  return kExitOK;
}

int run(std::span<const std::string> args) {
  Options options;
  try {
    options = parse(args);
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  }
  silenceMediaLog();
  InterruptWatcher interrupt([] { interrupted = true; });
  try {
    return grade(options);
  } catch (const GradeFailure& e) {
    std::cerr << e.message << '\n';
  } catch (const PictureWriteFailure& e) {
    std::cerr << e.message << '\n';
  } catch (const CubeLUTError& e) {
    std::cerr << e.message() << '\n';
  } catch (const Interrupted&) {
    std::cerr << "Abgebrochen.\n";
    return kExitInterrupted;
  } catch (const fs::filesystem_error&) {
    std::cerr << "Das Bild " << name(options.output) << " konnte nicht geschrieben werden.\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "Nicht genug Arbeitsspeicher für " << name(options.input) << ".\n";
  }
  return kExitFailure;
}

const CommandRegistration registration{
    Command{"grade", "ein Standbild mit LUT, Pegeln, Dither und Text bearbeiten", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
