#pragma once

#include "TonalDockCore/batch/path_map.h"
#include "cli/arguments.h"

namespace tonaldock::cli {

// Every "--path-map FROM=TO" given. Throws UsageError.
PathMap pathMapOption(const Arguments& parsed);

}  // namespace tonaldock::cli
