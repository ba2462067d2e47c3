#include <clocale>
#include <iostream>
#include <string>
#include <vector>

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
      return c.run(rest);
    }
  }
  std::cerr << "Unbekannter Befehl: " << args[0] << "\n\n";
  printGeneralUsage(std::cerr);
  return kExitUsage;
}
