#include "TonalDockCore/batch/preset_coder.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "TonalDockCore/json_nesting.h"

namespace tonaldock::PresetCoder {
namespace {

// nlohmann-json's own writer cannot be told to escape "/" or to print a single-precision
// value in its shortest form (it widens to double: 0.699999988079071), so the document is
// walked here and everything else is left to its writer.
class Writer {
 public:
  // False when a number has no JSON form.
  bool write(const nlohmann::json& value) {
    switch (value.type()) {
      case nlohmann::json::value_t::object: {
        // The object's map is ordered by key bytes: the keys come out sorted.
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.items()) {
          if (!first) out_.push_back(',');
          first = false;
          writeString(key);
          out_.push_back(':');
          if (!write(member)) return false;
        }
        out_.push_back('}');
        return true;
      }
      case nlohmann::json::value_t::array: {
        out_.push_back('[');
        bool first = true;
        for (const auto& element : value) {
          if (!first) out_.push_back(',');
          first = false;
          if (!write(element)) return false;
        }
        out_.push_back(']');
        return true;
      }
      case nlohmann::json::value_t::string:
        writeString(value.get_ref<const std::string&>());
        return true;
      case nlohmann::json::value_t::number_float:
        return writeNumber(value.get<double>());
      case nlohmann::json::value_t::discarded:
        return false;
      default:  // null, Booleans and integers are written as nlohmann writes them
        out_ += value.dump();
        return true;
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void writeString(const std::string& text) {
    // Invalid UTF-8 (possible in Linux paths) becomes U+FFFD rather than failing the list.
    const std::string quoted =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // No escape sequence contains "/", so every "/" here is a character of the text.
    for (const char c : quoted) {
      if (c == '/') out_.push_back('\\');
      out_.push_back(c);
    }
  }

  bool writeNumber(double number) {
    if (!std::isfinite(number)) return false;
    char buffer[64];
    std::to_chars_result result;
    // Values that are exactly a float were floats: print the shortest text that reads back
    // as that float (0.7), not as the widened double.
    const auto narrow = static_cast<float>(number);
    if (std::isfinite(narrow) && static_cast<double>(narrow) == number) {
      result = std::to_chars(buffer, buffer + sizeof buffer, narrow);
    } else {
      result = std::to_chars(buffer, buffer + sizeof buffer, number);
    }
    if (result.ec != std::errc()) return false;
    out_.append(buffer, result.ptr);
    return true;
  }

  std::string out_;
};

}  // namespace

std::string encode(const std::vector<Preset>& presets) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& preset : presets) array.push_back(encodePreset(preset));
  Writer writer;
  if (!writer.write(array)) return {};
  return writer.take();
}

std::vector<Preset> decode(std::string_view text) {
  if (text.empty() || !jsonNestingWithin(text)) return {};
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return {};  // also malformed text, which parses as "discarded"
  std::vector<Preset> presets;
  presets.reserve(json.size());
  try {
    for (const auto& element : json) presets.push_back(decodePreset(element));
  } catch (const std::invalid_argument&) {
    return {};
  }
  return presets;
}

}  // namespace tonaldock::PresetCoder
