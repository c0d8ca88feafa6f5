/*
 * Writes one month's pass-1 series to the decadal series files and starts that month's
 * reconstruction table. The run-state overload acts only when kboot is 1 and save_active is 1, and
 * gathers the point, month label and power settings into DecadalInputs. The core overload picks
 * the spliced span, or else the last nest's span with every value missing. For each file it copies
 * one splice stage into a shared buffer, adjusts the values where that file needs it, writes them,
 * and in monthly mode stores them.
 */
#include "run/decadal_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "format/format.hpp"
#include "results/decade_rows.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

std::size_t index(int i) { return static_cast<std::size_t>(i); }

// Stage c begins c * splice.rows floats into splice.stage, and only its first n values are taken,
// so n must stay within splice.rows.
std::span<const float> stage_column(const Splicing& splice, int c, int n) {
  return {splice.stage.data() + static_cast<std::ptrdiff_t>(c) * splice.rows, index(n)};
}

// The series of channels 34-39 with their stage column and month table.
struct StatFile {
  int channel;
  int stage;
  MonthTable table;
};
// Each entry pairs a file channel with the stage it shows and the monthly table it feeds.
constexpr StatFile stat_files[] = {
    {34, 4, month_crsq}, {35, 5, month_cvre}, {36, 6, month_vrsq},
    {37, 7, month_vre},  {38, 8, month_vce},  {39, 9, month_rmse},
};

}  // namespace

std::string decade_header(const DecadalInputs& in, int channel, int ifyr, int ilyr) {
  static const Format header(
      "(1x,a4,' GRID POINT #',i5,'  --  LAT ',f5.2,a1,3x,'LON ',f6.2,a1,'  --  ',a3,'  --',2i6)");
  static const Format header_34(
      "(1x,a4,'  GRID POINT #',i5,'  --  LAT ',f5.2,a1,3x,'LON ',f6.2,a1,'  --  ',a3,'  --',2i6)");
  const Format& format = channel == 34 ? header_34 : header;
  // Coordinates print as magnitudes with a hemisphere letter, and zero counts as N or E: a
  // latitude of -12.5 prints as 12.50 and S.
  return format.write({in.dvar, in.point_number, std::fabs(in.latitude), in.latitude >= 0.0f ? "N" : "S",
                       std::fabs(in.longitude), in.longitude >= 0.0f ? "E" : "W", in.month_label, ifyr, ilyr});
}

void write_decadal_files(const Splicing& splice, const DecadalInputs& in, ReconTable& table,
                         MonthlyTables& months, Channels& channels) {
  std::vector<float>& buffer = table.buffer;
  const SpliceSummary& observed = splice.observed;
  const bool reconstructed = observed.n_accepted >= 1 && observed.spliced_length >= 1;
  // The length is clamped at zero, so an empty span writes no rows.
  const int n = reconstructed ? observed.spliced_length : std::max(in.last_nest_span.length(), 0);
  const int ifyr = reconstructed ? observed.ifyr : in.last_nest_span.first;
  const int ilyr = reconstructed ? observed.ilyr : in.last_nest_span.last;
  if (buffer.size() < index(n)) buffer.resize(index(n));
  const std::span<float> out(buffer.data(), index(n));

  // Every column of the table starts missing: the later stages of the month
  // fill only the rows they cover.
  table.start(ifyr, reconstructed ? n : 0);
  if (reconstructed) {
    for (int c = 0; c < stage_count; ++c) {
      std::ranges::copy(stage_column(splice, c, n), table.column(c + 1).begin());
    }
  }
  // A month's series as the decadal file shows it, or all missing.
  auto fill = [&](int stage) {
    if (reconstructed) {
      std::ranges::copy(stage_column(splice, stage, n), out.begin());
    } else {
      std::ranges::fill(out, spliced_missing);
    }
  };
  auto write = [&](int channel) {
    channels.write(channel, decade_header(in, channel, ifyr, ilyr));
    prtdat(out, n, ifyr, channels, channel);
  };
  const bool monthly = in.monthly_mode && in.month < 12 && reconstructed;
  auto keep = [&](MonthTable t) {
    if (monthly) months.store(t, in.month, out);
  };

  fill(0);
  write(dec_recs_channel);
  // The reconstruction is written as staged and then back-transformed in place, so the monthly
  // tables store the back-transformed series.
  if (in.power_active == 1) {
    for (float& v : out) v = back_transformed(v, in.best_power);
    write(dec_iptrecs_channel);
  }
  if (monthly) months.set_month(in.month, ifyr, n, ilyr);
  keep(month_recons);

  fill(2);
  // The maximum stays at -999 when nothing was reconstructed, because no counts are copied.
  table.chron_count_max = -999.0f;
  if (reconstructed) {
    for (int y = 0; y < n; ++y) {
      table.chron_count[index(y)] = out[index(y)];
      table.chron_count_max = std::max(table.chron_count_max, out[index(y)]);
    }
  }
  write(dec_first_channel);
  keep(month_ncrns);

  fill(3);
  // Adding 0.5 before truncating rounds non-negative counts to the nearest whole number, so 3.5
  // becomes 4 and 3.4 becomes 3.
  for (float& v : out) v = std::trunc(v + 0.5f);
  write(dec_first_channel + 1);
  keep(month_ncores);

  for (const StatFile& file : stat_files) {
    fill(file.stage);
    write(file.channel);
    keep(file.table);
  }
}

void write_decadal_files(RunState& state, int month, int kboot, Channels& channels) {
  if (kboot != 1 || state.test_setup.save_active != 1) return;
  const ClimatePreparation& climate = state.climate;
  DecadalInputs in;
  in.point_number = climate.point_number;
  in.latitude = climate.latitude;
  in.longitude = climate.longitude;
  in.dvar = state.test.dvar;
  in.month_label = state.month_names[index(month)];
  in.month = month;
  in.monthly_mode = state.season.monthly_mode;
  // Only the season column can be transformed, so months 0-11 pass power 1.
  const bool transformed = target_transformed(climate.power_active, month);
  in.power_active = transformed ? 1 : 0;
  in.best_power = transformed ? climate.best_power : 1.0f;
  in.last_nest_span = state.nest_results.tables.last_nest_span;
  write_decadal_files(state.splicing, in, state.recon_table, state.monthly_tables, channels);
}

}  // namespace quorvane
