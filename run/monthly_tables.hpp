// Monthly mode tables, and the end of every grid point.
//
// In monthly mode the decadal series stage keeps each month's series
// (reconstruction, chronology and core counts, the six statistics of the
// nest in force) in `MonthlyTables`, from the month's own first year. After
// the point's twelve months, `write_monthly_tables` writes the point's line
// on each of the six monthly summary files (channels 19-24) and its block
// on each of the nine year-by-month tables (channels 50-58): a header line
// and one row per year from the earliest first year of the months to the
// latest last year, the months side by side, with the missing value of the
// table wherever a month has no value for the year (before its first year,
// after its last, or a month never stored). Those files are never opened by
// name, so they carry the default names of their channels. Outside monthly
// mode nothing is written.
//
// `start_point` is called when a grid point starts and again when a no-ring
// retry starts its months afresh.
//
// `finish_point` is the last stage of every grid point in every mode: the
// monthly tables of monthly mode, the exponent of the point's power
// transformation kept for the climate data tables of the test, and the
// calibration and verification periods restored to the test's values.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "methods/series_views.hpp"
#include "platform/channels.hpp"
#include "run/nest_results.hpp"

namespace quorvane {

struct RunState;

// The nine year-by-month arrays, in the order of their channels 50-58.
enum MonthTable {
  month_recons,
  month_ncrns,
  month_ncores,
  month_crsq,
  month_cvre,
  month_vrsq,
  month_vre,
  month_vce,
  month_rmse,
  month_table_count
};

// Missing values of the year-by-month tables.
inline constexpr float month_missing = -99.99f;
inline constexpr float month_count_missing = -99.9f;

struct MonthlyTables {
  // Per month (0-11): whether its series was stored and its years.
  std::array<bool, 12> stored{};
  std::array<YearSpan, 12> span{};
  int first_year = 9999;   // months_first_year
  int last_year = -9999;   // months_last_year
  // values[table][month], from the month's first year.
  std::array<std::array<std::vector<float>, 12>, month_table_count> values;
  std::vector<float> row;  // work: one row of twelve months

  // A grid point starts (and starts again after a no-ring retry): no month
  // stored.
  void start_point();
  // Keeps `length` years of `series` for one table and month from `first`
  // (the span is set once per month by `set_month`).
  void set_month(int month, int first, int length, int ilyr);
  void store(MonthTable table, int month, std::span<const float> series);
  // The value of a table and month for a year, or the table's missing value.
  float value(MonthTable table, int month, int year) const;
};

struct PointLabel {
  int point_number = 0;
  float latitude = 0.0f;
  float longitude = 0.0f;
  std::string_view grid_label;  // 13 characters
  std::string_view dvar;        // 4 characters
};

// The six summary lines and the nine table blocks of one grid point.
void write_monthly_tables(const MonthlyTables& tables, std::span<const MonthStats, 12> month_stats,
                          const PointLabel& point, Channels& channels);

// The end of grid point `state.point`: `write_monthly_tables` in monthly
// mode, the point's power kept in `state.test_tables`, the periods restored.
void finish_point(RunState& state, Channels& channels);

}  // namespace quorvane
