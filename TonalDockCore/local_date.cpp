#include "TonalDockCore/local_date.h"

#include <ctime>

namespace tonaldock {

std::string localTimeText(std::chrono::system_clock::time_point time, const char* layout) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[64];
  const std::size_t length = std::strftime(buffer, sizeof buffer, layout, &local);
  return std::string(buffer, length);
}

std::string localDate(std::chrono::system_clock::time_point date) {
  return localTimeText(date, "%Y-%m-%d");
}

}  // namespace tonaldock
