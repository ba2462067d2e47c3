#pragma once

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tonaldock::testing {

// The command-line tool run with `args`, killed after a minute (so that a hang fails the test
// instead of stalling the suite) and within `addressSpaceKB` of address space, where a failed
// allocation ends it. AddressSanitizer reserves terabytes of address space up front, so its
// builds run without that limit.
CommandResult cliLimited(const std::vector<std::string>& args, const std::string& addressSpaceKB);

}  // namespace tonaldock::testing
