// Grid-point climate preparation: the first stage of every grid point.
//
// `prepare_climate` reads the point's block of the climate field file and
// turns it into what the later stages take from the climate side: the
// season series (as anomalies when asked, power-transformed where that
// lowers its skewness), the variance F-test lines of the first test, the
// bootstrap replicates (or copies) of every climate column, the spline
// filtered season column of a time-dependent test, and the AR residuals and
// models of every climate column and pass. It writes the point's listing
// lines on channel 11 and the F-test lines on channels 70 and 71.
//
// Tables are year x column x plane, column-major within a plane: 12 month
// columns and the season column, rows from `clim_first`. The replicate
// planes are plane 0 the block as read (shifted and given the season
// column), plane p + 1 the climate of pass p (pass 0 the observed data, pass
// K replicate K). They are sized to the test's years and NBOOT + 1 passes at
// the first point that needs them and reused by every later point.
//
// The calibration and verification periods in force are restored from the
// saved periods and clipped to the season years before anything reads them.
// The run stops (Stop::fatal, the message also in the listing) when a
// period keeps fewer than three years, when the season series has no
// variance, or when the season column cannot be spline filtered. A point
// whose season has a value of zero or below is not power-transformed (one
// listing line says so).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "methods/autoregressive.hpp"
#include "methods/bootstrap.hpp"
#include "methods/series_views.hpp"
#include "methods/spline.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

struct RunState;

inline constexpr int climate_columns = 13;  // twelve months and the season
inline constexpr int season_column = 12;

// The power transformation acts on the season column alone: the twelve
// month columns, the targets of monthly mode, keep the units they were read
// in, so their reconstructions are never back-transformed.
inline bool target_transformed(int power_active, int month) { return power_active == 1 && month == season_column; }

// A stack of year x 13 planes, reallocated only when its size changes.
struct ClimatePlanes {
  int rows = 0;  // years each column can hold (the column stride)
  int planes = 0;
  std::vector<float> values;

  void size_to(int new_rows, int new_planes);
  MatrixView<float> plane(int p) {
    return {values.data() + static_cast<std::ptrdiff_t>(p) * rows * climate_columns, rows, climate_columns,
            rows};
  }
  // The first `years` values of one column of one plane.
  std::span<float> column(int p, int col, int years) { return plane(p).column(col).first(static_cast<std::size_t>(years)); }
};

struct ClimatePreparation {
  // Years of the season series (and of every column after the shift).
  int clim_years = 0;
  int clim_first = 0;
  int clim_last = 0;
  int point_number = 0;  // 1-based place in the grid coordinates file
  float latitude = 0.0f;
  float longitude = 0.0f;
  std::string block_header;

  ClimatePlanes replicates;                // plane 0 the block, plane p + 1 pass p
  ClimatePlanes white;                     // plane p: AR residuals of pass p
  std::vector<ar_coefficients> ar_models;  // [pass * climate_columns + column]
  std::vector<float> season_series;
  // The season after the power transformation, one column per processed
  // point (processing index), `point_climate_rows` apart.
  std::vector<float> point_climate;
  int point_climate_rows = 0;
  std::vector<int> processed_points;  // point numbers in processing order
  YearSpan climate_window;
  int power_active = 0;
  float best_power = 1.0f;
  int climate_copies = 0;

  // Scratch of the stage, sized once to the block's years.
  std::vector<float> work;
  std::vector<float> candidate;
  std::vector<float> smooth;
  bootstrap_setup boot;
  BootstrapWork boot_work;
  SplineWork spline_work;
  ArWork ar_work;

  std::span<float> replicate_column(int pass, int col) { return replicates.column(pass + 1, col, clim_years); }
  std::span<float> white_column(int pass, int col) { return white.column(pass, col, clim_years); }
  ar_coefficients& ar_model(int pass, int col) {
    return ar_models[static_cast<std::size_t>(pass * climate_columns + col)];
  }
};

// Statistics of the adaptive power transformation for one series.
struct SkewStats {
  float skewness = 0.0f;
  float skew_prob = 0.0f;  // two-sided normal probability of the skewness z
  float k2 = 0.0f;
  float k2_prob = 0.0f;
  float hinkley = 0.0f;    // (mean - biweight location) / biweight scale
};

struct PowerChoice {
  SkewStats before;
  SkewStats after;        // the winning candidate
  float best_power = 1.0f;
  bool active = false;    // false when the skewness is not significant
};

// Chooses the power (2.0, 1.95, ... 0.10, or the logarithm, applied as the
// power 0.04999995) whose transform of `x` has the smallest absolute
// skewness, when the skewness of `x` is significant (probability 0.2 or
// less). x is not changed; `work` and `candidate` need x.size() values.
PowerChoice choose_power(std::span<const float> x, std::span<float> work, std::span<float> candidate);

// The whole stage for the grid point `state.point`.
void prepare_climate(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
