/*
 * Closes the work on each nest of a grid point, month and pass. close_nest gathers what the
 * component and regression stages left in RunState and hands a nest with a model to verify_nest.
 * It then routes the verdict to store_accepted_nest or nest_failure. store_accepted_nest fills the
 * pass's NestTables column by column, along with the replicate, monthly and summary statistics in
 * NestResults. Both paths append fixed-format lines to a ModelOutput, which write_model_output
 * flushes and empties. begin_nest_month must run before a month's passes, and begin_nest_pass
 * before each pass's nests, because they reset the buffers that store_accepted_nest writes into.
 */
#include "run/nest_results.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "methods/verification.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

// Casts an int position or count to std::size_t for vector indexing and sizing.
std::size_t index(int i) { return static_cast<std::size_t>(i); }

// Each format is built once, on the first call, and shared by every later call. This one ends with
// an f10.3 field for RMSE, which the failure formats leave out.
const Format& m1_format() {
  static const Format f(
      "(I6,F7.2,F8.2,2x,a3,i5,3i6,5i5,f7.3,f8.3,2f7.3,2f8.3,2f7.3,f8.3,2f7.3,2f8.3,f10.3)");
  return f;
}

// F1 and F5/F6 differ only in their leading integers.
const Format& f1_format() {
  static const Format f(
      "(I6,F7.2,F8.2,2x,a3,i5,3i6,5i5,f7.3,f8.3,2f7.3,2f8.3,2f7.3,f8.3,2f7.3,2f8.3)");
  return f;
}

// Has the same fields as F1, after two leading integers: the processing index or replicate number,
// then GPT, as failure_line passes them.
const Format& f5_format() {
  static const Format f(
      "(2I6,F7.2,F8.2,2x,a3,i5,3i6,5i5,f7.3,f8.3,2f7.3,2f8.3,2f7.3,f8.3,2f7.3,2f8.3)");
  return f;
}

// Fills the columns shared by every model line: position and pool values from the context, nest
// years and counts from the facts, and the order passed in. The white and statistic fields stay
// zero for the caller to set.
ModelLine line_of(const ModelLineContext& c, const NestFacts& f, int ord) {
  ModelLine line;
  line.first = c.gpt;
  line.lat = c.lat;
  line.lon = c.lon;
  line.mon = c.mon;
  line.mod = f.number;
  line.ifyr = f.nest.first;
  line.ilyr = f.nest.last;
  line.dis = c.dis;
  line.nsr = c.nsr;
  line.ntr = f.ntr;
  line.eig = f.eig;
  line.ev1 = f.ev1;
  line.ord = ord;
  line.ar1 = c.ar1;
  line.nyv = f.verif_length;
  return line;
}

// The values of a failure line from LAT on (F1 without its GPT).
void failure_values(const ModelLine& l, std::vector<Arg>& args) {
  // The order matches F1 after its GPT field: nest columns, six white statistics, AR1 and six
  // calibration and verification statistics, with no RMSE.
  const Arg tail[] = {l.lat,       l.lon,       l.mon,       l.mod,       l.ifyr,      l.ilyr,
                      l.dis,       l.nsr,       l.ntr,       l.eig,       l.ev1,       l.ord,
                      l.white.wrsq, l.white.wcvre, l.white.wr2, l.white.wrr, l.white.wre,
                      l.white.wce, l.ar1,       l.crsq,      l.cvre,      l.vr2,       l.vrr,
                      l.vre,       l.vce};
  args.insert(args.end(), std::begin(tail), std::end(tail));
}

// Writes the caller's leading integers first (GPT for F1, or two values for F5) and then the
// shared tail, so one value list serves both formats.
std::string failure_line(const Format& format, std::initializer_list<int> leading,
                         const ModelLine& line) {
  std::vector<Arg> args;
  for (int v : leading) args.emplace_back(v);
  failure_values(line, args);
  return format.write(std::span<const Arg>(args));
}

// Writes only the nest columns up to the order; T78 jumps to a fixed column for the message, so no
// statistics appear.
std::string no_variance_line(int num, const ModelLine& l) {
  static const Format f(
      "(2I6,F7.2,F8.2,2x,a3,i5,3i6,5I5,T78,'--- NO VARIANCE CALIBRATED, NORD = 0 ---')");
  return f.write({num, l.first, l.lat, l.lon, l.mon, l.mod, l.ifyr, l.ilyr, l.dis, l.nsr, l.ntr,
                  l.eig, l.ev1, l.ord});
}

std::string kboot_line(int kboot) {
  static const Format f("(/1x,'Kboot: ',i3)");
  return f.write({kboot});
}

// The mod1_stat line of a point and month without a model: the position followed by five missing
// statistics.
std::string missing_summary_line(float lat, float lon) {
  static const Format f("(F6.2,F8.2,5f8.3)");
  const float m = statistic_missing;
  return f.write({lat, lon, m, m, m, m, m});
}

}  // namespace

// rows and cols are at least 1, so each table view has a positive size. The buffer only grows and
// is reused across passes. Only the first nest_series_count × rows × cols cells are preset, e.g.
// 12 × 300 × 4 = 14400 cells for a 300-year longest nest and 4 nests.
void NestTables::start_pass(int new_rows, int new_cols) {
  rows = std::max(new_rows, 1);
  cols = std::max(new_cols, 1);
  const std::size_t cells = index(nest_series_count) * index(rows) * index(cols);
  if (series.size() < cells) series.resize(cells);
  std::fill(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(cells),
            nest_series_missing);
  // Emptying the per-column vectors restarts n_accepted() at 0; reserving keeps the push_backs of
  // this pass from reallocating.
  model_span.clear();
  nest_stats.clear();
  accepted_number.clear();
  model_span.reserve(index(cols));
  nest_stats.reserve(index(cols));
  accepted_number.reserve(index(cols));
  last_nest_span = {};
  // The next accepted nest sets the scaling target afresh.
  target_set = false;
}

// A negative nboot gives zero replicates. The flat buffer holds replicates × replicate_stat_count
// × nest_limit values, all set to statistic_missing.
void ReplicateStats::clear(int nboot) {
  replicates = std::max(nboot, 0);
  values.assign(index(replicates) * index(replicate_stat_count) * index(nest_limit),
                statistic_missing);
}

// Test varies fastest, then statistic, then point. With mxtst 5, point 2, stat 1 and test 3 the
// entry is (2×6+1)×5+2 = 67. Test is 1-based, so test 1 maps to offset 0.
float& NestResults::test_stat(int point_index, int stat, int test) {
  return test_stats[(index(point_index) * 6 + index(stat)) * index(mxtst) + index(test - 1)];
}

void write_model_output(ModelOutput& out, Console& console, Channels& channels) {
  // The console first: the summary line shows there before its file copy.
  if (!out.console.empty()) console.write(out.console);
  if (!out.mod_stat.empty()) channels.write(mod_stat_channel, out.mod_stat);
  if (!out.mod1_stat.empty()) channels.write(mod1_stat_channel, out.mod1_stat);
  if (!out.mod2_stat.empty()) channels.write(mod2_stat_channel, out.mod2_stat);
  if (!out.boot_stat.empty()) channels.write(boot_stat_channel, out.boot_stat);
  // Every text is emptied after writing, so the same ModelOutput can collect the next nest's lines
  // without repeating these.
  out.console.clear();
  out.mod_stat.clear();
  out.mod1_stat.clear();
  out.mod2_stat.clear();
  out.boot_stat.clear();
}

// The 27 values follow m1_format field by field and end with RMSE in the f10.3 field.
std::string model_stat_line(const ModelLine& l) {
  return m1_format().write({l.first,       l.lat,       l.lon,      l.mon,      l.mod,
                            l.ifyr,        l.ilyr,      l.dis,      l.nsr,      l.ntr,
                            l.eig,         l.ev1,       l.ord,      l.white.wrsq, l.white.wcvre,
                            l.white.wr2,   l.white.wrr, l.white.wre, l.white.wce, l.ar1,
                            l.crsq,        l.cvre,      l.vr2,      l.vrr,      l.vre,
                            l.vce,         l.rmse});
}

// Unlike the model line, this drops the white statistics and AR1 and puts NYV, the verification
// length, between CVRE and the verification statistics.
std::string summary_stat_line(int num, const ModelLine& l) {
  static const Format f("(2I6,F7.2,F8.2,2x,a3,i5,3i6,5i5,f7.3,f8.3,i5,2f7.3,2f8.3,f10.3)");
  return f.write({num,   l.first, l.lat, l.lon, l.mon, l.mod,  l.ifyr, l.ilyr,
                  l.dis, l.nsr,   l.ntr, l.eig, l.ev1, l.ord,  l.crsq, l.cvre,
                  l.nyv, l.vr2,   l.vrr, l.vre, l.vce, l.rmse});
}

std::string mod1_stat_line(float lat, float lon, const ModelSummary& s) {
  static const Format line("(F6.2,F8.2,5a8,a10)");
  static const Format f8("(f8.3)");
  static const Format f10("(f10.3)");
  // Turns each statistic into fixed-width text so the line can show NaN. A missing value becomes
  // "NaN" padded with blanks to 8 or 10 characters. Any other value is formatted alone, and its
  // trailing newline is dropped so it fits an a field.
  auto text = [](float v, const Format& f, std::size_t width) {
    std::string t;
    if (v == summary_missing) {
      t = "NaN";
      t.resize(width, ' ');
    } else {
      t = f.write({v});
      if (!t.empty() && t.back() == '\n') t.pop_back();
    }
    return t;
  };
  const std::string crsq = text(s.crsq, f8, 8), cvre = text(s.cvre, f8, 8),
                    vr2 = text(s.vr2, f8, 8), vre = text(s.vre, f8, 8),
                    vce = text(s.vce, f8, 8), rmse = text(s.rmse, f10, 10);
  return line.write({lat, lon, crsq, cvre, vr2, vre, vce, rmse});
}

// Values not above zero become summary_missing, except RMSE, which is kept as is. VRSQ is also
// dropped when the one-tailed probability of its square root over verif_length years is 0.10 or
// more; e.g. VRSQ 0.04 is tested as r = 0.2.
ModelSummary mod1_summary(const NestStatRow& stats, int verif_length) {
  auto positive = [](float v) { return v <= 0.0f ? summary_missing : v; };
  ModelSummary s;
  s.crsq = positive(stats[0]);
  s.cvre = positive(stats[1]);
  s.vre = positive(stats[5]);
  s.vce = positive(stats[6]);
  s.rmse = stats[9];
  s.vr2 = stats[3];
  if (s.vr2 <= 0.0f) {
    s.vr2 = summary_missing;
  } else if (one_tailed_p(std::sqrt(s.vr2), verif_length) >= 0.10f) {
    // A verification of two years or fewer has no t: not significant.
    s.vr2 = summary_missing;
  }
  return s;
}

void store_accepted_nest(NestResults& results, NestPlan& plan, const PlannedNest& nest,
                         const NestFacts& facts, NestVerdict& verdict,
                         const ModelLineContext& context, const PassContext& pass,
                         ModelOutput& out) {
  NestTables& tables = results.tables;
  // accept_nest gives the nest's accepted number. col is the next free table column, taken before
  // the push_backs below count this nest.
  const int n = accept_nest(plan, nest);
  const int length = facts.nest.length();
  const int col = tables.n_accepted();
  tables.model_span.push_back(facts.nest);
  tables.accepted_number.push_back(n);

  // Rescale to the pass's target.
  std::span<float> recon = verdict.recon;
  // Mean and standard deviation of the nest's calibration years: facts.calib_length values from
  // row facts.calib_row.
  const MeanSd own = mnsd(recon.subspan(index(facts.calib_row), index(facts.calib_length)), 0);
  if (!tables.target_set) {
    // Nest 1 is the reference of SCALE 1; without it the climate is.
    if (pass.scale == 1 && facts.number == 1) {
      tables.scaling_target = own;
    } else {
      tables.scaling_target = {verdict.climate_mean, verdict.climate_sd};
    }
    tables.target_set = true;
  }
  const MeanSd target = tables.scaling_target;
  // Maps the calibration mean and spread onto the target, over every nest year. With own mean 0.2
  // and SD 0.5, and target 10 and 2, a value of 0.7 becomes 10 + (0.5 / 0.5) × 2 = 12.
  for (float& x : recon) x = target.mean + (x - own.mean) / own.standard_deviation * target.standard_deviation;

  NestStatRow stats{};
  stats[0] = verdict.final.crsq;
  stats[1] = verdict.final.cvre;
  // Slot 2 holds the verification length, stored as a float.
  stats[2] = static_cast<float>(facts.verif_length);
  stats[3] = verdict.final.vrsq;
  stats[4] = verdict.final.vrr;
  stats[5] = verdict.final.vre;
  stats[6] = verdict.final.vce;
  stats[7] = verdict.final.slot5;
  stats[8] = verdict.final.slot6;
  stats[9] = verdict.final.rmse;
  tables.nest_stats.push_back(stats);

  // The twelve year series of the nest.
  const float extrap =
      2.0f * static_cast<float>(verdict.nord + 1) / static_cast<float>(facts.calib_length);
  // The order matches series_crsq through series_rmse in the enum, which the s loop below relies
  // on.
  const float constants[] = {verdict.final.crsq, verdict.final.cvre, verdict.final.vrsq,
                             verdict.final.vre,  verdict.final.vce,  verdict.final.rmse};
  // Checking both bounds stops a nest longer than the rows set by begin_nest_pass at the last row.
  for (int j = 0; j < length && j < tables.rows; ++j) {
    const float h = facts.leverage[index(j)];
    tables.table(series_recon)(j, col) = recon[index(j)];
    tables.table(series_crns)(j, col) = static_cast<float>(facts.ntr);
    tables.table(series_cores)(j, col) = facts.nest_cores[index(j)];
    for (int s = 0; s < 6; ++s) tables.table(series_crsq + s)(j, col) = constants[s];
    tables.table(series_leverage)(j, col) = h;
    // The interval grows with leverage: RMSE 0.5 and leverage 0.21 give 1.64 × 0.5 × √1.21 =
    // 0.902.
    tables.table(series_predint)(j, col) = 1.64f * verdict.final.rmse * std::sqrt(1.0f + h);
    tables.table(series_extrap)(j, col) = extrap;
  }

  // Replicate statistics of a bootstrap pass, under the accepted number of
  // pass 1, so that a nest keeps its own entries when an earlier one failed.
  if (pass.bootstrap_pass() && pass.kboot - 1 <= results.replicate_stats.replicates &&
      n <= nest_limit) {
    // Pass kboot is replicate kboot − 1, so kboot 2 writes replicate 1. The bound checks keep
    // replicate and nest within the buffer sized by clear.
    const float values[replicate_stat_count] = {verdict.final.crsq, verdict.final.cvre,
                                                verdict.final.vrsq, verdict.final.vrr,
                                                verdict.final.vre,  verdict.final.vce,
                                                verdict.final.rmse};
    for (int s = 0; s < replicate_stat_count; ++s) {
      results.replicate_stats.at(pass.kboot - 1, s, n) = values[s];
    }
  }

  // Monthly mode: the month's statistics from nest 1 of pass 1.
  if (pass.monthly_mode && pass.month < 12 && n == 1 && pass.kboot == 1) {
    MonthStats& m = results.month_stats[index(pass.month)];
    m.crsq = stats[0];
    // Values not above zero become -9.99, and VRSQ not above 0.1 does too. CRSQ, VRR, NYV and RMSE
    // are copied unchanged.
    m.cvre = stats[1] <= 0.0f ? -9.99f : stats[1];
    m.nyv = stats[2];
    m.vrsq = stats[3] <= 0.1f ? -9.99f : stats[3];
    m.vrr = stats[4];
    m.vre = stats[5] <= 0.0f ? -9.99f : stats[5];
    m.vce = stats[6] <= 0.0f ? -9.99f : stats[6];
    m.rmse = stats[9];
  }

  // The order shown is verdict.nord, which backtracking in verify_nest may have lowered below the
  // regression's order.
  ModelLine line = line_of(context, facts, verdict.nord);
  line.white = verdict.white;
  line.crsq = stats[0];
  line.cvre = stats[1];
  line.vr2 = stats[3];
  line.vrr = stats[4];
  line.vre = stats[5];
  line.vce = stats[6];
  line.rmse = stats[9];
  // Only pass 1 writes mod_stat, one line per accepted nest.
  if (pass.kboot == 1) out.mod_stat += model_stat_line(line);
  // Keyed on the nest number rather than the accepted number; the line's first field becomes the
  // replicate number.
  if (pass.bootstrap_pass() && facts.number == 1) {
    ModelLine boot = line;
    boot.first = pass.kboot - 1;
    out.boot_stat += model_stat_line(boot);
  }
  // Only the first accepted nest of pass 1 gives the point's summary: S1 goes to the console and
  // mod2_stat, the mod1 replacements go to results.summary, and the S2 line is written.
  if (n == 1 && pass.kboot == 1) {
    const std::string s1 = summary_stat_line(context.num, line);
    out.console += s1;
    out.mod2_stat += s1;
    results.summary = mod1_summary(stats, facts.verif_length);
    out.mod1_stat += mod1_stat_line(context.lat, context.lon, results.summary);
    // Sized once, on first use, to cover every point of the run (and at least this one) and
    // zero-filled; later points reuse it.
    if (results.test_stats.empty()) {
      results.test_stats.assign(index(std::max(pass.n_points, pass.point_index + 1)) * 6 * index(mxtst),
                                0.0f);
    }
    // A test number outside 1..mxtst stores nothing.
    if (pass.ntest >= 1 && pass.ntest <= mxtst) {
      const float values[6] = {results.summary.crsq, results.summary.cvre, results.summary.vr2,
                               results.summary.vre,  results.summary.vce,  results.summary.rmse};
      for (int s = 0; s < 6; ++s) results.test_stat(pass.point_index, s, pass.ntest) = values[s];
    }
  }
  // The span is inclusive: a 291-year nest from 1700 gives 1700–1990.
  tables.last_nest_span = {facts.nest.first, facts.nest.first + length - 1};
}

void nest_failure(NestFailure kind, NestResults& results, const NestFacts& facts,
                  const WhiteStats& white, int ord, int n_lagged, bool last_nest, int n_nests,
                  const ModelLineContext& context, const PassContext& pass, ModelOutput& out) {
  // Lines are written only for the last nest of a pass that accepted none. Any earlier nest, or a
  // pass with an accepted nest, produces no output here.
  if (!last_nest || results.tables.n_accepted() != 0) return;
  // Returns the summary to its -9.99 defaults, so no earlier point's values remain.
  results.summary = ModelSummary{};

  ModelLine line = line_of(context, facts, ord);
  // F3 shows the nest's own predictors, the other failure lines the
  // screened columns.
  const ModelLine nest_line = line;
  // The other failure lines show the screened column count in NTR; a nest without a model shows
  // zeroed white statistics.
  line.ntr = n_lagged;
  line.white = kind == NestFailure::no_model ? WhiteStats{} : white;
  line.crsq = line.cvre = line.vr2 = line.vrr = line.vre = line.vce = statistic_missing;

  // Pass-1 lines of a nest without a model depend on detail_print, while those of a rejected nest
  // below depend on kboot == 1. Both add replicate lines only in a bootstrap pass.
  if (kind == NestFailure::no_model) {
    if (pass.detail_print) {
      out.mod_stat += failure_line(f1_format(), {context.gpt}, line);
      out.mod1_stat += missing_summary_line(context.lat, context.lon);
      const std::string f3 = no_variance_line(context.num, nest_line);
      out.console += f3;
      out.mod2_stat += f3;
    }
    if (pass.bootstrap_pass()) {
      out.boot_stat += failure_line(f5_format(), {context.num, context.gpt}, line);
      out.console += kboot_line(pass.kboot);
      out.console += no_variance_line(context.num, nest_line);
    }
    return;
  }

  if (pass.detail_print) out.console += no_variance_line(context.num, nest_line);
  if (pass.kboot == 1) {
    out.mod_stat += failure_line(f1_format(), {context.gpt}, line);
    out.mod1_stat += missing_summary_line(context.lat, context.lon);
  }
  // Replicate lines of a rejected nest appear only when the month has a single nest. The boot_stat
  // copy leads with the replicate number instead of the processing index.
  if (pass.bootstrap_pass() && n_nests == 1) {
    out.console += kboot_line(pass.kboot);
    out.console += failure_line(f5_format(), {context.num, context.gpt}, line);
    out.boot_stat += failure_line(f5_format(), {pass.kboot - 1, context.gpt}, line);
  }
}

namespace {

// num is made 1-based from the 0-based state.point, and dis truncates max_dist toward zero.
ModelLineContext line_context(const RunState& state, int month) {
  ModelLineContext c;
  c.gpt = state.climate.point_number;
  c.num = state.point + 1;
  c.lat = state.climate.latitude;
  c.lon = state.climate.longitude;
  c.mon = state.month_names[index(month)];
  c.dis = static_cast<int>(state.pool.max_dist);
  c.nsr = state.pool.nsr;
  c.ar1 = state.pool.ar1;
  return c;
}

PassContext pass_context(const RunState& state, int month, int kboot) {
  PassContext p;
  p.kboot = kboot;
  p.nboot = state.test.nboot;
  // Holds in pass 1 and, when NBOOT is exactly 10, in every replicate pass as well.
  p.detail_print = kboot == 1 || state.test.nboot == 10;
  p.scale = state.test.scale;
  p.month = month;
  p.monthly_mode = state.season.monthly_mode;
  p.ntest = state.ntest;
  p.point_index = state.point;
  p.n_points = static_cast<int>(state.grid.size());
  return p;
}

}  // namespace

void begin_nest_month(RunState& state, int month) {
  NestResults& results = state.nest_results;
  // With fewer than 10 replicates no bootstrap pass runs, so the replicate buffer is cleared to
  // zero size.
  results.replicate_stats.clear(state.test.nboot >= 10 ? state.test.nboot : 0);
  // Month 12, the season, has no entry in month_stats.
  if (month < 12) results.month_stats[index(month)] = MonthStats{};
  state.splicing.start_month(state.test.nboot);
}

// Rows come from the longest planned nest (at least 1) and columns from the planned count, so
// every nest the pass can accept has a column.
void begin_nest_pass(RunState& state, std::span<const PlannedNest> nests) {
  int rows = 1;
  for (const PlannedNest& nest : nests) rows = std::max(rows, nest.span.length());
  state.nest_results.tables.start_pass(rows, static_cast<int>(nests.size()));
}

void close_nest(RunState& state, int month, int kboot, const PlannedNest& nest, bool last_nest,
                Console& console, Channels& channels) {
  NestComponents& comp = state.nest_components;
  NestRegression& reg = state.nest_regression;
  NestResults& results = state.nest_results;
  const ModelLineContext context = line_context(state, month);
  const PassContext pass = pass_context(state, month, kboot);
  // Pass 1 counts all planned nests; replicate passes count only the nests the plan lists as
  // accepted.
  const int n_nests = kboot == 1 ? state.nest_plan.n_nests()
                                 : static_cast<int>(state.nest_plan.accepted.size());

  NestFacts facts;
  facts.number = nest.number;
  facts.nest = {comp.ifyr, comp.ilyr};
  facts.ntr = comp.n_predictors;
  facts.eig = comp.n_pcs;
  facts.ev1 = comp.pc_cutoff;
  facts.calib_length = comp.calib_length;
  facts.verif_length = comp.verif_length;
  facts.calib_row = comp.calib_row;
  // facts holds spans over the regression's cores and leverage rather than copies of them.
  facts.nest_cores = reg.nest_cores;
  facts.leverage = reg.leverage;

  ModelOutput out;
  std::string listing;
  // Order 0 means the regression kept no predictor, so no verification runs and only failure lines
  // can follow.
  if (reg.nord == 0) {
    nest_failure(NestFailure::no_model, results, facts, WhiteStats{}, 0, state.pool.n_lagged,
                 last_nest, n_nests, context, pass, out);
  } else {
    const NestPeriods periods = nest_periods(state);
    const int pass_index = kboot - 1;
    VerificationInputs in;
    in.number = nest.number;
    in.nest = facts.nest;
    in.calibration = periods.calibration;
    in.verification = periods.verification;
    in.unit_pc_scores = comp.unit_pc_scores();
    in.candidate_r = reg.candidate_r;
    in.entry_order = reg.entry_order;
    in.nord = reg.nord;
    in.predictand = state.pool.predictand_series;
    // The climate column of this pass's replicate and month; pass 1 reads replicate index 0.
    in.climate = state.climate.replicate_column(pass_index, month);
    in.clim_first = state.climate.clim_first;
    in.backtracking = state.settings.backtracking == "YES";
    in.rewhiten = state.test_setup.chron_ar_active == 1;
    in.redden = state.test_setup.climate_ar_active == 1;
    // When the climate has no AR models, climate_model stays null, which verify_nest treats as AR
    // order 0.
    in.climate_model = state.climate.ar_models.empty() ? nullptr : &state.climate.ar_model(pass_index, month);
    in.climate_window = state.climate.climate_window;
    in.detail_print = pass.detail_print;
    in.first_pass = kboot == 1;
    NestVerdict verdict = verify_nest(in, state.nest_verification, listing);
    if (verdict.accepted()) {
      store_accepted_nest(results, state.nest_plan, nest, facts, verdict, context, pass, out);
    } else {
      nest_failure(NestFailure::rejected, results, facts, verdict.white, verdict.nord,
                   state.pool.n_lagged, last_nest, n_nests, context, pass, out);
    }
  }
  // The listing is written before the model lines, and only when verify_nest produced text.
  if (!listing.empty()) channels.write(listing_channel, listing);
  write_model_output(out, console, channels);
}

}  // namespace quorvane
