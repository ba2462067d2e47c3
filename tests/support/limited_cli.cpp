/*
 * Has a shell set the address-space limit, where the build allows one, and then give way to the
 * tool under a kill timer.
 */
#include "tests/support/limited_cli.h"

namespace tonaldock::testing {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr const char* kTimeLimit = "60";

}  // namespace

CommandResult cliLimited(const std::vector<std::string>& args, const std::string& addressSpaceKB) {
  // After the script, sh takes the time limit as $0 and the rest as "$@", so arguments with spaces
  // arrive unsplit.
  std::vector<std::string> argv{"/bin/sh", "-c",
                                kAddressSanitizer
                                    ? "exec timeout -s KILL \"$0\" \"$@\""
                                    : "ulimit -v " + addressSpaceKB +
                                          " && exec timeout -s KILL \"$0\" \"$@\"",
                                kTimeLimit, cliPath().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

}  // namespace tonaldock::testing
