#include <cerrno>
#include <clocale>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "TonalDockCore/system_error_text.h"
#include "TonalDockCore/thread_start.h"
#include "cli/command.h"

namespace tonaldock::cli {

namespace {
std::vector<Command>& registry() {
  static std::vector<Command> commands;
  return commands;
}

void printGeneralUsage(std::ostream& out) {
  out << "Aufruf: tonal-dock-cli BEFEHL [OPTIONEN]\n\nBefehle:\n";
  for (const auto& c : allCommands()) {
    out << "  " << c.name << std::string(c.name.size() < 12 ? 12 - c.name.size() : 1, ' ')
        << c.synopsis << '\n';
  }
  out << "\n„tonal-dock-cli BEFEHL --help“ zeigt die Optionen eines Befehls.\n";
}
}  // namespace

const std::vector<Command>& allCommands() { return registry(); }

CommandRegistration::CommandRegistration(Command command) { registry().push_back(command); }

}  // namespace tonaldock::cli

int main(int argc, char** argv) {
  using namespace tonaldock::cli;
  // Messages are German UTF-8; numbers in machine-readable output must not follow the locale.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printGeneralUsage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? kExitUsage : kExitOK;
  }
  for (const auto& c : allCommands()) {
    if (c.name == args[0]) {
      std::vector<std::string> rest(args.begin() + 1, args.end());
      for (const auto& a : rest) {
        if (a == "--help" || a == "-h") {
          std::cout << c.usage;
          return kExitOK;
        }
      }
      // The last stop for what the system refused where a command had no answer of its own
      // (the thread that watches for Ctrl-C, say): a German line and status 1, not an abort.
      try {
        return c.run(rest);
      } catch (const tonaldock::ThreadStartError& e) {
        std::cerr << e.message() << '\n';
      } catch (const std::system_error& e) {
        std::cerr << tonaldock::describeSystemError(e.code().value()) << '\n';
      } catch (const std::bad_alloc&) {
        std::cerr << tonaldock::describeSystemError(ENOMEM) << '\n';
      }
      return kExitFailure;
    }
  }
  std::cerr << "Unbekannter Befehl: " << args[0] << "\n\n";
  printGeneralUsage(std::cerr);
  return kExitUsage;
}
