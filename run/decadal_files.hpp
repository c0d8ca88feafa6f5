// Decadal series files.
//
// At the end of pass 1 of a month (with SAVE 1 or 2), `write_decadal_files`
// writes the staged reconstruction and its companion series, each as one
// header line and a decade-row series, to the decadal series files:
// channel 40 RECON, 46 RECON back-transformed (power transformation on),
// 32 CRNS, 33 CORES rounded to whole cores, 34-39 CRSQ, CVRE, VRSQ, VRE,
// VCE and RMSE. It starts the month's reconstruction table afresh and fills
// its columns 1-10, keeps the chronology counts that widen the bootstrap
// limits, and in monthly mode stores the month's series for the
// year-by-month tables (the reconstruction back-transformed when the power
// transformation is on).
//
// A month without an accepted nest writes, on every file, the header and
// the decade rows of the last nest tried, all missing; its table has no
// rows and its month columns stay missing.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "methods/series_views.hpp"
#include "platform/channels.hpp"
#include "run/monthly_tables.hpp"
#include "run/recon_table.hpp"
#include "run/splicing.hpp"

namespace quorvane {

struct RunState;

struct DecadalInputs {
  int point_number = 0;
  float latitude = 0.0f;
  float longitude = 0.0f;
  std::string_view dvar;         // 4 characters
  std::string_view month_label;  // JAN..DEC, or the season code
  int month = 12;                // 0-11 the months, 12 the season
  bool monthly_mode = false;
  int power_active = 0;
  float best_power = 1.0f;
  // The span of the last nest tried in pass 1, shown when no nest was
  // accepted.
  YearSpan last_nest_span;
};

// One decade header line (channel 34 takes one blank more before GRID).
std::string decade_header(const DecadalInputs& in, int channel, int ifyr, int ilyr);

// The stage: at pass 1 (`kboot` 1) of `month` (0-11, or 12 the season)
// with SAVE 1 or 2, from the run state; otherwise nothing.
void write_decadal_files(RunState& state, int month, int kboot, Channels& channels);

// `splice` as pass 1 left it.
void write_decadal_files(const Splicing& splice, const DecadalInputs& in, ReconTable& table,
                         MonthlyTables& months, Channels& channels);

}  // namespace quorvane
