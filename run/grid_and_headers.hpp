// The grid coordinates file and the tree-ring header list, read once while
// the run-time parameters are read.
//
// `read_grid_coordinates` reads channel 10 (already open on the coordinates
// file) with the coordinates record format, or in free form when that
// format begins with "*", and closes it. `read_header_list` opens the header
// list on channel 10, checks every line with `headcheck`, then reads the
// fields of every line, and closes it. Missing files and unreadable lines
// stop the run (Stop::fatal); too many points or headers are limit stops;
// header lines that fail the check end the run through the closing
// sequence.
#pragma once

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane {

void read_grid_coordinates(RunState& state, Console& console, Channels& channels);
void read_header_list(RunState& state, Console& console, Channels& channels);

// Degrees and minutes to decimal degrees; the sign is that of the degrees
// (a degrees field of zero counts as positive).
float decimal_degrees(float degrees, float minutes);

}  // namespace quorvane
