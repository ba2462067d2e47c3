#pragma once

#include <chrono>
#include <string>

namespace tonaldock {

// The local calendar date as "YYYY-MM-DD", the form file names and captions show.
std::string localDate(std::chrono::system_clock::time_point date);

// The local time in a strftime(3) layout of at most 63 characters, e.g. "%d.%m.%Y, %H:%M".
std::string localTimeText(std::chrono::system_clock::time_point time, const char* layout);

}  // namespace tonaldock
