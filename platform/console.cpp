/*
 * Each write is flushed at once, so a failing output shows at that write. The first failure
 * latches `failed_`, and the end of input latches `ended_`, so later reads and pauses return
 * immediately.
 */
#include "platform/console.hpp"

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "platform/stop.hpp"

namespace quorvane {

void Console::write(std::string_view text) {
  if (failed_) {
    if (errors_ != nullptr) *errors_ << text << std::flush;
    return;
  }
  // Cleared so a stale error number is not reported as this failure's reason.
  errno = 0;
  out_ << text;
  out_.flush();
  if (out_) return;
  const int error = errno;
  failed_ = true;
  throw Stop::write_failed(std::string("\nERROR WRITING TO THE CONSOLE (") + std::strerror(error != 0 ? error : EIO) +
                               ")\n",
                           std::nullopt);
}

std::optional<std::string> Console::read_line() {
  std::string line;
  if (ended_ || !std::getline(in_, line)) {
    ended_ = true;
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Console::pause(std::string_view text) {
  write(std::string(text) + "\n");
  read_line();
}

}  // namespace quorvane
