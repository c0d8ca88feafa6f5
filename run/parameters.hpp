// The run-time parameters file on channel 8: lines 1 to 18 (input files,
// record formats, periods, climate mask and season, switches), line 19 (a
// column header) and one test per further line.
//
// The readers write their console echo and stop the run (Stop) on a file
// that cannot be opened, a line that cannot be read, an inadmissible
// setting, a test value the run cannot use, and the limits on NBOOT and on
// the number of tests. Each free-form line is read on its own: a line with
// too few values is an error, never eked out from the next line. A number
// outside what its setting can hold (the period years `earliest_year` to
// `latest_year`, the cutoffs of lines 16 and 18 within 99999 years either
// way) is refused before it is converted, naming its line.
#pragma once

#include <string>
#include <string_view>

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane {

// Lines 1 to 5: opens the climate field file on channel 9 and the grid
// coordinates file on channel 10.
void read_settings_1_to_5(RunState& state, Console& console, Channels& channels);
// Line 6: the tree-ring header list file name.
void read_settings_6(RunState& state, Channels& channels);
// Lines 7 to 18: periods, climate AR period, mask and season, switches.
void read_settings_7_to_18(RunState& state, Console& console, Channels& channels);

// Decodes the climate mask (24 positions) under its ruler into the season
// and its code (the caller puts the code into `month_names`[12]). Throws an
// inadmissible-setting Stop for a mask without a selected position or whose
// season ends on a code other than 1, 2 or 3. Writes nothing.
Season decode_season(std::string_view ruler, std::string_view mask);

// Refuses (inadmissible-setting Stop naming the test, the key and the values
// allowed) a test whose DIST, MINS, ARMOD, NLAG, SCREEN, NTAIL, SCALE, WGT,
// HPLP or NBOOT the run cannot use. NBOOT beyond the pass limit is checked
// before.
void check_test_parameters(const TestParameters& test, int ntest);

// Reads, checks and echoes the next test line (line 19 is skipped before the
// first test); `state.ntest` has already been counted. Blank lines are not
// tests. Returns false at the end of the file.
bool read_test_line(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
