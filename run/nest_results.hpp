// Nest results and the model statistics lines.
//
// `store_accepted_nest` closes the work on an accepted nest: it takes the
// nest's accepted number, rescales its reconstruction to the pass's scaling
// target, stores its twelve year series and its statistics in the pass's
// nest tables (one column per nest the pass accepted, in nest order, each
// tagged with its accepted number), keeps the replicate statistics of a
// bootstrap pass under that number and the per-month statistics of monthly
// mode, and writes the model lines: one mod_stat line per accepted nest in
// pass 1, one boot_stat line per replicate for nest 1, and for the first
// accepted nest of pass 1 the summary lines in mod2_stat (also on the
// console) and mod1_stat, with the values kept for the ensemble maps. Model
// lines show the nest number.
//
// `nest_failure` writes the lines of a grid point and month whose last nest
// has no model (the regression found order 0) or was rejected while no nest
// of the pass was accepted; it does nothing otherwise.
//
// The scaling target is set at the first accepted nest of a pass: with
// SCALE 1 and nest 1 accepted, nest 1's own calibration mean and standard
// deviation (nest 1 keeps its values); with SCALE 2, or when nest 1 was not
// accepted in the pass, the calibration mean and standard deviation of the
// climate of the pass.
//
// Lines are appended to the texts of `ModelOutput`, which the caller writes
// to the console and the model statistics channels (`write_model_output`).
// The nest tables grow to the longest nest and the most nests seen and are
// reused; nothing is allocated per nest after that.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "methods/series_views.hpp"
#include "numerics/moments.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/nest_components.hpp"
#include "run/nest_verification.hpp"

namespace quorvane {

// The twelve year series of a nest, in table order.
enum NestSeries {
  series_recon,
  series_crns,
  series_cores,
  series_crsq,
  series_cvre,
  series_vrsq,
  series_vre,
  series_vce,
  series_rmse,
  series_leverage,
  series_predint,
  series_extrap,
  nest_series_count
};

// Columns of `nest_stats` (0-based): 0 CRSQ, 1 CVRE, 2 NYV, 3 VRSQ, 4 VRR,
// 5 VRE, 6 VCE, 7 and 8 the zeros of the verification record, 9 RMSE.
using NestStatRow = std::array<float, 10>;

// Statistics kept per replicate: CRSQ, CVRE, VRSQ, VRR, VRE, VCE, RMSE.
inline constexpr int replicate_stat_count = 7;
// A failed summary statistic in the mod1_stat line, shown as "NaN".
inline constexpr float summary_missing = -99.9f;
// The value of a nest series year that no nest has filled.
inline constexpr float nest_series_missing = -9.99f;

// The accepted nests of one pass, column by column in nest order. The
// accepted number of a nest is its count among pass 1's accepted nests: in
// pass 1 column c holds number c + 1, but a later pass that rejects a nest
// leaves it out, so the columns after it hold higher numbers than their
// place. `accepted_number` names each column's nest.
struct NestTables {
  int rows = 0;  // years a column holds: the longest nest of the month
  int cols = 0;  // nest columns
  std::vector<float> series;             // 12 tables, rows x cols each
  std::vector<YearSpan> model_span;      // by column
  std::vector<NestStatRow> nest_stats;   // by column
  std::vector<int> accepted_number;      // by column, from 1
  YearSpan last_nest_span;
  MeanSd scaling_target;
  bool target_set = false;

  int n_accepted() const { return static_cast<int>(model_span.size()); }
  MatrixView<float> table(int s) {
    return {series.data() + static_cast<std::ptrdiff_t>(s) * rows * cols, rows, cols, rows};
  }
  // Starts a pass of nests up to `rows` years long, at most `cols` of them:
  // every series is preset to -9.99 and no nest is accepted yet.
  void start_pass(int rows, int cols);
};

// replicate_stats(r, s, n): replicate r (1..NBOOT), statistic s, accepted
// nest n (1..nest_limit, its number in pass 1). A replicate that did not
// accept nest n leaves its entries at -9.99.
struct ReplicateStats {
  int replicates = 0;
  std::vector<float> values;

  // Clears every entry to -9.99; done when a month starts, so no value of
  // an earlier month or grid point can reach the medians.
  void clear(int nboot);
  float& at(int replicate, int stat, int nest) {
    return values[(static_cast<std::size_t>(replicate - 1) * replicate_stat_count +
                   static_cast<std::size_t>(stat)) *
                      nest_limit +
                  static_cast<std::size_t>(nest - 1)];
  }
};

// The per-month statistics of monthly mode, from nest 1 of pass 1.
struct MonthStats {
  float crsq = -9.99f, nyv = -9.99f, vrr = -9.99f, vre = -9.99f, vce = -9.99f;
  float cvre = -9.99f, vrsq = -9.99f, rmse = -9.99f;
};

// The summary values of a grid point and month, as mod1_stat shows them.
struct ModelSummary {
  float crsq = -9.99f, cvre = -9.99f, vr2 = -9.99f, vre = -9.99f, vce = -9.99f, rmse = -9.99f;
};

struct NestResults {
  NestTables tables;
  ReplicateStats replicate_stats;
  ModelSummary summary;
  std::array<MonthStats, 12> month_stats{};
  // test_stats(point, s, test): processing index, statistic (CRSQ, CVRE,
  // VRSQ, VRE, VCE, RMSE) and test (1..mxtst); 0 until written.
  std::vector<float> test_stats;
  float& test_stat(int point_index, int stat, int test);
};

// The columns of a model line that do not come from the nest itself.
struct ModelLineContext {
  int gpt = 0;     // point_number
  int num = 0;     // processing index of the grid point, from 1
  float lat = 0.0f, lon = 0.0f;
  std::string_view mon;  // 3 characters
  int dis = 0;     // max_dist truncated
  int nsr = 0;
  float ar1 = 0.0f;
};

// What the component and regression stages know of the nest.
struct NestFacts {
  int number = 0;  // nest number k
  YearSpan nest;
  int ntr = 0, eig = 0, ev1 = 0;
  int calib_length = 0, verif_length = 0;
  int calib_row = 0;  // row of the calibration start in the nest years
  std::span<const float> nest_cores;  // per nest year
  std::span<const float> leverage;    // per nest year: hat_values(j, j)
};

struct PassContext {
  int kboot = 1;  // 1 the observed data, K replicate K - 1
  int nboot = 0;
  bool detail_print = false;
  int scale = 1;
  int month = 12;       // 0-11 the months of monthly mode, 12 the season
  bool monthly_mode = false;
  int ntest = 1;
  int point_index = 0;  // processing index, 0-based
  int n_points = 0;     // grid points of the run
  bool bootstrap_pass() const { return nboot >= 10 && kboot >= 2; }
};

// Texts to write, one per destination.
struct ModelOutput {
  std::string console, mod_stat, mod1_stat, mod2_stat, boot_stat;
};

// Appends the texts to the console and their channels, and empties them.
void write_model_output(ModelOutput& out, Console& console, Channels& channels);

// One model line's values.
struct ModelLine {
  int first = 0;  // GPT, or the replicate number in boot_stat
  float lat = 0.0f, lon = 0.0f;
  std::string_view mon;
  int mod = 0, ifyr = 0, ilyr = 0, dis = 0, nsr = 0, ntr = 0, eig = 0, ev1 = 0, ord = 0;
  WhiteStats white;
  float ar1 = 0.0f;
  float crsq = 0, cvre = 0, vr2 = 0, vrr = 0, vre = 0, vce = 0, rmse = 0;
  int nyv = 0;
};

// mod_stat and boot_stat line (M1, B1).
std::string model_stat_line(const ModelLine& line);
// mod2_stat and console line of the first accepted nest (S1).
std::string summary_stat_line(int num, const ModelLine& line);
// mod1_stat line (S2): a value of -99.9 shows as "NaN".
std::string mod1_stat_line(float lat, float lon, const ModelSummary& summary);
// The summary values after the mod1_stat replacements (-99.9 for a value
// not above zero, and for a verification r squared not significant at 0.10).
ModelSummary mod1_summary(const NestStatRow& stats, int verif_length);

// Closes an accepted nest. `verdict.recon` is rescaled in place.
void store_accepted_nest(NestResults& results, NestPlan& plan, const PlannedNest& nest,
                         const NestFacts& facts, NestVerdict& verdict,
                         const ModelLineContext& context, const PassContext& pass,
                         ModelOutput& out);

enum class NestFailure { no_model, rejected };

// The failure lines of the last nest (`last_nest`) of a pass in which no
// nest was accepted. `white` are the nest's white statistics (missing for a
// nest without model), `ord` its order, `n_lagged` the screened columns and
// `n_nests` the nests of the month.
void nest_failure(NestFailure kind, NestResults& results, const NestFacts& facts,
                  const WhiteStats& white, int ord, int n_lagged, bool last_nest, int n_nests,
                  const ModelLineContext& context, const PassContext& pass, ModelOutput& out);

struct RunState;

// The stages in the run. Month m is 0-11 (monthly mode) or 12 (the season),
// kboot the pass from 1.
// A month starts (after `begin_month`): replicate statistics cleared, the
// month's statistics missing, the splice of the month reset.
void begin_nest_month(RunState& state, int month);
// A pass's nest loop starts (after `start_pass` of the plan): the nest
// tables sized to the pass's nests and preset.
void begin_nest_pass(RunState& state, std::span<const PlannedNest> nests);
// After `calibrate_nest` of `nest`: the failure lines of a nest without
// model, or the verification, acceptance and storing of a nest with one.
// Listing lines go to channel 11, model lines to the console and the model
// statistics channels.
void close_nest(RunState& state, int month, int kboot, const PlannedNest& nest, bool last_nest,
                Console& console, Channels& channels);

}  // namespace quorvane
