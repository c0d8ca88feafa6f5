/*
 * Calibrates one nest. The predictand is standardised in place on the calibration years, and each
 * candidate component is rated by its correlation with it. The candidates are then copied in entry
 * order and handed to `pcr`, which chooses the model order. For a nest with a model, the per-year
 * sample depths and hat-matrix leverages follow. `calibrate_nest` feeds the run state to
 * `nest_regression` and sends the collected text to the listing and chronology channels, and
 * `write_chronology_table` runs only for nest 1 of pass 1 once a model exists.
 */
#include "run/nest_regression.hpp"

#include <algorithm>
#include <string_view>

#include "format/format.hpp"
#include "numerics/correlation.hpp"
#include "numerics/moments.hpp"
#include "numerics/sorting.hpp"
#include "run/state.hpp"

namespace quorvane {

namespace {

// The plus-minus sign of the table heading is the one byte of the Latin-1
// and Mac Roman code pages, as the files have always held it.
constexpr std::string_view chronology_heading =
    "     LAT      LON     CORR     BETA    \xB1"
    "1 SE     DIST     GPN     LAT"
    "      LON    |-------------------------- CHRONOLOGIES USED ---------------------------|";

// Shorter series labels are padded with blanks to this width, so the fixed substrings taken for a
// table row (the last ends at offset 52 plus 38) stay in range.
constexpr std::size_t label_width = 90;

}  // namespace

void nest_regression(NestComponents& components, const Predictand& predictand,
                     const NestPeriods& periods, const RegressionSettings& settings,
                     NestRegression& out, std::string& listing,
                     const ChronologyTableInput* table, std::string& tr_used) {
  static const Format calibration_line("(/T30,'CALIBRATION PERIOD:',2I5/)");
  static const Format step_headings(
      "(' STEP  VAR   PCVAR    CORR   TSTAT     ',"
      "'RSQ    CUM    ARSQ     ERE    CVRE     AICC     BIC'/"
      "' ----  ---   -----    ----   -----     ',"
      "'---    ---    ----     ---    ----     ----     ---')");
  static const Format constant_line(
      "(1x,'  ==> NO VARIANCE IN THE PREDICTAND OVER THE CALIBRATION PERIOD -- NO MODEL')");

  // Reset first, so every early return leaves a no-model result whatever the previous nest left
  // here.
  out.nord = 0;
  out.explained = 0.0f;
  out.failure_lines_due = false;
  const YearSpan calib = periods.calibration;
  const int n = components.calib_length;

  // Every no-model exit goes through here; the failure lines are due only when this is the pass's
  // last nest and no nest before it was accepted.
  const auto no_model = [&]() {
    out.nord = 0;
    out.failure_lines_due = settings.last_nest && settings.n_accepted == 0;
  };
  if (!components.usable) return no_model();

  if (settings.detail_print) {
    const Arg args[] = {calib.first, calib.last};
    calibration_line.write_to(listing, args);
    step_headings.write_to(listing, {});
  }

  // Standardise the predictand on its calibration years, every year of it.
  const int position = calib.first - predictand.first_year;
  // Example: a calibration from 1901, a predictand from 1850 and n of 80 give position 51, so the
  // predictand must hold at least 131 values.
  if (position < 0 || position + n > static_cast<int>(predictand.values.size())) {
    throw std::invalid_argument("nest_regression: calibration outside the predictand");
  }
  // `target` is a view into the predictand, not a copy: after the standardisation below it holds
  // standardised values, which the correlations and `calib_target` then use.
  const std::span<float> target =
      predictand.values.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(n));
  const MeanSd moments = mnsd(target, 0);
  // The negated test also catches a NaN deviation, not only zero, which would make the division
  // below infinite.
  if (!(moments.standard_deviation > 0.0f)) {
    if (settings.detail_print) constant_line.write_to(listing, {});
    return no_model();
  }
  // Every year of the predictand is rescaled with the calibration moments, not only the
  // calibration years, and the change stays for the rest of the pass.
  for (float& v : predictand.values) v = (v - moments.mean) / moments.standard_deviation;

  // Rate the candidates.
  const int candidates = components.pc_cutoff;
  const int predictors = components.n_predictors;
  grow(out.candidate_r, static_cast<std::size_t>(candidates));
  // At least one slot, because with zero or one candidate entry_order[0] is still written below.
  grow(out.entry_order, static_cast<std::size_t>(std::max(candidates, 1)));
  grow(out.keys, static_cast<std::size_t>(candidates));
  grow(out.calib_scores, cells(n, candidates));
  grow(out.calib_target, static_cast<std::size_t>(n));
  grow(out.predictor_beta, static_cast<std::size_t>(predictors));
  grow(out.predictor_se, static_cast<std::size_t>(predictors));
  const MatrixView<float> unit = components.unit_pc_scores();
  const auto calibration_rows = [&](int component) {
    return unit.column(component).subspan(static_cast<std::size_t>(components.calib_row),
                                          static_cast<std::size_t>(n));
  };
  // A candidate is rated by its correlation alone: a one-component
  // cross-validation would enter no choice and no table.
  for (int i = 0; i < candidates; ++i) {
    const std::span<const float> u = calibration_rows(i);
    const float r = pearsn(u, target).r;
    out.candidate_r[static_cast<std::size_t>(i)] = r;
    // Squared, so that a strong negative correlation ranks like a strong positive one.
    out.keys[static_cast<std::size_t>(i)] = r * r;
  }
  if (candidates <= 1) {
    out.entry_order[0] = 0;
  } else {
    indexx(std::span<const float>(out.keys.data(), static_cast<std::size_t>(candidates)),
           std::span<int>(out.entry_order.data(), static_cast<std::size_t>(candidates)));
  }

  // Column i holds the calibration scores of the i-th candidate to enter, not of component i.
  const MatrixView<float> entered(out.calib_scores.data(), n, candidates, n);
  for (int i = 0; i < candidates; ++i) {
    const std::span<const float> u = calibration_rows(out.entry_order[static_cast<std::size_t>(i)]);
    std::copy(u.begin(), u.end(), entered.column(i).begin());
  }
  std::copy(target.begin(), target.end(), out.calib_target.begin());

  PcrInputs in;
  in.correlations = std::span<const float>(out.candidate_r.data(), static_cast<std::size_t>(candidates));
  // `pcr` gets the eigen system of all n_pcs components, while only the pc_cutoff candidates have
  // scores.
  in.eigenvectors = components.eigenvectors().corner(predictors, components.n_pcs);
  in.eigenvalues =
      std::span<const float>(components.eigenvalues.data(), static_cast<std::size_t>(components.n_pcs));
  in.entry_order = std::span<const int>(out.entry_order.data(), static_cast<std::size_t>(candidates));
  in.calib_scores = entered;
  in.calib_target = std::span<const float>(out.calib_target.data(), static_cast<std::size_t>(n));
  in.order_criterion = settings.order_criterion;
  // The stepwise table is written only with detail_print; otherwise a null listing is passed.
  const PcrResult chosen =
      pcr(in, std::span<float>(out.predictor_beta.data(), static_cast<std::size_t>(predictors)),
          std::span<float>(out.predictor_se.data(), static_cast<std::size_t>(predictors)),
          out.regression, settings.detail_print ? &listing : nullptr);
  // Order 0: the stepwise regression selected no component.
  if (chosen.order == 0) return no_model();
  out.nord = chosen.order;
  out.explained = chosen.explained;

  // Sample depth and leverage of every nest year.
  const int length = components.nest_length;
  grow(out.nest_cores, static_cast<std::size_t>(length));
  grow(out.leverage, static_cast<std::size_t>(length));
  const MatrixView<int> depth = components.predictor_depth();
  // A year's depth is the sum of its predictors' sample depths; for example, depths 12, 8 and 5
  // give 25.
  for (int j = 0; j < length; ++j) {
    int cores = 0;
    for (int k = 0; k < predictors; ++k) cores += depth(j, k);
    out.nest_cores[static_cast<std::size_t>(j)] = static_cast<float>(cores);
  }
  grow(out.selected, cells(length, out.nord));
  const MatrixView<float> raw = components.pc_scores();
  const MatrixView<float> selected(out.selected.data(), length, out.nord, length);
  // The first nord entered components, taken from the raw rather than unit-variance scores over
  // every nest year, form the design for the leverage.
  for (int i = 0; i < out.nord; ++i) {
    const std::span<const float> column = raw.column(out.entry_order[static_cast<std::size_t>(i)]);
    std::copy(column.begin(), column.end(), selected.column(i).begin());
  }
  // The leverage of every nest year is computed against the n calibration rows that start at
  // calib_row.
  hat_matrix(std::span<const float>(out.selected.data(), cells(length, out.nord)), length, out.nord,
             length, n, components.calib_row,
             std::span<float>(out.leverage.data(), static_cast<std::size_t>(length)), out.inversion);

  // Reached only after a model was chosen, so the table is written for nest 1 of pass 1 only when
  // that nest has a model.
  if (settings.pass == 1 && components.nest.number == 1 && table != nullptr) {
    write_chronology_table(components, out, *table, tr_used);
  }
}

void write_chronology_table(const NestComponents& components, const NestRegression& regression,
                            const ChronologyTableInput& table, std::string& tr_used) {
  static const Format heading("(a)");
  static const Format row("(a,f9.3,2f9.5,f9.1,i8,F8.2,F9.2,f9.3,4X,a,4x,a))");

  {
    const Arg args[] = {chronology_heading};
    heading.write_to(tr_used, args);
  }
  // Because predictors follow pool order, one forward-moving index matches each screened column to
  // at most one predictor, and unused columns keep beta and SE at 0.
  int k = 0;  // the nest's predictors come in pool order
  for (std::size_t i = 0; i < table.series_label.size(); ++i) {
    // The pool's labels are changed in place, so the padding and colons persist for later calls.
    std::string& label = table.series_label[i];
    if (label.size() < label_width) label.resize(label_width, ' ');
    // Degrees and minutes of the site's latitude and longitude.
    label[37] = ':';
    label[46] = ':';
    float beta = 0.0f;
    float se = 0.0f;
    if (k < components.n_predictors &&
        components.source_column[static_cast<std::size_t>(k)] == static_cast<int>(i)) {
      beta = regression.predictor_beta[static_cast<std::size_t>(k)];
      se = regression.predictor_se[static_cast<std::size_t>(k)];
      ++k;
    }
    const std::string_view text(label);
    // The 17 characters from offset 32 hold the coordinates the colons went into; the first 32
    // characters and the 38 from offset 52 fill the two text fields at the end of the row.
    const Arg args[] = {text.substr(32, 17),
                        table.screen_corr[i],
                        beta,
                        se,
                        table.screen_dist[i],
                        table.point_number,
                        table.latitude,
                        table.longitude,
                        table.best_power,
                        text.substr(0, 32),
                        text.substr(52, 38)};
    row.write_to(tr_used, args);
  }
}

void calibrate_nest(RunState& state, int kboot, bool last_nest, int n_accepted, Channels& channels) {
  RegressionSettings settings;
  settings.order_criterion = state.settings.order_criterion;
  // Detail lines are written in pass 1 and, when NBOOT is exactly 10, in every pass.
  settings.detail_print = kboot == 1 || state.test.nboot == 10;
  settings.pass = kboot;
  settings.last_nest = last_nest;
  settings.n_accepted = n_accepted;
  PredictorPool& pool = state.pool;
  // Only the first n_lagged entries of the pool's per-series arrays enter the chronology table.
  const std::size_t n = static_cast<std::size_t>(pool.n_lagged);
  const ChronologyTableInput table{std::span<std::string>(pool.series_label.data(), n),
                                   std::span<const float>(pool.screen_corr.data(), n),
                                   std::span<const float>(pool.screen_dist.data(), n),
                                   state.climate.point_number,
                                   state.climate.latitude,
                                   state.climate.longitude,
                                   state.climate.best_power};
  NestRegression& out = state.nest_regression;
  std::string& listing = out.listing_text;
  std::string& tr_used = out.tr_used_text;
  // Cleared for each nest, so the buffers hold only this nest's lines, and an empty buffer writes
  // nothing.
  listing.clear();
  tr_used.clear();
  // The span points into the pool's own series, so the standardisation in nest_regression rewrites
  // `pool.predictand_series` itself.
  const Predictand predictand{pool.predictand_series, state.climate.clim_first};
  nest_regression(state.nest_components, predictand, nest_periods(state), settings, out, listing,
                  &table, tr_used);
  if (!listing.empty()) channels.write(listing_channel, listing);
  if (!tr_used.empty()) channels.write(tr_used_channel, tr_used);
}

}  // namespace quorvane
