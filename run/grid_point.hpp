// The work on one grid point of a test: climate preparation, the tree-ring
// chain, and the months, passes and nests of the point with their result
// files. `state.point` names the point (an index into `state.grid`).
#pragma once

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane {

void reconstruct_point(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
