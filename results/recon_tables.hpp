// Reconstruction table files.
//
// The writers of this family share one argument list (`TableArgs`) and two
// modes. Column mode (1) writes one heading line and then one row per year:
// the year and `n_columns` values, in the row format chosen by the largest
// absolute value of column 1 (RECON) over the rows: below 1000 three
// decimals, below 10000 two, else one (a value that is not a number never
// counts). Before its row is written, each value of columns 3 and 4 (CRNS,
// CORES) is rounded in the caller's table to the whole part of v + 0.5:
// every value by `sis3` and `sis4`, only values above zero by `sis31` and
// `sis5`. More than 1000 columns write a message on the console and nothing
// to the file; no rows leave the heading alone. Per-series mode (2) writes
// every column as a series of its own: its label (with its year columns
// brought up to date) and its decade lines through `trrw` "iw". Any other
// mode does nothing. The writers never open, position or close a file.
//
//   sis3   parametric table, 20 columns, 205 characters a row
//   sis4   bootstrap table, 51 columns, 500 characters a row
//   sis31  back-transformed parametric table, 10 columns, 114 characters
//   sis5   back-transformed bootstrap table, 16 columns, 188 characters
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

// The arguments of the table writers.
struct TableArgs {
  // Column k (0-based) of the table is values[k * table_rows + row]; row 0
  // belongs to first_year.
  std::span<float> values;
  int n_columns = 0;
  int first_year = 0;
  int n_years = 0;
  // Per-series mode: first years of the series in [0, span_rows), last
  // years in [span_rows, 2 * span_rows), by series number.
  std::span<const int> series_span;
  // Per-series mode: for column k, the series number t (from 1) of its span
  // and label.
  std::span<const int> series_list;
  // Per-series mode: sample depths laid out like `values` (may be empty:
  // every depth then counts as 1).
  std::span<int> depths;
  // Per-series mode: header lines by series number; their year columns
  // 23-26 and 29-32 may be rewritten.
  std::span<std::string> labels;
  int mode = 1;
  int table_rows = 0;
  int span_rows = 0;
  std::string_view line_tag;
  int channel = 0;
};

void sis3(TableArgs& args, Channels& channels, Console& console);
void sis4(TableArgs& args, Channels& channels, Console& console);
void sis31(TableArgs& args, Channels& channels, Console& console);
void sis5(TableArgs& args, Channels& channels, Console& console);

// The per-series mode shared by the table and export writers: label width
// 80 for the table writers and `sis2`, 90 for `sis1`.
void write_series_blocks(TableArgs& args, Channels& channels, std::size_t label_width);

// Missing mark of the reconstruction tables.
inline constexpr float table_missing = -99.99f;

// A value in the units of the climate variable again: v to the power
// 1/best_power. The missing mark stays; under any power but 1 a value below
// zero (which no positive value transforms to) becomes the missing mark, as
// does a value that has no real power. Every back-transformed output (the
// tables, the decadal file, the replicates, the climate table) uses this.
float back_transformed(float value, float best_power);

// Refills the first 10 (`bootstrap` false, for `sis31`) or 16 (`sis5`)
// columns of the table, rows [0, n_years), from the columns of the
// parametric or bootstrap table they are taken from, back-transformed;
// CRNS and CORES stay.
void fill_back_transformed(std::span<float> values, int table_rows, int n_years, float best_power,
                           bool bootstrap);

}  // namespace quorvane
