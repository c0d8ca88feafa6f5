/*
 * Writes a month's per-point reconstruction table files. The observed climate and its spline go to
 * columns 11 and 12. A parametric run adds half-width intervals, leverage and their splines. A
 * bootstrap run lines each replicate up with the observed reconstruction and writes the replicates
 * to their own file. It then turns their percentiles into widened confidence and prediction limits
 * and smooths them, reading columns 43 and 48 that write_pass_summary stores. With a power
 * transform active for the month, the table and the replicates are back-transformed and written
 * again under the ipt selector. Each file replaces any old one on the per-point channel and is
 * closed before the next.
 */
#include "run/point_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "format/format.hpp"
#include "methods/spline.hpp"
#include "results/file_names.hpp"
#include "results/recon_tables.hpp"
#include "run/pass_summary.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

std::size_t index(int i) { return static_cast<std::size_t>(i); }

constexpr float unset = -9.99f;

// Column `to` := the 20-year spline of column `from`, rows [0, count); rows
// the spline leaves unset are missing, never those of an earlier month.
void smooth(ReconTable& table, int from, int to, int count, Console& console) {
  // With a count of zero or less, nothing is written and the target column keeps its contents.
  if (count <= 0) return;
  const std::span<float> out = table.column(to).first(index(count));
  std::ranges::fill(out, table_missing);
  // A spline that is not positive definite is only reported on the console; the run goes on.
  if (spline(table.column(from).first(index(count)), out, recon_spline_period, table.rows, table.spline_work) ==
      SplineStatus::not_positive_definite) {
    console.write(std::string(spline_not_positive_definite_line) + "\n");
  }
}

void write_table(void (*writer)(TableArgs&, Channels&, Console&), int columns, ReconTable& table,
                 const std::string& name, Channels& channels, Console& console) {
  // The channel is closed afterwards so the next table can reuse it; `columns` is what the writer
  // receives as the table's column count.
  open_replacing(channels, per_point_channel, file_name(name));
  TableArgs args = point_table_args(table, columns);
  writer(args, channels, console);
  channels.close(per_point_channel);
}

std::string table_name(bool replicates, const PointTableInputs& in, float selector) {
  std::string name;
  // Replicate files are named by ics10fil1, the others by ics9fil1. The month is passed 1-based,
  // and month_names[12] carries the season code.
  auto builder = replicates ? ics10fil1 : ics9fil1;
  builder(name, in.month_names, in.point_number, in.month + 1, 1, in.latitude, in.longitude, in.dvar,
          in.month_names[12], in.dist, in.mins, in.screen, in.wgt, in.power_active, selector, in.armod,
          in.hplp);
  return name;
}

// The replicate table file: a heading of replicate numbers, then one row
// per year. `back_transformed_file` picks the layout of the "_iptboots"
// file, else that of "_boots".
void write_replicates(ReconTable& table, int nboot, const std::string& name, bool back_transformed_file,
                      Channels& channels) {
  static const Format boots_heading("(' year',i8,2999i10)");
  static const Format boots_rows[3] = {Format("(i5,3000f10.3)"), Format("(i5,3000f10.2)"),
                                       Format("(i5,3000f10.1)")};
  static const Format ipt_headings[2] = {Format("(' year',i8,999i10)"), Format("(' year',i9,999i11)")};
  static const Format ipt_rows[3] = {Format("(i5,1000f10.3)"), Format("(i5,1000f10.2)"),
                                     Format("(i5,1000f11.1)")};
  const int n = table.n_years;
  const std::span<const float> first(table.aligned.data(), index(n));

  const Format* heading = &boots_heading;
  const Format* rows = nullptr;
  if (back_transformed_file) {
    float mx1 = -999999.0f;
    // The widths follow the largest magnitude in the first replicate's years. Below 1000 picks the
    // narrow heading; below 100 picks three decimals, below 1000 two, else one in wider fields.
    for (float v : first) mx1 = std::max(mx1, std::fabs(v));
    heading = &ipt_headings[mx1 < 1000.0f ? 0 : 1];
    rows = &ipt_rows[mx1 < 100.0f ? 0 : mx1 < 1000.0f ? 1 : 2];
  } else {
    // The layout follows the mean of the first replicate's years that have a value; for example, a
    // mean of 250 picks two decimals. With no such year no row layout is set, and the file holds
    // only its heading.
    float sum = 0.0f;
    int count = 0;
    for (float v : first) {
      if (v == replicate_before_start) continue;
      sum += v;
      ++count;
    }
    if (count > 0) {
      const float m1 = sum / static_cast<float>(count);
      rows = &boots_rows[m1 < 100.0f ? 0 : m1 < 1000.0f ? 1 : 2];
    }
  }

  open_replacing(channels, per_point_channel, file_name(name));
  std::vector<int>& numbers = table.shifts;  // the shifts are no longer needed
  numbers.resize(index(nboot));
  for (int r = 0; r < nboot; ++r) numbers[index(r)] = r + 1;
  channels.write(per_point_channel, heading->write({std::span<const int>(numbers)}));
  if (rows != nullptr) {
    std::vector<float>& row = table.sorted;
    row.resize(index(std::max(nboot, 1)));
    std::string out;
    for (int y = 0; y < n; ++y) {
      // `aligned` stores each replicate's n years together, so year y gathers element r * n + y of
      // every replicate.
      for (int r = 0; r < nboot; ++r) row[index(r)] = table.aligned[index(r) * index(n) + index(y)];
      const Arg args[] = {table.first_year + y, std::span<const float>(row.data(), index(nboot))};
      out.clear();
      rows->write_to(out, args);
      channels.write(per_point_channel, out);
    }
  }
  channels.close(per_point_channel);
}

}  // namespace

TableArgs point_table_args(ReconTable& table, int columns) {
  TableArgs args;
  args.values = std::span<float>(table.values);
  args.n_columns = columns;
  args.first_year = table.first_year;
  args.n_years = table.n_years;
  args.mode = 1;
  args.table_rows = table.rows;
  args.span_rows = 500;
  args.line_tag = point_table_line_tag;
  args.channel = per_point_channel;
  return args;
}

void write_point_tables(Splicing& splice, const PointTableInputs& in, ReconTable& table, Channels& channels,
                        Console& console) {
  const SpliceSummary& observed = splice.observed;
  const int n = observed.spliced_length;
  // Rows from t to n have no tree-ring years; only the first t rows get intervals.
  const int t = std::min(observed.tree_ring_length, n);
  if (!table.holds(observed.ifyr, n)) table.start(observed.ifyr, n);

  // The observed climate and its spline, on the rows of their years.
  const int clim_years = static_cast<int>(in.observed_climate.size());
  // Keeping at least one element makes data() valid when there are no climate years; rows the
  // spline leaves unset stay missing.
  table.buffer.resize(index(std::max(clim_years, 1)));
  const std::span<float> climate_spline(table.buffer.data(), index(clim_years));
  std::ranges::fill(climate_spline, table_missing);
  if (clim_years > 0 &&
      spline(in.observed_climate, climate_spline, recon_spline_period, clim_years, table.spline_work) ==
          SplineStatus::not_positive_definite) {
    console.write(std::string(spline_not_positive_definite_line) + "\n");
  }
  // Climate year y lands on row offset + y. Example: climate from 1901 and a reconstruction from
  // 1700 put the first climate year on row 201; years outside the table are dropped.
  const int offset = in.clim_first - observed.ifyr;
  for (int y = 0; y < clim_years; ++y) {
    const int row = offset + y;
    if (row < 0 || row >= n) continue;
    table.at(row, 11) = in.observed_climate[index(y)];
    table.at(row, 12) = climate_spline[index(y)];
  }

  // Parametric run: column 13 is the half-width, and 14 and 15 are the reconstruction minus and
  // plus it where both exist. Columns 19 and 20 are leverage and limit, and 16 to 18 are then the
  // splines of 13 to 15 over the first t rows.
  if (in.nboot < 10) {
    for (int y = 0; y < n; ++y) {
      for (int c = 13; c <= 20; ++c) table.at(y, c) = table_missing;
      if (y >= t) continue;
      const float half = splice.observed_halfwidth[index(y)];
      const float recon = table.at(y, 1);
      table.at(y, 13) = half;
      if (half != spliced_missing && recon != table_missing) {
        table.at(y, 14) = recon - half;
        table.at(y, 15) = recon + half;
      }
      table.at(y, 19) = splice.observed_leverage[index(y)];
      table.at(y, 20) = splice.observed_limit[index(y)];
    }
    for (int c = 13; c <= 15; ++c) smooth(table, c, c + 3, t, console);
    write_table(sis3, 20, table, table_name(false, in, plain_table_selector), channels, console);
    // The back-transform overwrites the table values, which is why the plain table is written
    // first.
    if (in.power_active == 1) {
      fill_back_transformed(table.values, table.rows, n, in.best_power, false);
      write_table(sis31, 10, table, table_name(false, in, ipt_table_selector), channels, console);
    }
    return;
  }

  // Columns 11 to 15 are overwritten below, so the observed climate and its spline are kept in 21
  // and 22 first.
  for (int y = 0; y < n; ++y) {
    table.at(y, 21) = table.at(y, 11);
    table.at(y, 22) = table.at(y, 12);
  }

  // Each replicate by year: it ends on the last observed year.
  const int nboot = std::min(in.nboot, splice.replicates);
  replicate_shifts(splice, nboot, table.shifts);
  table.aligned.resize(index(std::max(nboot, 1)) * index(std::max(n, 1)));
  for (int r = 1; r <= nboot; ++r) {
    const int shift = table.shifts[index(r - 1)];
    for (int y = 0; y < n; ++y) {
      const int k = y - shift;
      // Years before a replicate's first row or past its rows, and values its pass left unset, all
      // get replicate_before_start, which every later step skips.
      float v = replicate_before_start;
      if (k >= 0 && k < splice.replicate_rows) v = splice.replicate(splice.replicate_recons, k, r);
      if (v == unset) v = replicate_before_start;
      table.aligned[index(r - 1) * index(n) + index(y)] = v;
    }
  }
  write_replicates(table, nboot, table_name(true, in, plain_table_selector), false, channels);

  // Replicate medians and limits, widened in years of fewer chronologies.
  table.sorted.resize(index(std::max(nboot, 1)));
  for (int y = 0; y < t; ++y) {
    std::size_t count = 0;
    for (int r = 0; r < nboot; ++r) {
      const float v = table.aligned[index(r) * index(n) + index(y)];
      if (v != replicate_before_start) table.sorted[count++] = v;
    }
    if (count == 0) {
      for (int c = 11; c <= 15; ++c) table.at(y, c) = table_missing;
      continue;
    }
    // Widening example: chron_count_max 20 and 5 chronologies give f = 2, so a median of 0.5 with
    // a lower limit of 0.3 gets 0.1. Years with no chronology count keep the plain limits.
    const Percentiles p = percentiles(std::span<float>(table.sorted.data(), count));
    float lower = p.lower;
    float upper = p.upper;
    const float crns = table.chron_count[index(y)];
    if (crns > 0.0f) {
      const float f = std::sqrt(table.chron_count_max / crns);
      lower = p.median - std::fabs((p.median - lower) * f);
      upper = p.median + std::fabs((upper - p.median) * f);
    }
    table.at(y, 11) = p.median;
    table.at(y, 12) = lower;
    table.at(y, 13) = upper;
    // Column 43 is the 95% limit write_pass_summary stored for statistic 6, and 48 that of
    // replicate leverage. Columns 14 and 15 widen 12 and 13 by rmse95 * sqrt(leverage95 + 1); for
    // example, 0.2 and 0.44 give 0.24.
    const float rmse95 = table.at(y, 43);
    const float leverage95 = table.at(y, 48);
    if (rmse95 == table_missing || leverage95 == table_missing) {
      table.at(y, 14) = table_missing;
      table.at(y, 15) = table_missing;
    } else {
      table.at(y, 14) = lower - rmse95 * std::sqrt(leverage95 + 1.0f);
      table.at(y, 15) = upper + rmse95 * std::sqrt(leverage95 + 1.0f);
    }
  }
  // Years after the tree-ring years take the reconstruction as their median and get no limits.
  // Columns 17 to 20 are cleared here because their splines cover only the first t rows.
  for (int y = t; y < n; ++y) {
    table.at(y, 11) = table.at(y, 1);
    for (int c = 12; c <= 15; ++c) table.at(y, c) = table_missing;
    for (int c = 17; c <= 20; ++c) table.at(y, c) = table_missing;
  }
  // The median's spline covers all n rows, while the splines of the limits cover only the first t.
  smooth(table, 11, 16, n, console);
  for (int c = 12; c <= 15; ++c) smooth(table, c, c + 5, t, console);
  write_table(sis4, recon_columns, table, table_name(false, in, plain_table_selector), channels, console);

  if (in.power_active == 1) {
    fill_back_transformed(table.values, table.rows, n, in.best_power, true);
    write_table(sis5, 16, table, table_name(false, in, ipt_table_selector), channels, console);
    // The replicates are back-transformed in place only after their plain file is written, and the
    // before-start markers are left as they are.
    for (float& v : table.aligned) {
      if (v != replicate_before_start) v = back_transformed(v, in.best_power);
    }
    write_replicates(table, nboot, table_name(true, in, ipt_table_selector), true, channels);
  }
}

void write_point_tables(RunState& state, int month, Console& console, Channels& channels) {
  // SAVE 2 sets the last of the per-test switches.
  if (state.test_setup.settings.switches[8] != 1) return;
  ClimatePreparation& climate = state.climate;
  const TestParameters& test = state.test;
  PointTableInputs in;
  in.month_names = std::span<const std::string>(state.month_names);
  in.month = month;
  in.point_number = climate.point_number;
  in.latitude = climate.latitude;
  in.longitude = climate.longitude;
  in.dvar = test.dvar;
  in.dist = test.dist;
  in.mins = test.mins;
  in.screen = test.screen;
  in.wgt = test.wgt;
  in.armod = test.armod;
  in.hplp = test.hplp;
  in.nboot = test.nboot;
  // Without a transform for this month, best_power is 1 and no ipt files are written.
  const bool transformed = target_transformed(climate.power_active, month);
  in.power_active = transformed ? 1 : 0;
  in.best_power = transformed ? climate.best_power : 1.0f;
  in.observed_climate = climate.replicates.column(0, month, climate.clim_years);
  in.clim_first = climate.clim_first;
  write_point_tables(state.splicing, in, state.recon_table, channels, console);
}

}  // namespace quorvane
