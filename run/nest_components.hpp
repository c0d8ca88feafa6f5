// Nest definition and the principal components of every nest of a pass.
//
// A grid point's month is reconstructed from nested models: the screened
// pool is divided into nests, each a span of years over which a fixed subset
// of the screened columns is available. `define_nests` makes the nests in
// pass 1 (listing the count and the spans, and stopping the run when there
// are more than 100); `start_pass` chooses the nests a pass runs: pass 1 all
// it defined, every later pass exactly the nests pass 1 accepted, numbered
// 1, 2, ... in that order (the places pass 1 wrote them to in the nest
// table), so that a replicate never builds a model pass 1 did not keep. The acceptance stage records pass 1's verdicts with
// `accept_nest`.
//
// `nest_components` then works on one nest: it selects the nest's
// predictors from the pool, standardises and weights them on the
// calibration years, forms their correlation matrix, decomposes it and
// leaves, for the `pc_cutoff` candidate components the regression may
// enter, their scores in every nest year (raw and of unit variance). A
// predictor without variance over the calibration years, and a component
// whose eigenvalue is not above zero (collinear predictors, such as two
// chronologies of one stand), would divide by zero: they are dropped with a
// listing line. A nest whose calibration period does not lie within its
// years gets no components (`usable` false) and a listing line.
//
// Everything is held in caller-owned workspaces that grow to the largest
// nest seen and are then reused, so the nest loop allocates nothing once a
// month's first pass has run. Listing and console lines are appended to
// texts that the caller writes out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "methods/nests.hpp"
#include "methods/series_views.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "platform/stop.hpp"

namespace quorvane {

// The limit of nests per grid point and month.
inline constexpr int nest_limit = 100;

// The screened pool as the nest stages read it: column c of `values` and
// `depth` is screened column c, row 0 the year `first_year`.
struct ScreenedPool {
  MatrixView<const float> values;
  MatrixView<const int> depth;
  std::span<const YearSpan> span;      // one per screened column
  std::span<const float> screen_corr;  // one per screened column
  int first_year = 0;                  // pool_first
  int n_found = 0;                     // chronologies found around the point
};

// The calibration and verification periods in force.
struct NestPeriods {
  YearSpan calibration;
  YearSpan verification;
};

// A nest a pass runs: its years and its number among the nests of pass 1.
struct PlannedNest {
  YearSpan span;
  int number = 0;  // 1-based, as the model lines show it
};

// The nests of one grid point and month, made in pass 1.
struct NestPlan {
  std::vector<PlannedNest> defined;   // pass 1's nests, clipped; at most nest_limit
  std::vector<PlannedNest> accepted;  // the nests pass 1 accepted, numbered by acceptance
  int n_accepted = 0;                 // accepted in the current pass
  int pass = 0;                       // the pass in progress, from 1

  // nestedmodels' tables, as long as the largest pool seen.
  std::vector<YearSpan> spans;
  std::vector<int> order;
  std::vector<int> listed;  // first and last years, for the nest list line
  NestDefinitionWork definition{0};

  int n_nests() const { return static_cast<int>(defined.size()); }
};

// Defines the nests of the pool (pass 1; the pool holds at least one
// column), appends the definition lines to `listing` and returns the number
// of nests. The spans kept in `plan.defined` end no later than the later of
// the calibration and verification ends. When there are more than
// nest_limit nests the plan is left as it was: the caller writes the
// listing and throws `nest_limit_stop`.
int define_nests(const ScreenedPool& pool, const NestPeriods& periods, NestPlan& plan,
                 std::string& listing);

// The limit stop of too many nests, with its console lines.
Stop nest_limit_stop(int n_nests);

// The nests that pass `pass` (from 1) runs; resets the pass's accepted count.
std::span<const PlannedNest> start_pass(NestPlan& plan, int pass);

// Records that the current pass accepted `nest`; in pass 1 it then belongs
// to the nests every later pass runs, under its accepted number. Returns the
// accepted number (1-based): in pass 1 the count of nests accepted so far,
// in a later pass the nest's pass-1 number (`nest.number`), whatever the
// pass rejected before it.
int accept_nest(NestPlan& plan, const PlannedNest& nest);

// Per-nest settings read by the component stage.
struct ComponentSettings {
  float wgt = 0.0f;           // WGT: the weighting power, 0 no weighting
  bool detail_print = false;  // pass 1, or every pass when NBOOT is exactly 10
  bool eigen_table = false;   // pass 1 only
  std::string_view month;     // the label of the target month, 3 characters
};

// The model-line statistics of a nest, missing until the later stages
// compute them: the white statistics, then the summary values.
struct NestLineStats {
  float wrsq = -9.99f, wcvre = -9.99f, wr2 = -9.99f, wrr = -9.99f, wre = -9.99f, wce = -9.99f;
  float crsq = -9.99f, cvre = -9.99f, vr2 = -9.99f, vrr = -9.99f, vre = -9.99f, vce = -9.99f;
};

// The components of the nest in progress, with the storage they live in.
struct NestComponents {
  PlannedNest nest;
  int ifyr = 0, ilyr = 0, nest_length = 0;
  int calib_length = 0, verif_length = 0;
  int calib_row = 0;       // row of the calibration start in the nest years
  bool usable = false;     // false: the nest can have no model
  int n_predictors = 0;    // NTR
  int n_pcs = 0;           // EIG
  int pc_cutoff = 0;       // EV1
  NestLineStats line_stats;

  // Per predictor k: its pool column, screening correlation, calibration
  // mean and population standard deviation.
  std::vector<int> source_column;
  std::vector<float> predictor_corr, predictor_mean, predictor_sd;
  std::vector<float> eigenvalues, eigen_work;

  // Tables, column-major with the leading dimension given by the views.
  std::vector<float> model_store, calib_store, corr_store, score_store, unit_store;
  std::vector<int> depth_store;
  std::vector<float> score_work;
  std::string listing_text, console_text;  // the stage's lines, reused

  // nest_length x n_predictors: the predictors, standardised and weighted.
  MatrixView<float> model_predictors() { return view(model_store, nest_length, n_predictors); }
  MatrixView<int> predictor_depth() {
    return {depth_store.data(), nest_length, n_predictors, nest_length};
  }
  // n_predictors x n_predictors: the eigenvectors, one per column.
  MatrixView<float> eigenvectors() { return view(corr_store, n_predictors, n_predictors); }
  // nest_length x pc_cutoff: the candidates' scores before and after division
  // by sqrt(eigenvalue); the components past the cutoff are never scored.
  MatrixView<float> pc_scores() { return view(score_store, nest_length, pc_cutoff); }
  MatrixView<float> unit_pc_scores() { return view(unit_store, nest_length, pc_cutoff); }
  MatrixView<const float> pc_scores() const { return view(score_store, nest_length, pc_cutoff); }
  MatrixView<const float> unit_pc_scores() const { return view(unit_store, nest_length, pc_cutoff); }
  MatrixView<const float> eigenvectors() const { return view(corr_store, n_predictors, n_predictors); }

 private:
  static MatrixView<float> view(std::vector<float>& store, int rows, int cols) {
    return {store.data(), rows, cols, rows};
  }
  static MatrixView<const float> view(const std::vector<float>& store, int rows, int cols) {
    return {store.data(), rows, cols, rows};
  }
};

// Builds the components of `nest` from the pool. Appends the per-nest
// report lines (with `detail_print`), the eigenvalue table (with
// `eigen_table`) and any drop lines to `listing`, and an eigen
// decomposition failure line to `console`.
void nest_components(const ScreenedPool& pool, const NestPeriods& periods, const PlannedNest& nest,
                     const ComponentSettings& settings, NestComponents& out, std::string& listing,
                     std::string& console);

struct RunState;

// The screened pool of the month and pass, and the periods in force, as the
// run holds them.
ScreenedPool screened_pool(const RunState& state);
NestPeriods nest_periods(const RunState& state);

// The stage in the run, for target month `month` (0-11, 12 the season) and
// pass `kboot` (from 1): in pass 1 the nest definition, written to the
// listing, with the limit stop; then the nests the pass runs.
std::span<const PlannedNest> begin_nest_loop(RunState& state, int kboot, Channels& channels);

// The components of `nest` into `state.nest_components`; listing lines on
// channel 11, an eigen failure line on the console.
void build_nest_components(RunState& state, int month, int kboot, const PlannedNest& nest,
                           Console& console, Channels& channels);

}  // namespace quorvane
