#include "TonalDockCore/localization.h"

#include <libintl.h>

#include <mutex>

namespace tonaldock {
namespace {
constexpr const char* kDomain = "tonaldock-core";
}

std::string localized(const char* german) {
  static std::once_flag bound;
  std::call_once(bound, [] {
    bindtextdomain(kDomain, TONALDOCK_LOCALEDIR);
    bind_textdomain_codeset(kDomain, "UTF-8");
  });
  return dgettext(kDomain, german);
}

}  // namespace tonaldock
