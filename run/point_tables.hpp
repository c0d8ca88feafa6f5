// Per-point reconstruction and replicate tables.
//
// With SAVE 2, after the pass summary of a month, `write_point_tables`
// completes the reconstruction table (observed climate and its 20-year
// spline; prediction intervals in a parametric run; replicate medians with
// limits widened in years of fewer chronologies, and their splines, in a
// bootstrap run) and writes, each on channel 30 and replacing any file of
// its name:
//   NBOOT < 10    "_recon" (20 columns, `sis3`); with the power
//                 transformation on also "_iptrecon" (10 columns, `sis31`)
//   NBOOT >= 10   "_boots" (the replicates year by year); "_recon" (51
//                 columns, `sis4`); with the power transformation on also
//                 "_iptrecon" (16 columns, `sis5`) and "_iptboots"
// Back-transformed tables hold every value that is not missing raised to
// 1/best_power (a value below zero becomes missing); the plain and
// back-transformed files always get different names. Each replicate is
// placed by year, ending on the last year of the observed reconstruction;
// rows before its first year hold -99.9. A year in which no replicate has
// a value shows the missing value in the median and limit columns.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/recon_table.hpp"
#include "run/splicing.hpp"

namespace quorvane {

struct PointTableInputs {
  std::span<const std::string> month_names;  // the 13 labels
  int month = 12;                            // 0-11 the months, 12 the season
  int point_number = 0;
  float latitude = 0.0f;
  float longitude = 0.0f;
  std::string_view dvar;
  int dist = 0, mins = 0, screen = 0;
  float wgt = 0.0f;
  int armod = 0, hplp = 0;
  int nboot = 0;
  int power_active = 0;
  float best_power = 1.0f;
  // The observed target climate (plane 0, the target month's column) from
  // its first year.
  std::span<const float> observed_climate;
  int clim_first = 0;
};

// Replicate value before a replicate's first year.
inline constexpr float replicate_before_start = -99.9f;

// The tag that ends every decade line when a table is written series by
// series.
inline constexpr std::string_view point_table_line_tag = "RED";

// What each table writer is handed: the table in column mode on channel 30,
// `columns` columns of it, and the line tag of the per-series mode.
TableArgs point_table_args(ReconTable& table, int columns);

void write_point_tables(Splicing& splice, const PointTableInputs& in, ReconTable& table, Channels& channels,
                        Console& console);

struct RunState;
// The stage, after the pass summary of `month` (0-11, or 12 the season),
// from the run state: only with SAVE 2.
void write_point_tables(RunState& state, int month, Console& console, Channels& channels);

}  // namespace quorvane
