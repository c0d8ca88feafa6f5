// The reconstruction table of a grid point and target month.
//
// One row per year of the spliced reconstruction (row 0 its first year),
// 51 columns numbered 1 to 51 as the heading of the bootstrap table names
// them (RECON ... EXTUP95). Columns 1-10 come from the decadal series stage,
// 23-51 from the pass summary, 11-22 from the per-point tables, which hand
// the table to the column-mode writers. `start` presets every cell to the
// missing mark, so a month or point without a reconstruction never shows
// the values of an earlier one. Storage grows to the longest table seen and
// is reused.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "methods/spline.hpp"
#include "results/recon_tables.hpp"

namespace quorvane {

inline constexpr int recon_columns = 51;

struct ReconTable {
  int rows = 0;        // years each column can hold (the column stride)
  int first_year = 0;  // IFYR
  int n_years = 0;     // spliced_length
  bool started = false;
  std::vector<float> values;       // recon_columns x rows, column by column
  std::vector<float> chron_count;  // CRNS by row
  float chron_count_max = -999.0f;

  // Work storage of the stages that fill the table, reused by every month.
  std::vector<float> sorted;    // replicate values of one year or nest
  std::vector<int> shifts;      // replicate_shift of every replicate
  std::vector<float> aligned;   // replicate reconstructions by table row
  std::vector<float> buffer;    // one series
  SplineWork spline_work;

  void start(int first, int years) {
    rows = std::max({rows, years, 1});
    values.resize(static_cast<std::size_t>(recon_columns) * static_cast<std::size_t>(rows));
    std::fill(values.begin(), values.end(), table_missing);
    chron_count.resize(static_cast<std::size_t>(rows));
    std::fill(chron_count.begin(), chron_count.end(), table_missing);
    chron_count_max = -999.0f;
    first_year = first;
    n_years = years;
    started = true;
  }
  bool holds(int first, int years) const { return started && first_year == first && n_years == years; }
  // Column c (1 to 51), the rows in use.
  std::span<float> column(int c) {
    return {values.data() + static_cast<std::ptrdiff_t>(c - 1) * rows, static_cast<std::size_t>(n_years)};
  }
  float& at(int row, int c) {
    return values[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row)];
  }
};

}  // namespace quorvane
