/*
 * Plans the nested regression models of a screened predictor pool and builds each nest's principal
 * components. define_nests sets the nest year spans on pass 1, clips their ends to the later of
 * the two periods and lists them. start_pass then serves every defined nest on pass 1 and only the
 * nests accepted so far on later passes. accept_nest numbers the accepted nests. For one nest,
 * nest_components picks the pool columns covering all its years and drops those constant over the
 * calibration. It then standardises and optionally weights the rest, decomposes their correlation
 * matrix and scores the leading components. begin_nest_loop and build_nest_components connect
 * these steps to the run state, the listing channel and the console.
 */
#include "run/nest_components.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "format/format.hpp"
#include "methods/components.hpp"
#include "numerics/moments.hpp"
#include "platform/stop.hpp"
#include "run/state.hpp"

namespace quorvane {

namespace {

}  // namespace

int define_nests(const ScreenedPool& pool, const NestPeriods& periods, NestPlan& plan,
                 std::string& listing) {
  static const Format determine_line(
      "(/1x,'  ==> DETERMINE THE NUMBER OF NESTED REGRESSION MODELS')");
  static const Format count_line("(/1x,'  ==> NUMBER OF NESTED REGRESSION MODELS: ',I3)");
  static const Format list_line("((7x,'/',6(i5,1x,i5,' /')))");

  // The pool's column count is the upper bound for the nest count, and so the size of every nest
  // table.
  const std::size_t n = pool.span.size();
  if (n == 0) throw std::invalid_argument("define_nests: an empty pool has no nests");
  determine_line.write_to(listing, {});

  // nestedmodels may define as many nests as there are columns, so its
  // tables follow the pool and the limit is checked before anything is kept.
  grow(plan.spans, n);
  grow(plan.order, n);
  grow(plan.definition.first, n);
  grow(plan.definition.last, n);
  int n_nests = 0;
  // With one column, or with one chronology found, there is one nest spanning the first column's
  // years.
  if (n == 1 || pool.n_found == 1) {
    // The lag columns of a single chronology all share its span.
    plan.spans[0] = pool.span[0];
    n_nests = 1;
  } else {
    n_nests = nestedmodels(pool.span, std::span<YearSpan>(plan.spans.data(), n),
                           std::span<int>(plan.order.data(), n), plan.definition);
  }

  {
    const Arg args[] = {n_nests};
    count_line.write_to(listing, args);
  }
  // Holds each nest's first and last year side by side for the list line, six pairs to a line.
  grow(plan.listed, 2 * static_cast<std::size_t>(n_nests));
  for (int k = 0; k < n_nests; ++k) {
    plan.listed[2 * static_cast<std::size_t>(k)] = plan.spans[static_cast<std::size_t>(k)].first;
    plan.listed[2 * static_cast<std::size_t>(k) + 1] = plan.spans[static_cast<std::size_t>(k)].last;
  }
  {
    const Arg args[] = {
        std::span<const int>(plan.listed.data(), 2 * static_cast<std::size_t>(n_nests))};
    list_line.write_to(listing, args);
  }
  // An over-limit count returns before anything is stored; the caller writes the listing and then
  // throws the limit stop.
  if (n_nests > nest_limit) return n_nests;

  // No nest needs years after the later of the two periods.
  const int end = std::max(periods.calibration.last, periods.verification.last);
  plan.defined.reserve(nest_limit);
  plan.accepted.reserve(nest_limit);
  plan.defined.clear();
  plan.accepted.clear();
  for (int k = 0; k < n_nests; ++k) {
    YearSpan span = plan.spans[static_cast<std::size_t>(k)];
    // Nest 1600..2000 with calibration ending 1990 and verification ending 1950 gives end 1990, so
    // the nest becomes 1600..1990. Nests are numbered from 1.
    span.last = std::min(span.last, end);
    plan.defined.push_back({span, k + 1});
  }
  return n_nests;
}

// Builds the stop without throwing it, which leaves the throw to the caller.
Stop nest_limit_stop(int n_nests) {
  static const Format lines(
      "(/'> You are trying to process too many nested models: ',i7,'  vs',i7/"
      "1x,'> The program will not work. One way to fix this is to set the'/"
      "1x,'> starting year of the chronologies used to an earlier date in the'/"
      "1x,'> parameter file to reduce the number of nested models. Simple, huh?')");
  return Stop::limit(lines.write({n_nests, nest_limit}));
}

// The accepted count starts again at zero on every pass. Pass 1 also empties the accepted list,
// because it refills that list while walking the defined nests.
std::span<const PlannedNest> start_pass(NestPlan& plan, int pass) {
  plan.pass = pass;
  plan.n_accepted = 0;
  if (pass == 1) {
    plan.accepted.clear();
    return plan.defined;
  }
  return plan.accepted;
}

// If pass 1 defines nests 1, 2 and 3 and rejects nest 2, the accepted list holds (span 1, number
// 1) and (span 3, number 2). A later pass then runs only these two nests.
int accept_nest(NestPlan& plan, const PlannedNest& nest) {
  ++plan.n_accepted;
  // Pass 1's accepted nests take the places of the nest table in order, so
  // a later pass counts them 1, 2, ... as its nests and shows those numbers.
  if (plan.pass == 1) {
    plan.accepted.push_back({nest.span, plan.n_accepted});
    return plan.n_accepted;
  }
  // A later pass that rejects a nest must not move the nests after it onto
  // its place: each keeps the number pass 1 gave it.
  return nest.number;
}

void nest_components(const ScreenedPool& pool, const NestPeriods& periods, const PlannedNest& nest,
                     const ComponentSettings& settings, NestComponents& out, std::string& listing,
                     std::string& console) {
  static const Format model_line(
      "(/1x,'  ==> ',a,2x,'MODEL ',I4,3i6,' YEARS   CALIBRATION PERIOD:',2I6/)");
  static const Format outside_line(
      "(1x,'  ==> CALIBRATION PERIOD',2i6,' NOT WITHIN THE NEST YEARS',2i6,"
      "' -- NO MODEL')");
  static const Format constant_line(
      "(1x,'  ==> PREDICTOR',i4,' DROPPED: NO VARIANCE IN THE CALIBRATION PERIOD')");
  static const Format zero_eigen_line(
      "(1x,'  ==> COMPONENT',i4,' DROPPED: EIGENVALUE NOT ABOVE ZERO',e14.5)");
  static const Format eigen_heading(
      "(t16,'ORDER   EIGENVALUE   VARIANCE   CUMULATIVE     GUIOT PVP')");
  static const Format eigen_row("(t16,i5,f12.4,f12.4,f12.4,f15.4)");
  static const Format cutoff_line("(/t27,'EIGENVALUE ORDER CUTOFF CHOSEN: ',i3)");

  const YearSpan calib = periods.calibration;
  // Every output field is reset first, so any early return below leaves an unusable nest with zero
  // predictors and components.
  out.nest = nest;
  out.line_stats = NestLineStats{};
  out.ifyr = nest.span.first;
  out.ilyr = nest.span.last;
  out.nest_length = nest.span.length();
  out.calib_length = calib.length();
  out.verif_length = periods.verification.length();
  out.calib_row = calib.first - out.ifyr;
  out.usable = false;
  out.n_predictors = 0;
  out.n_pcs = 0;
  out.pc_cutoff = 0;
  if (out.nest_length < 1) throw std::invalid_argument("nest_components: a nest without years");

  if (settings.detail_print) {
    const Arg args[] = {settings.month,  nest.number, out.ifyr, out.ilyr,
                        out.nest_length, calib.first, calib.last};
    model_line.write_to(listing, args);
  }

  // The nest's predictors: the screened columns that cover all its years.
  const int columns = static_cast<int>(pool.span.size());
  grow(out.source_column, static_cast<std::size_t>(columns));
  int found = 0;
  // A column qualifies only if its span covers the whole nest. For a nest of 1700..1990, a column
  // of 1650..1980 is left out.
  for (int i = 0; i < columns; ++i) {
    const YearSpan s = pool.span[static_cast<std::size_t>(i)];
    if (s.first <= out.ifyr && s.last >= out.ilyr) out.source_column[static_cast<std::size_t>(found++)] = i;
  }
  out.n_predictors = found;
  // This is the nest's first row within the pool. The bounds are checked only when some column
  // qualified, since otherwise nothing is read.
  const int row0 = out.ifyr - pool.first_year;
  if (found > 0 && (row0 < 0 || row0 + out.nest_length > pool.values.rows ||
                    row0 + out.nest_length > pool.depth.rows)) {
    throw std::invalid_argument("nest_components: nest years outside the pool's rows");
  }
  grow(out.model_store, cells(out.nest_length, found));
  grow(out.depth_store, cells(out.nest_length, found));
  grow(out.predictor_corr, static_cast<std::size_t>(found));
  grow(out.predictor_mean, static_cast<std::size_t>(found));
  grow(out.predictor_sd, static_cast<std::size_t>(found));

  // A calibration that starts before the nest or ends after it would read
  // years the nest's predictors do not have.
  if (calib.first < out.ifyr || calib.last > out.ilyr || out.calib_length < 1) {
    if (settings.detail_print) {
      const Arg args[] = {calib.first, calib.last, out.ifyr, out.ilyr};
      outside_line.write_to(listing, args);
    }
    // The nest is left unusable with no components, so no regression can be fitted for it.
    return;
  }

  // Copy the predictors, leaving out any that is constant over the
  // calibration: it cannot be standardised.
  int kept = 0;
  for (int k = 0; k < found; ++k) {
    const int col = out.source_column[static_cast<std::size_t>(k)];
    const std::span<const float> values = pool.values.column(col).subspan(
        static_cast<std::size_t>(row0), static_cast<std::size_t>(out.nest_length));
    const std::span<const float> slice = values.subspan(static_cast<std::size_t>(out.calib_row),
                                                        static_cast<std::size_t>(out.calib_length));
    const auto [low, high] = std::minmax_element(slice.begin(), slice.end());
    // The calibration length is at least 1 here, so the slice is non-empty and both iterators can
    // be dereferenced. A slice whose minimum equals its maximum is constant.
    if (!(*low < *high)) {
      if (settings.detail_print) {
        const Arg args[] = {col + 1};
        constant_line.write_to(listing, args);
      }
      continue;
    }
    const std::size_t at = cells(out.nest_length, kept);
    std::copy(values.begin(), values.end(), out.model_store.begin() + static_cast<std::ptrdiff_t>(at));
    const std::span<const int> depth = pool.depth.column(col).subspan(
        static_cast<std::size_t>(row0), static_cast<std::size_t>(out.nest_length));
    std::copy(depth.begin(), depth.end(), out.depth_store.begin() + static_cast<std::ptrdiff_t>(at));
    // Compacts in place: `kept` never exceeds `k`, so only entries already read are overwritten.
    out.source_column[static_cast<std::size_t>(kept)] = col;
    out.predictor_corr[static_cast<std::size_t>(kept)] = pool.screen_corr[static_cast<std::size_t>(col)];
    ++kept;
  }
  out.n_predictors = kept;
  const int m = kept;
  // If every qualifying predictor was constant, the nest stays unusable.
  if (m == 0) return;
  out.usable = true;

  // Calibration slice, then the weighted correlation matrix and its
  // eigenvectors.
  grow(out.calib_store, cells(out.calib_length, m));
  grow(out.corr_store, cells(m, m));
  grow(out.eigenvalues, static_cast<std::size_t>(m));
  grow(out.eigen_work, static_cast<std::size_t>(m));
  const MatrixView<float> model = out.model_predictors();
  const MatrixView<float> slice(out.calib_store.data(), out.calib_length, m, out.calib_length);
  for (int k = 0; k < m; ++k) {
    // The calibration years are rows calib_row to calib_row + calib_length - 1 of each kept
    // predictor.
    for (int t = 0; t < out.calib_length; ++t) slice(t, k) = model(out.calib_row + t, k);
  }
  const bool weighting = settings.wgt != 0.0f;
  const std::span<float> means(out.predictor_mean.data(), static_cast<std::size_t>(m));
  const std::span<float> sds(out.predictor_sd.data(), static_cast<std::size_t>(m));
  const std::span<const float> weights(out.predictor_corr.data(), static_cast<std::size_t>(m));
  // The means and standard deviations crossw writes here are the calibration ones, reused below to
  // standardise every nest year.
  crossw(slice, weights, means, sds, out.eigenvectors(), weighting, settings.wgt, 0, listing);
  const int order = pca(out.eigenvectors(), std::span<float>(out.eigenvalues.data(), static_cast<std::size_t>(m)),
                        std::span<float>(out.eigen_work.data(), static_cast<std::size_t>(m)), 0, listing,
                        &console);

  // Without the decomposition no component is scored and the regression
  // finds no candidate.
  int n_pcs = order == 0 ? 0 : std::min(m, out.calib_length - 1);
  // Collinear predictors leave eigenvalues that are zero up to rounding; in
  // single precision that is anything within m ulps of the largest.
  const float zero_level = static_cast<float>(m) * FLT_EPSILON * std::max(out.eigenvalues[0], 0.0f);
  while (n_pcs > 0 && out.eigenvalues[static_cast<std::size_t>(n_pcs - 1)] <= zero_level) {
    if (settings.detail_print) {
      const Arg args[] = {n_pcs, out.eigenvalues[static_cast<std::size_t>(n_pcs - 1)]};
      zero_eigen_line.write_to(listing, args);
    }
    --n_pcs;
  }
  out.n_pcs = std::max(n_pcs, 0);

  // Standardise and weight every nest year as the calibration years were.
  for (int k = 0; k < m; ++k) {
    const std::span<float> x = model.column(k);
    const float mean = means[static_cast<std::size_t>(k)];
    const float sd = sds[static_cast<std::size_t>(k)];
    // The weight is |screening correlation| raised to the power wgt, so wgt 2 with a correlation
    // of 0.5 gives 0.25. With weighting on, a weight below min_weight is raised to it.
    float w = std::pow(std::fabs(weights[static_cast<std::size_t>(k)]), settings.wgt);
    if (weighting && w < min_weight) w = min_weight;
    for (float& v : x) {
      v = (v - mean) / sd;
      if (weighting) v *= w;
    }
    if (weighting) {
      // Weighting shifts the nest mean away from zero, so each weighted column is centred again
      // over all nest years.
      const float nest_mean = mnsd(x, 0).mean;
      for (float& v : x) v -= nest_mean;
    }
  }

  // Candidates: the components whose eigenvalue is at least the mean of the
  // retained ones. Only they can enter a regression, so only they are scored.
  float total = 0.0f;
  for (int i = 0; i < out.n_pcs; ++i) total += out.eigenvalues[static_cast<std::size_t>(i)];
  // When no component is retained the mean is 0, but the loops that divide by it do not run.
  const float mean_eigen = out.n_pcs > 0 ? total / static_cast<float>(out.n_pcs) : 0.0f;
  for (int i = 0; i < out.n_pcs; ++i) {
    // With eigenvalues 3, 1, 0.5 and 0.5 the mean is 1.25, so only the first reaches a ratio of 1
    // and the cutoff is 1.
    if (out.eigenvalues[static_cast<std::size_t>(i)] / mean_eigen >= 1.0f) ++out.pc_cutoff;
  }

  grow(out.score_store, cells(out.nest_length, out.pc_cutoff));
  grow(out.unit_store, cells(out.nest_length, out.pc_cutoff));
  grow(out.score_work, static_cast<std::size_t>(out.pc_cutoff));
  // Scores are formed from the first pc_cutoff eigenvector columns. With no candidates nothing is
  // scored.
  if (out.pc_cutoff > 0) {
    scores(model, out.pc_scores(), out.eigenvectors().corner(m, out.pc_cutoff),
           std::span<float>(out.score_work.data(), static_cast<std::size_t>(out.pc_cutoff)));
  }
  const MatrixView<float> raw = out.pc_scores();
  const MatrixView<float> unit = out.unit_pc_scores();
  for (int i = 0; i < out.pc_cutoff; ++i) {
    const float root = std::sqrt(out.eigenvalues[static_cast<std::size_t>(i)]);
    // Dividing each score by the square root of its eigenvalue gives the unit-scaled scores.
    for (int j = 0; j < out.nest_length; ++j) unit(j, i) = raw(j, i) / root;
  }

  // Ratios 2.4, 0.4 and 0.2 over three components give percents 80, 13.33 and 6.67, cumulative 80,
  // 93.33 and 100, and products 2.4, 0.96 and 0.192.
  if (settings.eigen_table) {
    eigen_heading.write_to(listing, {});
    float cumulative = 0.0f;
    float product = 1.0f;
    for (int i = 0; i < out.n_pcs; ++i) {
      const float ratio = out.eigenvalues[static_cast<std::size_t>(i)] / mean_eigen;
      const float percent = ratio / static_cast<float>(out.n_pcs) * 100.0f;
      cumulative += percent;
      product *= ratio;
      const Arg args[] = {i + 1, ratio, percent, cumulative, product};
      eigen_row.write_to(listing, args);
    }
    const Arg args[] = {out.pc_cutoff};
    cutoff_line.write_to(listing, args);
  }
}

// These are views onto the predictor pool's storage: n_lagged columns of `rows` rows each,
// column-major. They stay valid only while that storage is not resized.
ScreenedPool screened_pool(const RunState& state) {
  const PredictorPool& p = state.pool;
  const int n = p.n_lagged;
  ScreenedPool pool;
  pool.values = MatrixView<const float>(p.lagged_predictors.data(), p.rows, n, p.rows);
  pool.depth = MatrixView<const int>(p.lagged_depth.data(), p.rows, n, p.rows);
  pool.span = std::span<const YearSpan>(p.lagged_span.data(), static_cast<std::size_t>(n));
  pool.screen_corr = std::span<const float>(p.screen_corr.data(), static_cast<std::size_t>(n));
  // Row 0 of the pool is the first year of its summary span.
  pool.first_year = p.lagged_span[static_cast<std::size_t>(n)].first;
  pool.n_found = state.chain.n_found;
  return pool;
}

NestPeriods nest_periods(const RunState& state) {
  return {state.test_setup.settings.calibration, state.test_setup.settings.verification};
}

std::span<const PlannedNest> begin_nest_loop(RunState& state, int kboot, Channels& channels) {
  // Nests are defined only on the first pass. The listing is written before the limit check, so it
  // still shows the nests when the run stops.
  if (kboot == 1) {
    std::string listing;
    const int n_nests = define_nests(screened_pool(state), nest_periods(state), state.nest_plan, listing);
    channels.write(listing_channel, listing);
    if (n_nests > nest_limit) throw nest_limit_stop(n_nests);
  }
  return start_pass(state.nest_plan, kboot);
}

void build_nest_components(RunState& state, int month, int kboot, const PlannedNest& nest,
                           Console& console, Channels& channels) {
  ComponentSettings settings;
  settings.wgt = state.test.wgt;
  // Detailed lines are printed on pass 1, or on every pass when nboot is exactly 10; the
  // eigenvalue table appears on pass 1 only.
  settings.detail_print = kboot == 1 || state.test.nboot == 10;
  settings.eigen_table = kboot == 1;
  settings.month = state.month_names[static_cast<std::size_t>(month)];
  NestComponents& out = state.nest_components;
  std::string& listing = out.listing_text;
  std::string& console_text = out.console_text;
  // The text buffers are reused across nests, so they are cleared first. Each is written only if
  // this nest added text.
  listing.clear();
  console_text.clear();
  nest_components(screened_pool(state), nest_periods(state), nest, settings, out, listing,
                  console_text);
  if (!listing.empty()) channels.write(listing_channel, listing);
  if (!console_text.empty()) console.write(console_text);
}

}  // namespace quorvane
