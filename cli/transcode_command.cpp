// tonal-dock-cli transcode SRC OUT [options]: renders one clip through the render engine.

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/image/cube_lut.h"
#include "TonalDockCore/image/render_context.h"
#include "TonalDockCore/transcode/render_engine.h"
#include "cli/arguments.h"
#include "cli/batch_options.h"
#include "TonalDockCore/transcode/watermark_picture.h"
#include "cli/overlay_options.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/terminal_progress.h"

namespace tonaldock::cli {
namespace {

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli transcode QUELLE ZIEL [OPTIONEN]\n"
    "\n"
    "Rendert einen Clip: graduiert jedes Bild, skaliert, kodiert und schreibt ZIEL.\n"
    "Der Container folgt der Endung von ZIEL (.mp4 oder .mov). Eine vorhandene Datei wird\n"
    "erst ersetzt, wenn die neue vollständig ist. Ein Schnitt-Proxy (.mov mit --timecode)\n"
    "behält jede Tonspur der Quelle mit ihren Kanälen; ist QUELLE der Proxy einer Kamera,\n"
    "kommen Ton, Timecode, Bildrate und Bildzahl von ihrem Original.\n"
    "\n"
    "Optionen:\n"
    "  --lut DATEI               LUT (.cube), mit dem graduiert wird\n"
    "  --strength S              Stärke der LUT, 0 bis 1 (Vorgabe 1)\n"
    "  --levels auto|limited|full  Behandlung des Signalbereichs (Vorgabe auto)\n"
    "  --colour-after-lut rec709|source  Farbe nach der LUT: als Rec. 709 schreiben und\n"
    "                            kennzeichnen (Vorgabe) oder wie die Quelle (für Looks im\n"
    "                            Farbraum der Quelle)\n"
    "  --dither                  feines Rauschen gegen Banding\n"
    TONALDOCK_OVERLAY_OPTIONS_HELP
    "  --codec h264|hevc|prores-proxy|prores-lt|prores-hq|dnxhr-lb|dnxhr-sq|dnxhr-hqx\n"
    "                            Videocodec (Vorgabe h264); ProRes und DNxHR nur für\n"
    "                            Schnitt-Proxys (.mov mit --timecode), mit PCM-Ton\n"
    "  --bitrate N               Video-Bitrate in Bit/s (Vorgabe 10000000); nicht für\n"
    "                            ProRes und DNxHR, deren Profil die Bitrate festlegt\n"
    "  --audio-bitrate N         AAC-Bitrate in Bit/s, wenn der Ton neu kodiert wird\n"
    "                            (Vorgabe 192000)\n"
    "  --resolution original|hd1080|hd720  Ausgabegröße (Vorgabe original)\n"
    "  --max-frame-rate N        Kunden-Vorschau mit höchstens N Bildern/s: jedes n-te Bild\n"
    "                            der Quelle (unter 30: 50 → 25, 59,94 → 29,97; Vorgabe 0,\n"
    "                            wie die Quelle)\n"
    "  --timecode                Timecode der Quelle übernehmen (nur .mov)\n"
    "  --no-faststart            Index nicht an den Dateianfang stellen\n"
    "\n"
    "Exit-Status: 0 fertig, 1 Fehler, 2 Aufruffehler, 130 abgebrochen (Strg-C).\n";

std::string lowercaseExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

RenderJob parseJob(std::span<const std::string> args) {
  std::vector<OptionSpec> specs{{"lut", true},        {"strength", true},      {"levels", true},
                                {"colour-after-lut", true},
                                {"dither", false},    {"caption", true},       {"codec", true},
                                {"bitrate", true},    {"audio-bitrate", true}, {"resolution", true},
                                {"timecode", false},  {"no-faststart", false},
                                {"max-frame-rate", true}};
  for (auto& spec : overlayOptionSpecs()) specs.push_back(std::move(spec));
  Arguments parsed(args, specs);
  const auto& positionals = parsed.positionals();
  if (positionals.size() != 2) throw UsageError("Bitte genau eine Quelle und ein Ziel angeben.");
  RenderJob job;
  job.source = positionals[0];
  job.destination = positionals[1];
  // Naming the output is the choice: a file there is replaced once the new one is complete.
  job.replaceExisting = true;

  const std::string ext = lowercaseExtension(job.destination);
  if (ext == ".mp4") {
    job.outputSettings.container = OutputContainer::mp4;
  } else if (ext == ".mov") {
    job.outputSettings.container = OutputContainer::mov;
  } else {
    throw UsageError("Das Ziel muss auf .mp4 oder .mov enden.");
  }

  if (auto strength = parsed.doubleValue("strength")) {
    if (*strength < 0 || *strength > 1) throw UsageError("--strength muss zwischen 0 und 1 liegen.");
    job.filterSettings.lutStrength = static_cast<float>(*strength);
  }
  if (auto levels = parsed.value("levels")) {
    auto value = dataLevelsFromStoredValue(*levels);
    if (!value) throw UsageError("Ungültiger Wert für --levels: " + *levels);
    job.filterSettings.levels = *value;
  }
  if (auto colour = parsed.value("colour-after-lut")) {
    auto value = colourAfterLUTFromStoredValue(*colour);
    if (!value) throw UsageError("Ungültiger Wert für --colour-after-lut: " + *colour);
    job.filterSettings.colourAfterLUT = *value;
  }
  job.filterSettings.dither = parsed.has("dither");
  if (auto caption = parsed.value("caption")) job.filterSettings.burnInText = *caption;
  applyOverlayOptions(parsed, job.filterSettings);

  if (auto codec = parsed.value("codec")) {
    auto value = outputCodecFromStoredValue(*codec);
    if (!value) throw UsageError("Ungültiger Wert für --codec: " + *codec);
    job.outputSettings.codec = *value;
  }
  if (auto resolution = parsed.value("resolution")) {
    auto value = targetResolutionFromStoredValue(*resolution);
    if (!value) throw UsageError("Ungültiger Wert für --resolution: " + *resolution);
    job.outputSettings.resolution = *value;
  }
  const auto bitrate = bitrateOption(parsed, "bitrate");
  if (bitrate) job.outputSettings.bitrate = *bitrate;
  if (auto rate = bitrateOption(parsed, "audio-bitrate")) job.outputSettings.audioBitrate = *rate;
  job.outputSettings.preserveTimecode = parsed.has("timecode");
  job.outputSettings.optimizeForNetwork = !parsed.has("no-faststart");
  checkCodecChoice(job.outputSettings, bitrate.has_value());
  if (auto rate = maxFrameRateOption(parsed)) {
    if (*rate != 0 && purposeOf(job.outputSettings) == OutputPurpose::editingProxy) {
      throw UsageError("--max-frame-rate gilt nicht zusammen mit --timecode in einer .mov-Datei: "
                       "ein Schnitt-Proxy behält die Bildrate der Quelle.");
    }
    job.outputSettings.maxFrameRate = *rate;
  }
  if (auto lut = parsed.value("lut")) job.lut = CubeLUT(CubeLUT::load(*lut));
  return job;
}

int run(std::span<const std::string> args) {
  // From the start: the LUT may be read from a share that stops answering, and a second
  // Ctrl-C must end even that.
  InterruptWatcher interrupt;
  RenderJob job;
  try {
    job = parseJob(args);
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  } catch (const CubeLUTError& e) {
    std::cerr << e.message() << '\n';
    return kExitFailure;
  }
  // FFmpeg's own chatter would tear the progress bar apart and is English; its errors reach
  // us as RenderError and WatermarkError.
  silenceMediaLog();
  try {
    media::watermarkPictureFor(job.filterSettings);
  } catch (const WatermarkError& e) {
    std::cerr << e.message() << '\n';
    return kExitFailure;
  }

  ProgressBar bar(stderrIsTerminal());
  RenderEngine engine(image::RenderContext::makeUnmanaged());
  try {
    engine.render(job, [&bar](double fraction) { bar.show(fraction); }, interrupt.token());
  } catch (const RenderError& e) {
    bar.end();
    std::cerr << e.message() << '\n';
    return interrupt.interrupted() ? kExitInterrupted : kExitFailure;
  }
  bar.end();
  std::cout << job.destination.string() << '\n';
  return kExitOK;
}

const CommandRegistration registration{
    Command{"transcode", "einen Clip graduieren und kodieren", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
