#pragma once

#include <string>

namespace tonaldock {

// The operating system's error number as one German sentence. The one table of such texts:
// FFmpeg's statuses, file reads and the window all answer through it, so no English system
// text ("Is a directory", "Input/output error", …) reaches a user.
std::string describeSystemError(int errnoValue);

// Why the system started no further thread, as German sentences: the number the thread library
// answered with means something else there than for a file ("Die Quelle ist gerade nicht
// bereit" would be wrong).
std::string describeThreadStartError(int errnoValue);

}  // namespace tonaldock
