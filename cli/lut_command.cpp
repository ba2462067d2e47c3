// tonal-dock-cli lut FILE… [--json]: checks ".cube" files the way the application reads them.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "TonalDockCore/image/cube_lut.h"
#include "cli/arguments.h"
#include "cli/command.h"

namespace tonaldock::cli {
namespace {

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli lut DATEI… [--json]\n"
    "\n"
    "Prüft LUT-Dateien (.cube) so, wie tonal.dock sie liest. Je Datei eine Zeile:\n"
    "  DATEI: Art — Name         die Datei ist eine brauchbare LUT; Art ist N³ (3D-LUT der\n"
    "                            Kantenlänge N), 1D M (1D-LUT mit M Stützstellen) oder\n"
    "                            1D M + N³ (1D-Shaper vor einer 3D-LUT)\n"
    "  DATEI: Fehlermeldung      die Datei wird abgelehnt (auf der Fehlerausgabe)\n"
    "\n"
    "Optionen:\n"
    "  --json   je Datei ein JSON-Objekt pro Zeile auf der Standardausgabe:\n"
    "           {\"file\", \"ok\": true, \"kind\", \"size\", \"curveSize\", \"domain\",\n"
    "           \"curveDomain\", \"title\", \"displayName\"} oder\n"
    "           {\"file\", \"ok\": false, \"error\"}\n"
    "\n"
    "Exit-Status: 0 alle Dateien brauchbar, 1 mindestens eine abgelehnt, 2 Aufruffehler.\n";

std::string dump(const nlohmann::json& j) {
  // A file name need not be UTF-8; it must not stop the report.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// {"min": [r, g, b], "max": [r, g, b]}
nlohmann::json domainJSON(const LUTDomain& d) {
  return {{"min", d.min}, {"max", d.max}};
}

int run(std::span<const std::string> args) {
  std::vector<std::string> files;
  bool json = false;
  try {
    Arguments parsed(args, {{"json", false}});
    json = parsed.has("json");
    files = parsed.positionals();
    if (files.empty()) throw UsageError("Keine LUT-Datei angegeben.");
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  }

  bool allOK = true;
  for (const auto& file : files) {
    try {
      CubeLUT lut = CubeLUT::load(file);
      if (json) {
        nlohmann::json j = {{"file", file},
                            {"ok", true},
                            {"kind", lut.kind()},
                            {"size", lut.size},
                            {"curveSize", lut.curveSize},
                            {"domain", nullptr},
                            {"curveDomain", nullptr},
                            {"title", nullptr},
                            {"displayName", lut.displayName()}};
        if (lut.title) j["title"] = *lut.title;
        if (lut.size > 0) j["domain"] = domainJSON(lut.domain);
        if (lut.curveSize > 0) j["curveDomain"] = domainJSON(lut.curveDomain);
        std::cout << dump(j) << '\n';
      } else {
        std::cout << file << ": " << lut.kind() << " — " << lut.displayName() << '\n';
      }
    } catch (const CubeLUTError& e) {
      allOK = false;
      if (json) {
        std::cout << dump({{"file", file}, {"ok", false}, {"error", e.message()}}) << '\n';
      } else {
        std::cout.flush();
        std::cerr << file << ": " << e.message() << '\n';
      }
    }
  }
  std::cout.flush();
  return allOK ? kExitOK : kExitFailure;
}

const CommandRegistration registration{
    Command{"lut", "LUT-Dateien (.cube) prüfen", kUsage, run}};

}  // namespace
}  // namespace tonaldock::cli
