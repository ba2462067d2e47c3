#pragma once

namespace tonaldock {

// Keeps FFmpeg's own chatter off standard error: the application and the command line report
// every failure themselves, in German, and a live progress line must not be torn apart.
void silenceMediaLog();

}  // namespace tonaldock
