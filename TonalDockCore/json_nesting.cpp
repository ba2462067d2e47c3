#include "TonalDockCore/json_nesting.h"

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace tonaldock {

namespace {

// Builds nothing: counts the nesting and stops the parse at the first level too deep.
class NestingCounter : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit NestingCounter(int limit) : limit_(limit) {}
  bool tooDeep() const { return tooDeep_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool enter() {
    if (++depth_ > limit_) tooDeep_ = true;
    return !tooDeep_;
  }
  bool leave() {
    --depth_;
    return true;
  }

  int limit_;
  int depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

bool jsonNestingWithin(std::string_view text, int limit) {
  NestingCounter counter(limit);
  nlohmann::json::sax_parse(text, &counter);
  return !counter.tooDeep();
}

}  // namespace tonaldock
