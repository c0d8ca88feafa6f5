// The program's one way to stop early.
//
// A stage that must end the program throws a Stop carrying what the console
// still has to show, the pause text (none for an immediate stop) and the exit
// status. It is caught once, by the program entry, which writes the text,
// pauses, closes the channels and returns the status. A limit stop has the
// run driver run its closing sequence first. The status of each kind is set
// here and nowhere else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The pause of a fatal exit, and of a write that failed.
inline constexpr std::string_view fatal_exit_pause = "*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***";

struct Stop {
  enum class Kind {
    immediate,     // "/" answers: no further output
    fatal,         // unreadable or missing input
    inadmissible,  // a setting out of range
    limit,         // a build-time limit exceeded: closing sequence follows
    numerical,     // a numerical routine outside its domain
    normal,        // the user's own early end
    write_failed,  // a result file or the console could not be written
    internal,      // an internal consistency check failed
  };

  Kind kind = Kind::fatal;
  std::string console;                // text still to write, lines end in '\n'
  std::optional<std::string> pause;   // pause text, none for no pause
  int status = 1;

  static Stop immediate() { return {Kind::immediate, "", std::nullopt, 0}; }
  static Stop fatal(std::string text, std::string pause_text) {
    return {Kind::fatal, std::move(text), std::move(pause_text), 1};
  }
  static Stop inadmissible(std::string text, std::optional<std::string> pause_text) {
    return {Kind::inadmissible, std::move(text), std::move(pause_text), 2};
  }
  static Stop limit(std::string text) { return {Kind::limit, std::move(text), std::nullopt, 3}; }
  static Stop numerical(std::string text, std::optional<std::string> pause_text = std::string()) {
    return {Kind::numerical, std::move(text), std::move(pause_text), 4};
  }
  static Stop normal(std::string text, std::optional<std::string> pause_text) {
    return {Kind::normal, std::move(text), std::move(pause_text), 0};
  }
  static Stop write_failed(std::string text, std::optional<std::string> pause_text) {
    return {Kind::write_failed, std::move(text), std::move(pause_text), 5};
  }
  static Stop internal(std::string text, std::optional<std::string> pause_text) {
    return {Kind::internal, std::move(text), std::move(pause_text), 6};
  }
};

}  // namespace quorvane
