#include "cli/arguments.h"

#include <cerrno>
#include <charconv>
#include <cmath>

namespace tonaldock::cli {

Arguments::Arguments(std::span<const std::string> args, const std::vector<OptionSpec>& specs) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 3 || arg.rfind("--", 0) != 0) {
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg != "-") {
        throw UsageError("Unbekannte Option: " + arg);
      }
      positionals_.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> inlineValue;
    if (auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionSpec* spec = nullptr;
    for (const auto& s : specs) {
      if (s.name == name) spec = &s;
    }
    if (!spec) throw UsageError("Unbekannte Option: --" + name);
    if (spec->takesValue) {
      if (inlineValue) {
        options_[name].push_back(*inlineValue);
      } else if (i + 1 < args.size()) {
        options_[name].push_back(args[++i]);
      } else {
        throw UsageError("Die Option --" + name + " braucht einen Wert.");
      }
    } else {
      if (inlineValue) throw UsageError("Die Option --" + name + " nimmt keinen Wert.");
      options_[name].push_back({});
    }
  }
}

bool Arguments::has(const std::string& name) const { return options_.count(name) > 0; }

std::optional<std::string> Arguments::value(const std::string& name) const {
  auto it = options_.find(name);
  if (it == options_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Arguments::values(const std::string& name) const {
  auto it = options_.find(name);
  if (it == options_.end()) return {};
  return it->second;
}

std::optional<double> Arguments::doubleValue(const std::string& name) const {
  auto text = value(name);
  if (!text) return std::nullopt;
  double result = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), result);
  if (ec != std::errc{} || end != text->data() + text->size() || !std::isfinite(result)) {
    throw UsageError("Ungültiger Wert für --" + name + ": " + *text);
  }
  return result;
}

std::optional<long long> Arguments::integerValue(const std::string& name) const {
  auto text = value(name);
  if (!text) return std::nullopt;
  long long result = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), result);
  if (ec != std::errc{} || end != text->data() + text->size()) {
    throw UsageError("Ungültiger Wert für --" + name + ": " + *text);
  }
  return result;
}

}  // namespace tonaldock::cli
