// tonal-dock-cli preview CLIP --time SECONDS [--lut F] [--strength S]
// [--levels auto|limited|full] [--dither] [--caption TEXT] --before A.png --after B.png:
// one frame of a clip before and after grading, as the application's comparison shows it.

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/preview_renderer.h"
#include "cli/arguments.h"
#include "TonalDockCore/transcode/watermark_error.h"
#include "cli/overlay_options.h"
#include "cli/command.h"
#include "cli/image_files.h"
#include "cli/interrupt.h"

namespace tonaldock::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli preview CLIP --time SEKUNDEN --before A.png --after B.png\n"
    "                               [--lut DATEI] [--strength S] [--levels auto|limited|full]\n"
    "                               [--dither] [--caption TEXT]\n"
    "\n"
    "Schreibt einen Frame des Clips vor und nach der Farbkorrektur als Bilder, so wie ihn der\n"
    "Vorher-nachher-Vergleich zeigt: aufrecht gedreht und auf höchstens 1920 Pixel je Seite\n"
    "verkleinert. Geliefert wird der Frame, der dem Zeitpunkt am nächsten liegt (höchstens\n"
    "eine Viertelsekunde entfernt). Das Format der Bilder folgt ihrer Endung (.png, .tif,\n"
    ".tiff, .jpg, .jpeg).\n"
    "\n"
    "Optionen:\n"
    "  --time SEKUNDEN   Zeitpunkt im Clip (Werte bis 0 bedeuten den Anfang)\n"
    "  --before DATEI    Bild des unveränderten Frames\n"
    "  --after DATEI     Bild des bearbeiteten Frames\n"
    "  --lut DATEI       LUT (.cube), die angewendet wird\n"
    "  --strength S      Stärke der LUT von 0 bis 1 (Vorgabe 1)\n"
    "  --levels L        auto, limited (Video-Pegel auf vollen Umfang dehnen) oder full\n"
    "  --dither          feines Rauschen gegen Banding hinzufügen\n"
    TONALDOCK_OVERLAY_OPTIONS_HELP
    "\n"
    "Exit-Status: 0 beide Bilder geschrieben, 1 Fehler (keine Bilder), 2 Aufruffehler,\n"
    "130 abgebrochen.\n";

struct PreviewFailure {
  std::string message;
};
struct Interrupted {};

struct Options {
  fs::path clip, before, after;
  double seconds = 0;
  std::optional<fs::path> lut;
  FilterSettings settings;
};

std::string name(const fs::path& path) { return path.filename().string(); }

// Two decimals with a point, as in the renderer's own messages.
std::string secondsText(double seconds) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 2);
  return std::string(text, end.ptr);
}

fs::path pictureOption(const Arguments& parsed, const std::string& option) {
  const auto value = parsed.value(option);
  if (!value || value->empty()) throw UsageError("Bilddatei mit --" + option + " angeben.");
  const fs::path path = *value;
  if (!pictureFormatFor(path)) {
    throw UsageError("Das Bildformat von " + name(path) +
                     " wird nicht unterstützt (erlaubt: PNG, TIFF, JPEG).");
  }
  return path;
}

Options parse(std::span<const std::string> args) {
  std::vector<OptionSpec> specs{{"time", true},     {"before", true}, {"after", true},
                                {"lut", true},      {"strength", true}, {"levels", true},
                                {"dither", false},  {"caption", true}};
  for (auto& spec : overlayOptionSpecs()) specs.push_back(std::move(spec));
  Arguments parsed(args, specs);
  if (parsed.positionals().size() != 1) {
    throw UsageError(parsed.positionals().empty() ? "Einen Clip angeben."
                                                  : "Nur einen Clip angeben.");
  }
  Options options;
  options.clip = parsed.positionals()[0];
  const auto seconds = parsed.doubleValue("time");
  if (!seconds) throw UsageError("Zeitpunkt mit --time angeben.");
  if (!std::isfinite(*seconds)) {
    throw UsageError("Ungültiger Wert für --time: " + *parsed.value("time"));
  }
  options.seconds = *seconds;
  options.before = pictureOption(parsed, "before");
  options.after = pictureOption(parsed, "after");
  if (fs::absolute(options.before).lexically_normal() ==
      fs::absolute(options.after).lexically_normal()) {
    throw UsageError("--before und --after müssen verschiedene Dateien sein.");
  }
  if (auto lut = parsed.value("lut")) options.lut = *lut;
  if (auto strength = parsed.doubleValue("strength")) {
    if (!(*strength >= 0.0 && *strength <= 1.0)) {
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
  applyOverlayOptions(parsed, options.settings);
  return options;
}

void checkFolderOf(const fs::path& picture) {
  std::error_code error;
  const fs::path folder = picture.has_parent_path() ? picture.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, error)) {
    throw PreviewFailure{"Der Ordner für " + name(picture) + " existiert nicht."};
  }
  if (fs::is_directory(picture, error)) throw PreviewFailure{name(picture) + " ist ein Ordner."};
}

int preview(const Options& options, StopHook& stopHook, const InterruptWatcher& interrupt) {
  checkFolderOf(options.before);
  checkFolderOf(options.after);
  std::optional<CubeLUT> lut;
  if (options.lut) lut = CubeLUT::load(*options.lut);

  PreviewRenderer renderer(image::RenderContext::makeUnmanaged());
  FramePreview frame;
  try {
    // Ctrl-C stops the extraction where it stands.
    StopHook::Scope stoppable(stopHook, [&renderer] { renderer.forgetAll(); });
    frame = renderer.preview(options.clip, options.seconds, lut, options.settings);
  } catch (const PreviewError&) {
    if (interrupt.interrupted()) throw Interrupted{};
    throw;
  }
  if (interrupt.interrupted()) throw Interrupted{};

  // Both pictures are complete before either takes its place.
  PendingPicture before(frame.original, *pictureFormatFor(options.before), options.before);
  PendingPicture after(frame.graded, *pictureFormatFor(options.after), options.after);
  if (interrupt.interrupted()) throw Interrupted{};
  before.commit();
  try {
    after.commit();
  } catch (...) {
    std::error_code ignored;
    fs::remove(options.before, ignored);
    throw;
  }
  std::cout << "Frame bei " << secondsText(frame.time) << " s ("
            << static_cast<int>(frame.size.width) << "×" << static_cast<int>(frame.size.height)
            << ") geschrieben: " << name(options.before) << ", " << name(options.after) << '\n';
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
  StopHook stopHook;
  InterruptWatcher interrupt([&stopHook] { stopHook.stop(); });
  try {
    return preview(options, stopHook, interrupt);
  } catch (const PreviewFailure& e) {
    std::cerr << e.message << '\n';
  } catch (const PreviewError& e) {
    std::cerr << e.message() << '\n';
  } catch (const WatermarkError& e) {
    std::cerr << e.message() << '\n';
  } catch (const CubeLUTError& e) {
    std::cerr << e.message() << '\n';
  } catch (const PictureWriteFailure& e) {
    std::cerr << e.message << '\n';
  } catch (const Interrupted&) {
    std::cerr << "Abgebrochen.\n";
    return kExitInterrupted;
  } catch (const std::bad_alloc&) {
    std::cerr << "Nicht genug Arbeitsspeicher für " << name(options.clip) << ".\n";
  }
  return kExitFailure;
}

const CommandRegistration registration{Command{
    "preview", "einen Frame eines Clips vor und nach der Farbkorrektur als Bilder schreiben",
    kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
