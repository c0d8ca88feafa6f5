/*
 * Keeps one grid point's monthly series and writes them as summary lines and year-by-month tables,
 * and closes every grid point. MonthlyTables stores one column per table and month. Each column is
 * indexed from that month's first year, while the overall first and last years widen across all
 * months. Reading a year outside a month's span, or beyond its stored column, gives the table's
 * missing value. That lets write_monthly_tables print a full rectangle of rows. finish_point
 * writes these tables only in monthly mode, then hands the point's power exponent to the test
 * tables and restores the test's periods.
 */
#include "run/monthly_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "format/format.hpp"
#include "run/state.hpp"

namespace quorvane {

namespace {

std::size_t index(int i) { return static_cast<std::size_t>(i); }

// Only the two count tables use the count missing value; all the others use month_missing.
bool is_count(MonthTable table) { return table == month_ncrns || table == month_ncores; }

struct YearMonthTable {
  MonthTable table;
  const char* word;
  const char* missing_text;
  bool counts;
};

// Entries are indexed by the table's position, so their order must follow MonthTable; `counts`
// selects the one-decimal row format.
constexpr std::array<YearMonthTable, month_table_count> year_month_tables{{
    {month_recons, "RECONS", "--  -99.990 MISSING VALUE FLAG", false},
    {month_ncrns, "NCRNS", "--  -99.9 MISSING VALUE FLAG", true},
    {month_ncores, "NCORES", "--  -99.9 MISSING VALUE FLAG", true},
    {month_crsq, "CRSQ", "--  -99.990 MISSING VALUE FLAG", false},
    {month_cvre, "CVRE", "--  -99.990 MISSING VALUE FLAG", false},
    {month_vrsq, "VRSQ", "--  -99.990 MISSING VALUE FLAG", false},
    {month_vre, "VRE", "--  -99.990 MISSING VALUE FLAG", false},
    {month_vce, "VCE", "--  -99.990 MISSING VALUE FLAG", false},
    {month_rmse, "RMS", "--  -99.990 MISSING VALUE FLAG", false},
}};

}  // namespace

void MonthlyTables::start_point() {
  stored.fill(false);
  span.fill(YearSpan{});
  // These opposite extremes let the first set_month take its own years through min and max.
  first_year = 9999;
  last_year = -9999;
}

// A month with first 1700 and length 300 spans 1700..1999. The overall last year is taken from
// `ilyr`, not from the span's end.
void MonthlyTables::set_month(int month, int first, int length, int ilyr) {
  stored[index(month)] = true;
  span[index(month)] = {first, first + length - 1};
  first_year = std::min(first_year, first);
  last_year = std::max(last_year, ilyr);
}

void MonthlyTables::store(MonthTable table, int month, std::span<const float> series) {
  std::vector<float>& column = values[index(table)][index(month)];
  // A column shorter than the span is allowed, because `value` also checks the column size.
  column.assign(series.begin(), series.end());
}

float MonthlyTables::value(MonthTable table, int month, int year) const {
  const float missing = is_count(table) ? month_count_missing : month_missing;
  if (!stored[index(month)]) return missing;
  const std::vector<float>& column = values[index(table)][index(month)];
  // With a span of 1700..1999, year 1699 gives row -1 and year 2000 gives row 300, so both return
  // the missing value.
  const int row = year - span[index(month)].first;
  if (row < 0 || row >= span[index(month)].length() || index(row) >= column.size()) return missing;
  return column[index(row)];
}

void write_monthly_tables(const MonthlyTables& tables, std::span<const MonthStats, 12> month_stats,
                          const PointLabel& point, Channels& channels) {
  static const Format summary_line("(F6.2,F8.2,12f8.3)");
  static const Format header_line(
      "(a4,' GRID POINT #',i5,'  --  LAT ',f5.2,a1,2x,'LON ',f6.2,a1,'  --  ',a,'  --',2i6,2x,a)");
  static const Format value_row("(a13,i5,12f8.3)");
  static const Format count_row("(a13,i5,12f8.1)");

  using Stat = float MonthStats::*;
  static constexpr std::array<Stat, 6> summary_stats{&MonthStats::crsq, &MonthStats::cvre, &MonthStats::vrsq,
                                                     &MonthStats::vre,  &MonthStats::vce,  &MonthStats::rmse};
  std::array<float, 12> row{};
  // One line per statistic, on six consecutive channels, each holding the point's latitude, its
  // longitude and the statistic for the twelve months.
  for (int s = 0; s < 6; ++s) {
    for (int m = 0; m < 12; ++m) row[index(m)] = month_stats[index(m)].*summary_stats[index(s)];
    channels.write(monthly_summary_first_channel + s,
                   summary_line.write({point.latitude, point.longitude, std::span<const float>(row)}));
  }

  // A zero coordinate counts as N or E; the header prints the magnitude with its letter.
  const std::string ns = point.latitude >= 0.0f ? "N" : "S";
  const std::string ew = point.longitude >= 0.0f ? "E" : "W";
  for (int t = 0; t < month_table_count; ++t) {
    const YearMonthTable& table = year_month_tables[index(t)];
    const int channel = year_month_first_channel + t;
    channels.write(channel, header_line.write({point.dvar, point.point_number, std::fabs(point.latitude), ns,
                                               std::fabs(point.longitude), ew, table.word, tables.first_year,
                                               tables.last_year, table.missing_text}));
    const Format& format = table.counts ? count_row : value_row;
    // If no month was stored, first_year 9999 exceeds last_year -9999. Each table then gets its
    // header line but no rows.
    for (int year = tables.first_year; year <= tables.last_year; ++year) {
      for (int m = 0; m < 12; ++m) row[index(m)] = tables.value(table.table, m, year);
      channels.write(channel, format.write({point.grid_label, year, std::span<const float>(row)}));
    }
  }
}

void finish_point(RunState& state, Channels& channels) {
  const std::span<const MonthStats, 12> month_stats(state.nest_results.month_stats);
  const ClimatePreparation& climate = state.climate;
  if (state.season.monthly_mode) {
    const GridPoint& grid_point = state.grid[index(state.point)];
    // The PointLabel views point into these local strings, which outlive the write call; the
    // resizes give the 13 and 4 characters it expects.
    std::string label = grid_point.label;
    label.resize(13, ' ');
    std::string dvar = state.test.dvar;
    dvar.resize(4, ' ');
    write_monthly_tables(state.monthly_tables, month_stats,
                         {climate.point_number, climate.latitude, climate.longitude, label, dvar}, channels);
  }
  // Runs in every mode, after the tables, so the point's power exponent is kept even when nothing
  // is written.
  state.test_tables.keep_point_power(state.point, climate.power_active, climate.best_power, state.grid.size());
  state.test_setup.settings.calibration = state.saved_periods.calibration;
  state.test_setup.settings.verification = state.saved_periods.verification;
}

}  // namespace quorvane
