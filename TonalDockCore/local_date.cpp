#include "TonalDockCore/local_date.h"

#include <ctime>

namespace tonaldock {

std::string localDate(std::chrono::system_clock::time_point date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[32];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
  return std::string(buffer, length);
}

}  // namespace tonaldock
