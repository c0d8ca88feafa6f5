// The run-time parameters dialogue: builds a run-time parameters file from
// the user's answers, for a researcher who has none.
//
// `menu` shows a commented example of the file, asks for every setting in
// the order of the file's lines and writes each line on `channel` (already
// open on the new file) once its answers are accepted, every value from
// column 1 and a "!" comment from column 96. Answers that the run would
// refuse or read otherwise are asked again with a short message, so a file
// the dialogue completes always reads. NBOOT is offered up to `max_boot` - 1.
// At the end the channel is rewound so that the run reads the file at once.
//
// Stops: "/" as the first character of the answer to one of the five file
// name and format questions is an immediate stop (the lines written so far
// stay). When the console input ends at a question that has no default
// answer, the unfinished file is closed and deleted and the run stops with
// a fatal exit; questions with a default take it.
//
// `help` shows the climate mask help and waits for return.
#pragma once

#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

void menu(Console& console, Channels& channels, int channel, int max_boot);

void help(Console& console);

}  // namespace quorvane
