/*
 * Ends each test by closing its result files and writing its climate data tables, and ends the run
 * by writing the ensemble maps across tests. `keep_point_power` records each grid point's exponent
 * during the test; `finish_test` reads them to choose between plain and transformed tables,
 * back-transforms the kept point climate in place for the second table, and then resets every
 * exponent to 1. `write_climate_table` turns the per-point columns into one line per year on
 * channel 41. `write_ensemble_maps` closes channel 9 so each map can be written on it, and copies
 * the parameters file from channel 8 before closing it.
 */
#include "run/test_tables.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "results/file_names.hpp"
#include "results/recon_tables.hpp"
#include "run/nest_results.hpp"
#include "run/state.hpp"

namespace quorvane {

namespace {

std::size_t index(int i) { return static_cast<std::size_t>(i); }

// The width every parameters line takes in the ensemble maps.
constexpr std::size_t map_line_width = 100;

// The climate data table's name: DVAR, the kind, the season code, ".txt",
// in a 60-character text; a "/" or "\" in DVAR never leaves the folder.
std::string climate_table_name(std::string_view dvar, std::string_view kind, std::string_view season) {
  // DVAR is cut or padded to 4 columns; with DVAR "PDSI", kind "_Act_" and season "JJA" the text
  // is "PDSI_Act_JJA.txt" followed by blanks up to 60 columns.
  std::string name(dvar.substr(0, std::min<std::size_t>(dvar.size(), 4)));
  name.resize(4, ' ');
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  name += kind;
  name += season.substr(0, std::min<std::size_t>(season.size(), 3));
  name += ".txt";
  name.resize(60, ' ');
  return std::string(file_name(name));
}

}  // namespace

// New points start at 1 (untransformed); a point index outside the grown vector is ignored, and a
// point with power off records 1 whatever `best_power` holds.
void TestTables::keep_point_power(int point, int power_active, float best_power, std::size_t n_points) {
  if (point_power.size() < n_points) point_power.resize(n_points, 1.0f);
  if (point < 0 || index(point) >= point_power.size()) return;
  point_power[index(point)] = power_active == 1 ? best_power : 1.0f;
}

void write_climate_table(const ClimateTableInputs& in, std::string_view name, std::vector<float>& row,
                         Channels& channels) {
  static const Format actual_years("(2i6,t20,'!Actual data first and last years')");
  static const Format calibration_years("(2i6,t20,'!Calibration first and last years')");
  static const Format validation_years("(2i6,t20,'!Validation first and last years')");
  static const Format point_line("(' Year',15000i10)");
  static const Format year_lines[3] = {Format("(i5,15000f10.3)"), Format("(i5,15000f10.2)"),
                                       Format("(i5,15000f10.1)")};
  // The decimals follow the mean of the first point's column only: below 100 gives three decimals,
  // below 1000 two, otherwise one, so a mean of 523.4 writes f10.2.
  const std::size_t n = in.point_numbers.size();
  float m = 0.0f;
  if (n > 0 && in.clim_years > 0) {
    float sum = 0.0f;
    for (int j = 0; j < in.clim_years; ++j) sum += in.columns[index(j)];
    m = sum / static_cast<float>(in.clim_years);
  }
  const Format& year_line = year_lines[m < 100.0f ? 0 : m < 1000.0f ? 1 : 2];

  // Each table replaces any file of its name and is closed at the end, leaving channel 41 free for
  // the next table.
  open_replacing(channels, boot_stats_channel, name);
  channels.write(boot_stats_channel, actual_years.write({in.clim_first, in.clim_last}));
  channels.write(boot_stats_channel, calibration_years.write({in.calib_first, in.calib_last}));
  channels.write(boot_stats_channel, validation_years.write({in.verif_first, in.verif_last}));
  channels.write(boot_stats_channel, point_line.write({in.point_numbers}));
  // At least one element, so `row.data()` stays valid with no points; the vector is reused from
  // table to table.
  row.resize(std::max<std::size_t>(n, 1));
  std::string out;
  for (int j = 0; j < in.clim_years; ++j) {
    // Columns are stored point after point: year j of point i is at i * rows + j, so with 100 rows
    // point 2, year 5 is at 205.
    for (std::size_t i = 0; i < n; ++i) row[i] = in.columns[i * index(in.rows) + index(j)];
    const Arg args[] = {in.clim_first + j, std::span<const float>(row.data(), n)};
    out.clear();
    year_line.write_to(out, args);
    channels.write(boot_stats_channel, out);
  }
  channels.close(boot_stats_channel);
}

void finish_test(RunState& state, Console& console, Channels& channels) {
  (void)console;
  // These five files are closed after every test.
  for (int channel : {mod_stat_channel, mod1_stat_channel, mod2_stat_channel, nest_corr_channel,
                      nest_screen_channel}) {
    channels.close(channel);
  }
  // Only the first test opened the F-test files, so only it closes them.
  if (state.ntest == 1) {
    channels.close(stats_channel);
    channels.close(stats1_channel);
  }
  if (bootstrap_test(state.test.nboot)) {
    // Channels 41 to 45 and 59 are the files of a bootstrap test.
    for (int channel = boot_stats_channel; channel <= crsq_boot_channel + 3; ++channel) channels.close(channel);
    channels.close(boot_stat_channel);
  }

  ClimatePreparation& climate = state.climate;
  TestTables& tables = state.test_tables;
  // Limited to both the processed points and the grid, so neither table reads past the grid.
  const std::size_t n = std::min(climate.processed_points.size(), state.grid.size());
  // Padding with 1 keeps the scan below inside the vector even when fewer points were recorded.
  tables.point_power.resize(std::max(tables.point_power.size(), n), 1.0f);
  // Each point chose its own exponent (or none); the table is a
  // transformed one when any point was transformed.
  const bool transformed =
      std::any_of(tables.point_power.begin(), tables.point_power.begin() + static_cast<std::ptrdiff_t>(n),
                  [](float p) { return p != 1.0f; });
  const int rows = climate.point_climate_rows;
  // Limited by the rows of each column so no year is read from the next point's column.
  const int years = std::min(climate.clim_years, rows);
  ClimateTableInputs in;
  in.clim_first = climate.clim_first;
  in.clim_last = climate.clim_last;
  // With no processed points the table holds only its four heading lines.
  in.clim_years = n > 0 ? years : 0;
  // The periods written are the test's saved ones, not those clipped at the last grid point.
  in.calib_first = state.saved_periods.calibration.first;
  in.calib_last = state.saved_periods.calibration.last;
  in.verif_first = state.saved_periods.verification.first;
  in.verif_last = state.saved_periods.verification.last;
  in.point_numbers = std::span<const int>(climate.processed_points.data(), n);
  in.columns = std::span<const float>(climate.point_climate);
  in.rows = rows;
  // The season text is the thirteenth month-name entry, cut to 3 characters in the name.
  const std::string_view season = state.month_names[12];
  write_climate_table(in, climate_table_name(state.test.dvar, transformed ? "_ptAct_" : "_Act_", season),
                      tables.row, channels);
  // The values are changed in place and `in.columns` views the same storage, so the second table
  // sees the back-transformed series.
  if (transformed) {
    for (std::size_t i = 0; i < n; ++i) {
      const float p = tables.point_power[i];
      if (p == 1.0f) continue;
      for (int j = 0; j < years; ++j) {
        float& v = climate.point_climate[i * index(rows) + index(j)];
        v = back_transformed(v, p);
      }
    }
    write_climate_table(in, climate_table_name(state.test.dvar, "_iptAct_", season), tables.row, channels);
  }
  // Every point goes back to 1 so the next test starts untransformed; the size is kept.
  tables.point_power.assign(tables.point_power.size(), 1.0f);

  if (state.test_setup.save_active == 1) {
    // Channels 31 to 40 and 46 match the files opened when SAVE was set.
    for (int channel = tr_used_channel; channel <= dec_recs_channel; ++channel) channels.close(channel);
    channels.close(dec_iptrecs_channel);
  }
  if (state.season.monthly_mode) {
    // Monthly mode closes the six summary files (19 to 24) and the nine year-month files (50 to
    // 58).
    for (int c = 0; c < 6; ++c) channels.close(monthly_summary_first_channel + c);
    for (int c = 0; c < 9; ++c) channels.close(year_month_first_channel + c);
  }
  // Rewound so the next test's set-up reads the first climate block from the start.
  channels.rewind(climate_channel);
  climate.power_active = state.settings.power_setting;
}

void write_ensemble_map_files(std::span<const GridPoint> grid, NestResults& results, int ntest,
                              Channels& channels) {
  static const Format copy_line("(a)");
  static const Format map_row("(2f8.2,500f8.3)");
  static constexpr std::array<const char*, 5> names{"Test_CRSQ.txt", "Test_CVRE.txt", "Test_VRSQ.txt",
                                                   "Test_VRE.txt", "Test_VCE.txt"};
  // test_stats holds at most mxtst tests: the maps never read past them.
  const int tests = std::clamp(ntest, 0, static_cast<int>(mxtst));
  // At least one slot, so the row stays valid with no tests to show.
  std::vector<float> values(index(std::max(tests, 1)));
  std::string line;
  for (int s = 0; s < static_cast<int>(names.size()); ++s) {
    // Each of the five maps rewinds the parameters file and copies all its lines; `resize` pads
    // shorter lines and cuts longer ones to 100.
    channels.rewind(params_channel);
    // Channel 9 is reused for every map, each closed before the next opens.
    open_replacing(channels, climate_channel, names[index(s)]);
    while (std::optional<std::string> read = channels.read_line(params_channel)) {
      line = *read;
      line.resize(map_line_width, ' ');
      channels.write(climate_channel, copy_line.write({line}));
    }
    for (std::size_t i = 0; i < grid.size(); ++i) {
      for (int t = 1; t <= tests; ++t) {
        // Each point holds six statistics of `mxtst` tests, the maps using the first five; with
        // `mxtst` 10, point 1, statistic 2 and test 3 the index is (6 + 2) * 10 + 2 = 82, and an
        // index past the stored values shows 0.
        const std::size_t at = (i * 6 + index(s)) * index(mxtst) + index(t - 1);
        values[index(t - 1)] = at < results.test_stats.size() ? results.test_stat(static_cast<int>(i), s, t) : 0.0f;
      }
      // Longitude comes before latitude on every map row.
      channels.write(climate_channel, map_row.write({grid[i].longitude, grid[i].latitude,
                                                     std::span<const float>(values.data(), index(tests))}));
    }
    channels.close(climate_channel);
  }
}

}  // namespace quorvane

namespace quorvane {

void write_ensemble_maps(RunState& state, Console& console, Channels& channels) {
  (void)console;
  // Closed first so the map files can be written on channel 9; with a single test no maps are
  // written and only the files are closed.
  channels.close(climate_channel);
  if (state.ntest >= 2) write_ensemble_map_files(state.grid, state.nest_results, state.ntest, channels);
  channels.close(params_channel);
}

}  // namespace quorvane
