// The work on one grid point: climate preparation, tree-ring chain, months, passes and nests.
#pragma once

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane {

void reconstruct_point(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
