#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonaldock::cli {

// Thrown for anything the user typed wrong; the message is German and the command prints it
// together with its usage and exits with kExitUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string name;  // without the leading "--"
  bool takesValue = false;
};

class Arguments {
 public:
  // Accepts "--name value" and "--name=value"; "--" ends option parsing.
  Arguments(std::span<const std::string> args, const std::vector<OptionSpec>& specs);

  bool has(const std::string& name) const;
  std::optional<std::string> value(const std::string& name) const;  // last one given wins
  std::vector<std::string> values(const std::string& name) const;    // every one, in order
  const std::vector<std::string>& positionals() const { return positionals_; }

  // Parsed values; a malformed number is a UsageError naming the option.
  std::optional<double> doubleValue(const std::string& name) const;
  std::optional<long long> integerValue(const std::string& name) const;

 private:
  std::map<std::string, std::vector<std::string>> options_;
  std::vector<std::string> positionals_;
};

}  // namespace tonaldock::cli
