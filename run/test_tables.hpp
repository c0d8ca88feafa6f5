// The end of a test (its closes and climate data tables) and, after the last
// test, the ensemble maps.
#pragma once

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane {

void finish_test(RunState& state, Console& console, Channels& channels);
void write_ensemble_maps(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
