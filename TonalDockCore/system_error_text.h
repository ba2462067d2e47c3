#pragma once

#include <string>

namespace tonaldock {

// The operating system's error number as one German sentence. The one table of such texts:
// FFmpeg's statuses, file reads and the window all answer through it, so no English system
// text ("Is a directory", "Input/output error", …) reaches a user.
std::string describeSystemError(int errnoValue);

}  // namespace tonaldock
