// tonal-dock-cli check-proxy SOURCE PROXY: whether an editor would attach PROXY to SOURCE.

#include <iostream>
#include <string>

#include "TonalDockCore/transcode/media_log.h"
#include "TonalDockCore/transcode/relink_check.h"
#include "TonalDockCore/transcode/render_error.h"
#include "cli/arguments.h"
#include "cli/command.h"

namespace tonaldock::cli {
namespace {

constexpr std::string_view kUsage =
    "Aufruf: tonal-dock-cli check-proxy QUELLE PROXY\n"
    "\n"
    "Prüft, ob ein Schnittprogramm PROXY als Proxy von QUELLE verknüpft. Verglichen werden\n"
    "der Basisname, der Start-Timecode (auch Drop-Frame), die Bildrate, die Anzahl der\n"
    "Bilder, die Anzahl der Tonspuren und die Kanäle jeder Tonspur.\n"
    "\n"
    "Exit-Status: 0 verknüpfbar, 1 nicht verknüpfbar oder nicht lesbar, 2 Aufruffehler.\n";

int run(std::span<const std::string> args) {
  std::filesystem::path source, proxy;
  try {
    Arguments parsed(args, {});
    if (parsed.positionals().size() != 2) {
      throw UsageError("Bitte genau eine Quelle und einen Proxy angeben.");
    }
    source = parsed.positionals()[0];
    proxy = parsed.positionals()[1];
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n\n" << kUsage;
    return kExitUsage;
  }
  silenceMediaLog();
  std::vector<RelinkItem> items;
  try {
    items = checkRelink(source, proxy);
  } catch (const RelinkError& e) {
    std::cerr << e.message() << '\n';
    return kExitFailure;
  }
  for (const auto& item : items) {
    std::cout << (item.matches ? "✓ " : "✗ ") << item.what << ": ";
    if (item.matches) {
      std::cout << item.source << '\n';
    } else {
      std::cout << "Quelle " << item.source << ", Proxy " << item.proxy << '\n';
    }
  }
  const bool ok = relinks(items);
  std::cout << (ok ? "Der Proxy ist verknüpfbar.\n" : "Der Proxy ist nicht verknüpfbar.\n");
  return ok ? kExitOK : kExitFailure;
}

const CommandRegistration registration{Command{
    "check-proxy",
    "prüfen, ob ein Proxy zu seiner Quelle passt (Name, Timecode, Bilder, Tonspuren)", kUsage,
    run}};

}  // namespace
}  // namespace tonaldock::cli
