// Nest regression and model order: the calibration of one nest.
//
// `nest_regression` continues the nest loop after the components of a nest
// are built: it standardises the predictand on the calibration years (in
// place, for the rest of the pass), rates each candidate component by its
// correlation with the predictand and by the leave-one-out CVRE of its own
// regression, enters the candidates by decreasing squared correlation into
// the stepwise regression, which chooses the model order NORD, and, for a
// nest with a model, sums the sample depths of its predictors and computes
// the leverage of every nest year from the selected components. For nest 1
// of pass 1 it writes the chronology table of the grid point.
//
// A nest gets no model (NORD 0) when the regression selects nothing, when
// its components could not be built, or when the predictand is constant over
// the calibration years (a listing line says so; it cannot be standardised).
// When that happens to the last nest of a pass in which no nest was
// accepted, `failure_lines_due` tells the model statistics stage to write
// its failure lines.
//
// The workspaces grow to the largest nest seen and are reused, so a nest
// allocates nothing once the month's first pass has run.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "methods/regression.hpp"
#include "numerics/linear_algebra.hpp"
#include "run/nest_components.hpp"

namespace quorvane {

struct RegressionSettings {
  int order_criterion = order_by_t;
  bool detail_print = false;  // pass 1, or every pass when NBOOT is exactly 10
  int pass = 1;
  bool last_nest = false;     // the last nest the pass runs
  int n_accepted = 0;         // nests of the pass accepted before this one
};

// The predictand of the month and pass: `values` from year `first_year`.
struct Predictand {
  std::span<float> values;
  int first_year = 0;
};

// What the chronology table shows of the pool and the grid point. The labels
// are the screened columns' 90-character series labels; colons are put into
// their latitude and longitude in place.
struct ChronologyTableInput {
  std::span<std::string> series_label;
  std::span<const float> screen_corr;
  std::span<const float> screen_dist;
  int point_number = 0;
  float latitude = 0.0f;
  float longitude = 0.0f;
  float best_power = 1.0f;
};

struct NestRegression {
  int nord = 0;                    // the components entry_order[0 .. nord-1]
  float explained = 0.0f;          // R2 of the order, a fraction
  bool failure_lines_due = false;  // no model, last nest, nothing accepted

  // Per candidate component (by component number): r with the calibration
  // predictand.
  std::vector<float> candidate_r;
  std::vector<int> entry_order;    // the candidates, by decreasing r squared
  std::vector<float> predictor_beta, predictor_se;  // per predictor, nord >= 1
  std::vector<float> nest_cores;   // per nest year: sample depths summed
  std::vector<float> leverage;     // per nest year: the hat-matrix diagonal

  // Work storage.
  std::vector<float> keys, calib_scores, calib_target, selected;
  RegressionWork regression;
  InversionWork inversion;
  std::string listing_text, tr_used_text;  // the stage's lines, reused
};

// Calibrates the nest of `components`. Appends the stepwise table (with
// detail_print) and any no-model line to `listing`, and, for nest 1 of pass
// 1 with a model when `table` is given, the chronology table to `tr_used`.
void nest_regression(NestComponents& components, const Predictand& predictand,
                     const NestPeriods& periods, const RegressionSettings& settings,
                     NestRegression& out, std::string& listing,
                     const ChronologyTableInput* table, std::string& tr_used);

// The chronology table: its header and one line per screened column, with
// the coefficient and standard-error value of the nest's predictor drawn
// from that column (0 for a column that is not one of its predictors).
void write_chronology_table(const NestComponents& components, const NestRegression& regression,
                            const ChronologyTableInput& table, std::string& tr_used);

struct RunState;

// The stage in the run: calibrates `state.nest_components` into
// `state.nest_regression` against the pool's predictand, for pass `kboot`
// (from 1); `last_nest` and `n_accepted` as in RegressionSettings. Listing
// lines on channel 11, the chronology table on channel 31.
void calibrate_nest(RunState& state, int kboot, bool last_nest, int n_accepted, Channels& channels);

}  // namespace quorvane
