// The settings report at the top of every test listing, and the column
// headings of the test's statistics files.
//
// `settings_report` writes to the listing (channel 11) the six numbered
// settings with their comments from column 48, the climate inputs, the mask
// and season, and one line per run setting; then the heading lines of the
// model statistics files and the console (or, in monthly mode, of the six
// monthly summary files); saves the test's periods; and, for a bootstrap
// test (abs(NBOOT) 10 or more), opens the bootstrap statistics files on
// channels 41 to 45 with their heading lines. The files of the first group
// of the set-up must be open. Nothing can fail but the opens, which stop
// the run as `open_replacing` does.
#pragma once

#include "methods/series_views.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

struct RunState;

// The test's periods as the set-up left them; every grid point restores
// the periods in force from them.
struct SavedPeriods {
  YearSpan calibration;
  YearSpan verification;
  int verif_length = 0;
};

void settings_report(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
