// What follows the grid points of a test, and what follows all tests.
//
// `finish_test` closes the test's result files and writes the climate data
// table: the observed season series of every grid point side by side, year
// by year, under DVAR + "_Act_" + season code + ".txt". When any point of
// the test was power-transformed the table is named "_ptAct_" and is
// followed by the back-transformed "_iptAct_" table, in which each point's
// column is raised to 1/its own exponent (a point left untransformed keeps
// its values; a value below zero becomes -99.99). It then gives
// `power_active` back the test's setting.
//
// `write_ensemble_maps`, after the last of two or more tests, writes the
// five maps "Test_CRSQ.txt" ... "Test_VCE.txt": every line of the run-time
// parameters file at exactly 100 characters, then one row per grid point
// with the statistic of each test. Only the tests held in `test_stats` (at
// most `mxtst`) are read; a point or test without a value shows 0.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

struct RunState;
struct GridPoint;
struct NestResults;

// Per test: the exponent of each grid point's power transformation
// (1 for a point left untransformed), by processing index.
struct TestTables {
  std::vector<float> point_power;
  std::vector<float> row;  // work: one year of every point

  void keep_point_power(int point, int power_active, float best_power, std::size_t n_points);
};

// One climate data table. `columns` holds `n` columns of `rows` values
// apart, `years` of them used, from `first_year`.
struct ClimateTableInputs {
  int clim_first = 0, clim_last = 0, clim_years = 0;
  int calib_first = 0, calib_last = 0, verif_first = 0, verif_last = 0;
  std::span<const int> point_numbers;
  std::span<const float> columns;
  int rows = 0;
};
void write_climate_table(const ClimateTableInputs& in, std::string_view name, std::vector<float>& row,
                         Channels& channels);

void finish_test(RunState& state, Console& console, Channels& channels);

// The five maps from the parameters file (channel 8) and `results.test_stats`.
void write_ensemble_map_files(std::span<const GridPoint> grid, NestResults& results, int ntest,
                              Channels& channels);
// The end of the run: closes the climate field file, writes the maps when
// there were two or more tests, closes the parameters file.
void write_ensemble_maps(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
