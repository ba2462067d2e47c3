#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonaldock::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

struct Command {
  std::string_view name;
  std::string_view synopsis;  // one line, German, shown in the general help
  std::string_view usage;     // full usage text, German
  int (*run)(std::span<const std::string> args);
};

const std::vector<Command>& allCommands();

// A command file defines one static CommandRegistration; the program needs no central list.
struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

}  // namespace tonaldock::cli
