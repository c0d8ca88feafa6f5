// The per-test set-up: result file names and opens, and the settings report.
#pragma once

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane {

void set_up_test(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
