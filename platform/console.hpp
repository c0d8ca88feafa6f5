// The console: line-oriented text out, one line in per read, and pauses.
//
// A prompt leaves the cursor on its line (the text simply has no '\n').
// `read_line` returns nothing at the end of input; a pause then returns at
// once, so a scripted run never hangs on closed input.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

class Console {
 public:
  Console(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  void write(std::string_view text);
  // Reads one line without its end; nothing at the end of input.
  std::optional<std::string> read_line();
  // Shows the pause text on its own line and waits for return.
  void pause(std::string_view text);
  bool at_end() const { return ended_; }

 private:
  std::istream& in_;
  std::ostream& out_;
  bool ended_ = false;
};

}  // namespace quorvane
