// The console: line-oriented text out, one line in per read, and pauses.
//
// A prompt leaves the cursor on its line (the text simply has no '\n').
// `read_line` returns nothing at the end of input; a pause then returns at
// once, so a scripted run never hangs on closed input.
//
// Output that fails (standard output full or closed) ends the run: the
// first failed write throws a Stop of kind write_failed. From then on the
// console writes nothing more to that output; what it is still asked to
// show goes to the error stream, when there is one.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

class Console {
 public:
  Console(std::istream& in, std::ostream& out, std::ostream* errors = nullptr)
      : in_(in), out_(out), errors_(errors) {}

  void write(std::string_view text);
  // Reads one line without its end; nothing at the end of input.
  std::optional<std::string> read_line();
  // Shows the pause text on its own line and waits for return.
  void pause(std::string_view text);
  bool at_end() const { return ended_; }
  bool failed() const { return failed_; }

 private:
  std::istream& in_;
  std::ostream& out_;
  std::ostream* errors_;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace quorvane
