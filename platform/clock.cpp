/*
 * Formats the current local time in the 24-character asctime layout, with a space-padded day of
 * month.
 */
#include "platform/clock.hpp"

#include <ctime>

namespace quorvane {

std::string system_time_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(text).substr(0, 24);
}

}  // namespace quorvane
