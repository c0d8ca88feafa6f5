#include "platform/console.hpp"

#include <istream>
#include <ostream>

namespace quorvane {

void Console::write(std::string_view text) {
  out_ << text;
  out_.flush();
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
  out_ << text << '\n';
  out_.flush();
  read_line();
}

}  // namespace quorvane
