// Start-up of a run: the banner with the build-time limits, and the start-up
// dialogue (header dialogue, scan modes, run-time parameters file).
//
// `startup_dialogue` leaves the run-time parameters file open on channel 8
// and returns `Startup::proceed`, or returns `Startup::close_run` when the
// first answer ends the run through the closing sequence. It throws Stop for
// the immediate stop ("/"), for the end after the header dialogue and for the
// fatal exit after a second failed open. At the end of console input every
// question takes its default answer, so the dialogue always ends.
#pragma once

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane {

enum class Startup { proceed, close_run };

void write_banner(Console& console);
Startup startup_dialogue(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
