// The reconstruction run: banner, start-up dialogue, fixed inputs, the loops
// over tests, grid points, months, passes and nests, and the closing sequence.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "platform/clock.hpp"

namespace quorvane {

// Runs the whole program with the console on `in`/`out`, the files in
// `folder` and the clock `clock`; returns the exit status. What the console
// must still say after `out` has failed goes to `errors`, when given.
int run_program(std::istream& in, std::ostream& out, const std::filesystem::path& folder, const Clock& clock,
                std::ostream* errors = nullptr);

}  // namespace quorvane
