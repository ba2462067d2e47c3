// tonal-dock-cli scan FOLDER [--no-recursive] [--all] [--json]: the clip list of a source
// folder as the application shows it.

#include <cmath>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/batch/media_scanner.h"
#include "cli/arguments.h"
#include "cli/batch_options.h"
#include "cli/command.h"

namespace tonaldock::cli {
namespace {

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli scan ORDNER [--no-recursive] [--all] [--json]\n"
    "\n"
    "Listet die Clips (.mov, .mp4, .m4v, .mts, .m2ts, .avi, .mxf und die Proxys der Kameras\n"
    ".lrv, .lrf) eines Quellordners so, wie tonal.dock sie zeigt: Auflösung, Ausrichtung,\n"
    "Bittiefe, Dauer und die Proxy-Regel, oder warum ein Clip nicht verwendbar ist (auch\n"
    "RAW-Dateien wie .braw, .r3d, .ari, .crm). Ohne --all nur Proxys, je Basisname der beste;\n"
    "der Proxy einer Kamera trägt den Namen seines Originals. Mit --all steht statt eines\n"
    "Kamera-Proxys sein Original in der Liste. Von tonal.dock geschriebene Dateien\n"
    "(Vorschauen und Proxys früherer Läufe) sind keine Clips: sie werden gezählt, nie\n"
    "gelistet.\n"
    "\n"
    "Optionen:\n"
    "  --no-recursive   Unterordner nicht durchsuchen\n"
    "  --all            alle Clips, nicht nur Proxys\n"
    "  --json           [{\"path\", \"name\", \"width\", \"height\", \"bitDepth\",\n"
    "                   \"duration\", \"proxyRule\", \"original\", \"unavailable\"}] auf der\n"
    "                   Standardausgabe\n"
    "\n"
    "Exit-Status: 0 in Ordnung, 1 der Ordner ist nicht lesbar, 2 Aufruffehler.\n";

// "12,5 s": German decimal comma, one decimal.
std::string seconds(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out = text;
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out + " s";
}

std::string shownPath(const std::filesystem::path& file, const std::filesystem::path& root) {
  std::filesystem::path relative = file.lexically_relative(root);
  if (relative.empty() || relative.native().starts_with("..")) return file.string();
  return relative.string();
}

int run(std::span<const std::string> args) {
  std::filesystem::path folder;
  ScannerSettings settings;
  bool json = false;
  try {
    Arguments parsed(args, {{"no-recursive", false}, {"all", false}, {"json", false}});
    if (parsed.positionals().empty()) throw UsageError("Kein Quellordner angegeben.");
    if (parsed.positionals().size() > 1) throw UsageError("Bitte genau einen Quellordner angeben.");
    folder = parsed.positionals().front();
    settings.recursive = !parsed.has("no-recursive");
    settings.proxiesOnly = !parsed.has("all");
    json = parsed.has("json");
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  }

  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "Der Ordner " << folder.string() << " kann nicht gelesen werden.\n";
    return kExitFailure;
  }
  // The reasons we give are German; FFmpeg's own English remarks would only repeat them.
  silenceMediaLog();
  const ScanResult scan = MediaScanner::scanCounted(folder, settings);
  const auto& files = scan.files;
  const auto root = std::filesystem::absolute(folder, ec);
  printLeftOutOwnOutputs(scan.ownOutputs);

  if (json) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& f : files) {
      out.push_back({{"path", f.url.string()},
                     {"name", f.basename()},
                     {"width", f.width},
                     {"height", f.height},
                     {"bitDepth", f.bitDepth ? nlohmann::json(*f.bitDepth) : nlohmann::json()},
                     {"duration", f.duration},
                     {"proxyRule", f.matchedRule ? nlohmann::json(rawValue(*f.matchedRule))
                                                 : nlohmann::json()},
                     {"original", f.original ? nlohmann::json(f.original->string())
                                             : nlohmann::json()},
                     {"unavailable", f.unavailable ? nlohmann::json(*f.unavailable)
                                                   : nlohmann::json()}});
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return kExitOK;
  }

  for (const auto& f : files) {
    std::cout << shownPath(f.url, root) << "  ";
    if (!f.isUsable()) {
      std::cout << "nicht verwendbar: " << *f.unavailable << '\n';
      continue;
    }
    std::cout << f.resolutionLabel() << " " << f.orientationLabel() << " · "
              << (f.bitDepth ? std::to_string(*f.bitDepth) + " Bit" : "Bittiefe unbekannt")
              << " · " << seconds(f.duration) << " · "
              << (f.matchedRule ? "Proxy (" + label(*f.matchedRule) + ")" : "kein Proxy");
    if (f.original) std::cout << " für " << shownPath(*f.original, root);
    std::cout << '\n';
  }
  if (files.empty()) std::cerr << "Keine Clips gefunden.\n";
  return kExitOK;
}

const CommandRegistration registration{
    Command{"scan", "Clips eines Quellordners auflisten", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
