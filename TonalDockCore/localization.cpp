#include "TonalDockCore/localization.h"

#include <libintl.h>

#include <mutex>

namespace tonaldock {
namespace {
constexpr const char* kDomain = "tonaldock-core";

void bindDomain() {
  static std::once_flag bound;
  std::call_once(bound, [] {
    bindtextdomain(kDomain, TONALDOCK_LOCALEDIR);
    bind_textdomain_codeset(kDomain, "UTF-8");
  });
}

}  // namespace

std::string localized(const char* german) {
  bindDomain();
  return dgettext(kDomain, german);
}

std::string localizedPlural(const char* singular, const char* plural, unsigned long count) {
  bindDomain();
  return dngettext(kDomain, singular, plural, count);
}

std::string fillIn(std::string_view templ, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(templ.size() + 32);
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] >= '1' && templ[i + 1] <= '9') {
      const auto index = static_cast<size_t>(templ[i + 1] - '1');
      if (index < values.size()) {
        out.append(*(values.begin() + index));
        ++i;
        continue;
      }
    }
    out.push_back(templ[i]);
  }
  return out;
}

}  // namespace tonaldock
