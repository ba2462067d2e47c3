// tonal-dock-cli luts FOLDER… [--json]: the LUT picker's sections for the given LUT folders.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "TonalDockCore/batch/lut_library.h"
#include "cli/arguments.h"
#include "cli/command.h"

namespace tonaldock::cli {
namespace {

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli luts ORDNER… [--json]\n"
    "\n"
    "Listet die LUT-Dateien (.cube) der Ordner so, wie die LUT-Auswahl von tonal.dock sie\n"
    "zeigt: ein Abschnitt je Unterordner in Dateimanager-Reihenfolge, danach „Weitere“ für\n"
    "die LUTs direkt in einem der Ordner. Versteckte Dateien und Ordner werden übergangen.\n"
    "Hinter dem Namen steht die Art, die der Kopf der Datei nennt (65³, 1D 4096,\n"
    "1D 4096 + 33³); ohne lesbaren Kopf bleibt sie weg. Mehr wird nicht gelesen und die\n"
    "Dateien werden nicht geprüft (dafür: tonal-dock-cli lut).\n"
    "\n"
    "Optionen:\n"
    "  --json   [{\"title\", \"entries\": [{\"name\", \"path\", \"group\", \"kind\"}]}]\n"
    "           auf der Standardausgabe; \"kind\" ist null ohne lesbaren Kopf\n"
    "\n"
    "Exit-Status: 0 in Ordnung, 1 ein Ordner war nicht lesbar, 2 Aufruffehler.\n";

int run(std::span<const std::string> args) {
  std::vector<std::filesystem::path> folders;
  bool json = false;
  try {
    Arguments parsed(args, {{"json", false}});
    json = parsed.has("json");
    for (const auto& p : parsed.positionals()) folders.emplace_back(p);
    if (folders.empty()) throw UsageError("Kein LUT-Ordner angegeben.");
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  }

  // The library passes over folders it cannot read, as the application must; on the command
  // line a mistyped folder deserves a word.
  bool allReadable = true;
  for (const auto& folder : folders) {
    std::error_code ec;
    std::filesystem::directory_iterator probe(folder, ec);
    if (ec) {
      std::cerr << "Der Ordner " << folder.string() << " kann nicht gelesen werden.\n";
      allReadable = false;
    }
  }

  const auto sections = LUTLibrary::sections(LUTLibrary::index(folders), {}, {}, 0);
  if (json) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& section : sections) {
      nlohmann::json entries = nlohmann::json::array();
      for (const auto& e : section.entries) {
        entries.push_back({{"name", e.name()},
                           {"path", e.url.string()},
                           {"group", e.group},
                           {"kind", e.kind.empty() ? nlohmann::json() : nlohmann::json(e.kind)}});
      }
      out.push_back({{"title", section.title}, {"entries", std::move(entries)}});
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    for (const auto& section : sections) {
      std::cout << section.title << '\n';
      for (const auto& e : section.entries) {
        // As the picker shows it: "Name  ·  65³".
        std::cout << "  " << e.name() << (e.kind.empty() ? "" : "  ·  " + e.kind) << "  ("
                  << e.url.string() << ")\n";
      }
    }
    if (sections.empty()) std::cerr << "Keine LUT-Dateien gefunden.\n";
  }
  std::cout.flush();
  return allReadable ? kExitOK : kExitFailure;
}

const CommandRegistration registration{
    Command{"luts", "LUT-Ordner auflisten wie die LUT-Auswahl", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
