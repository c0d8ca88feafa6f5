// The closing sequence of a run: after the last test, at every limit stop
// and when the first start-up answer ends the run.
//
// Writes the rule, the closing quotation and the start and finish times to
// the test listing on channel 11 (its default file "FOR011.DAT" when no
// listing was opened) and the quotation and times to the console, closes the
// listing and pauses with the exeunt text.
//
// These lines say that the run ended with its results written, so every
// other file is closed first and the listing before the console's lines: a
// file that failed stops the run before any of them is shown.
#pragma once

#include "platform/channels.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane {

void closing_sequence(RunState& state, Console& console, Channels& channels, const Clock& clock);

}  // namespace quorvane
