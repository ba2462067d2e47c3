#pragma once

#include <chrono>
#include <string>

namespace tonaldock {

// The local calendar date as "YYYY-MM-DD", the form file names and captions show.
std::string localDate(std::chrono::system_clock::time_point date);

}  // namespace tonaldock
