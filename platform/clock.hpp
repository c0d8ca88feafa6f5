// The clock: the current date and time as a 24-character text
// ("Tue Dec 15 19:21:22 2026").
#pragma once

#include <functional>
#include <string>

namespace quorvane {

using Clock = std::function<std::string()>;

// The system clock in local time.
std::string system_time_text();

}  // namespace quorvane
