/*
 * Builds the predictor pool of one grid point for one target month and one pass. The pool storage
 * is sized and reused, the climate target is chosen, the chronologies of the pass's plane are
 * lagged and labelled, and the result is screened against the target. The number of kept columns
 * then picks the outcome. Scan mode 2 lists the kept columns and ends the month; one or more kept
 * columns lead on to the models. With none kept, the point is either retried with a radius widened
 * by retry_widening_km (header years restored), or skipped once the radius has reached
 * antipodal_km. `begin_month` writes the NLAG banner before the passes run.
 */
#include "run/predictor_pool.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "format/format.hpp"
#include "input/chronology_search.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

// Runs with NBOOT at or above this count as bootstrap runs, and only their later passes echo a
// failure to the console and boot_stat.
constexpr int min_bootstrap = 10;
// Put into the five summary statistics of a point whose pass kept no column.
constexpr float summary_failed = -9.99f;
constexpr std::size_t lag_tag_column = 82;  // columns 83-90 of a label
// Indexed by the lag within one chronology, from 0 to |NLAG|-1; the banners of `begin_month` cover
// |NLAG| up to 3.
constexpr std::string_view lag_tags[] = {" lag t 0", " lag t+1", " lag t+2"};

// Each matrix holds rows by cols cells, and lagged_span gets one extra entry for the span of the
// whole pool. The screening work is rebuilt only when it is too small in either dimension, and
// then takes the larger size of each dimension, so it never shrinks. For example, work sized 40 by
// 60 that now needs 30 columns by 80 years is rebuilt as 40 by 80.
void size_pool(PredictorPool& pool, int rows, int cols, int n_found, int calib_years) {
  pool.rows = rows;
  pool.cols = cols;
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  // resize keeps the storage once it has reached the point's size.
  pool.lagged_predictors.resize(cells);
  pool.lagged_depth.resize(cells);
  pool.lagged_span.resize(static_cast<std::size_t>(cols) + 1);
  pool.lagged_source.resize(static_cast<std::size_t>(cols));
  pool.screen_dist.resize(static_cast<std::size_t>(cols));
  pool.series_label.resize(static_cast<std::size_t>(cols));
  pool.site_label.resize(static_cast<std::size_t>(n_found));
  pool.screen_corr.resize(static_cast<std::size_t>(cols));
  if (pool.work.kept.size() < static_cast<std::size_t>(cols) ||
      pool.work.target.size() < static_cast<std::size_t>(calib_years)) {
    pool.work = ScreenWork(std::max(cols, static_cast<int>(pool.work.kept.size())),
                           std::max(calib_years, static_cast<int>(pool.work.target.size())));
  }
}

// Columns 33-49 of a label: the site's latitude and longitude in degrees and
// minutes, with ":" between degrees and minutes.
std::string site_coordinates(const std::string& label) {
  // Relies on the label holding at least 49 characters, which the padded series labels do.
  std::string text = label.substr(32, 17);
  text[5] = ':';
  text[14] = ':';
  return text;
}

// Writes one line per kept column (the first n_lagged, after the screening has compacted them).
// Each line holds the site's coordinates, correlation and distance, then the point's number,
// position and best_power, then label columns 1-32 and 53-90.
void list_kept_columns(const RunState& state, const PredictorPool& pool, Channels& channels) {
  static const Format heading(
      "('     LAT      LON     CORR      DIST     GPN     LAT      LON    ',"
      "'|-------------------------- CHRONOLOGIES USED ---------------------------|')");
  static const Format kept_line("(a,f9.3,f10.1,i8,F8.2,F9.2,f9.3,4X,a,4x,a))");
  const ClimatePreparation& climate = state.climate;
  channels.write(tr_used_channel, heading.write({}));
  for (int k = 0; k < pool.n_lagged; ++k) {
    const std::string& label = pool.series_label[static_cast<std::size_t>(k)];
    channels.write(tr_used_channel,
                   kept_line.write({site_coordinates(label), pool.screen_corr[static_cast<std::size_t>(k)],
                                    pool.screen_dist[static_cast<std::size_t>(k)], climate.point_number,
                                    climate.latitude, climate.longitude, climate.best_power,
                                    std::string_view(label).substr(0, 32), std::string_view(label).substr(52, 38)}));
  }
}

// One line serves every destination, with zeros and -999 in place of the model fields. The radius
// shown is the one that failed, because the caller widens it only after this call.
void write_failure(RunState& state, int month, int pass, Console& console, Channels& channels) {
  static const Format failure_line(
      "(I6,F7.2,F8.2,2x,a3,i5,3i6,5i5,T93,'---  NO TREE RINGS PASSED SCREENING, ',"
      "'SEARCH RADIUS INCREASED BY 500 KM  ---')");
  static const Format kboot_line("(/1x,'Kboot: ',i3)");
  const ClimatePreparation& climate = state.climate;
  const PredictorPool& pool = state.pool;
  const std::string line =
      failure_line.write({climate.point_number, climate.latitude, climate.longitude,
                          state.month_names[static_cast<std::size_t>(month)], 0, -999, -999,
                          static_cast<int>(state.chain.search_radius), pool.nsr, pool.n_lagged, 0, 0, 0});
  // Pass 0 is the observed data; a bootstrap run's pass 0 still reaches only mod_stat.
  if (pass == 0) channels.write(mod_stat_channel, line);
  if (state.test.nboot >= min_bootstrap && pass >= 1) {
    // The console numbers bootstrap passes from 1, so pass 2 prints as Kboot 3.
    console.write(kboot_line.write({pass + 1}));
    console.write(line);
    channels.write(boot_stat_channel, line);
  }
}

}  // namespace

// NLAG 1 and -1 both mean year t alone. A positive N spans t to t+N-1, and a negative N takes only
// t+|N|-1. Any other value writes no banner.
void begin_month(RunState& state, int month, Channels& channels) {
  static const Format year_t(
      "(/1x,'  ==> SCREEN TREE RINGS FOR CORRELATION WITH ',a4,' -- ',a,"
      "' -- YEAR T ONLY IS CONSIDERED -- * PASS')");
  static const Format years_t_t1(
      "(/1x,'  ==> SCREEN TREE RINGS FOR CORRELATION WITH ',a4,' -- ',a,"
      "' -- YEARS T,T+1 ONLY ARE CONSIDERED -- * PASS')");
  static const Format years_t_t2(
      "(/1x,'  ==> SCREEN TREE RINGS FOR CORRELATION WITH ',a4,' -- ',a,"
      "' -- YEARS T,T+1,T+2 ARE CONSIDERED -- * PASS')");
  static const Format year_t1(
      "(/1x,'  ==> SCREEN TREE RINGS FOR CORRELATION WITH ',a4,' -- ',a,"
      "' -- YEAR T+1 ONLY IS CONSIDERED -- * PASS')");
  static const Format year_t2(
      "(/1x,'  ==> SCREEN TREE RINGS FOR CORRELATION WITH ',a4,' -- ',a,"
      "' -- YEAR T+2 ONLY IS CONSIDERED -- * PASS')");
  const Format* banner = nullptr;
  switch (state.test.nlag) {
    case 1:
    case -1: banner = &year_t; break;
    case 2: banner = &years_t_t1; break;
    case 3: banner = &years_t_t2; break;
    case -2: banner = &year_t1; break;
    case -3: banner = &year_t2; break;
    default: return;
  }
  channels.write(listing_channel,
                 banner->write({state.test.dvar, state.month_names[static_cast<std::size_t>(month)]}));
}

PoolOutcome predictor_pool(RunState& state, int month, int pass, Console& console, Channels& channels) {
  static const Format grid_point_line("(1x,'Grid point ',i6,'  chronologies screened:',2x,i6)");
  static const Format enlarge_console(
      "(/1x,'NO TREE RINGS PASSED SCREENING, SO ENLARGE SEARCH RADIUS BY 500 KM AND TRY AGAIN!'/)");
  static const Format enlarge_listing(
      "(/'   ==> NO TREE RINGS PASSED SCREENING, SO ENLARGE SEARCH RADIUS BY 500 KM AND TRY AGAIN!'/)");
  static const Format unserved(
      "(/1x,'  ==> GRID POINT',i6,': NO TREE RINGS PASSED SCREENING AT ANY SEARCH RADIUS',"
      "' -- GRID POINT SKIPPED')");

  TreeRingChain& chain = state.chain;
  PredictorPool& pool = state.pool;
  ClimatePreparation& climate = state.climate;
  const TestParameters& test = state.test;
  const TestSettings& settings = state.test_setup.settings;
  const int lags = std::abs(test.nlag);
  const int n_found = chain.n_found;

  // There are |NLAG| columns per chronology, whichever sign NLAG has; for example, NLAG -2 with 12
  // chronologies found gives 24 columns.
  size_pool(pool, chain.rows, lags * n_found, n_found, settings.calibration.length());

  // Without climate AR models the reported AR1 is 0.
  pool.ar1 = climate.ar_models.empty() ? 0.0f : climate.ar_model(pass, month)[0];
  const std::span<const float> target = state.test_setup.climate_ar_active == 1
                                            ? climate.white_column(pass, month)
                                            : climate.replicate_column(pass, month);
  // The target is copied into the pool, because the screening reads it from there.
  pool.predictand_series.assign(target.begin(), target.end());

  ChronologyPlane plane{chain.plane(pass), chain.chron_start, chain.common_depth(), chain.common_first, chain.chron_span,
                        std::span<const int>(chain.found_chrons.data(), static_cast<std::size_t>(n_found))};
  LagPool lagged = pool.view();
  lagit(test.nlag, plane, lagged);

  // Column k = lags*j + lag keeps one chronology's lags adjacent, lag t first; with 3 lags,
  // chronology 2 at lag 1 is column 7. Labels and distances are set before the screening so that
  // they are compacted along with the kept columns.
  for (int j = 0; j < n_found; ++j) {
    const ChronologyHeader& header =
        state.headers[static_cast<std::size_t>(chain.found_chrons[static_cast<std::size_t>(j)])];
    pool.site_label[static_cast<std::size_t>(j)] = header.site;
    for (int lag = 0; lag < lags; ++lag) {
      const std::size_t k = static_cast<std::size_t>(lags * j + lag);
      std::string& label = pool.series_label[k];
      label = header.line;
      label.resize(series_label_width, ' ');
      label.replace(lag_tag_column, lag_tags[lag].size(), lag_tags[lag]);
      pool.screen_dist[k] = chain.found_dist[static_cast<std::size_t>(j)];
    }
  }

  const ScreenSettings screen_settings{test.nlag, test.armod, settings.screen, settings.ntail};
  const ScreenLabels labels{state.month_names[static_cast<std::size_t>(month)], test.dvar, pool.site_label};
  // Cleared so that only this pass's screening text reaches the listing.
  pool.table.clear();
  screen(lagged, pool.predictand_series, climate.clim_first, settings.calibration.first, settings.calibration.last,
         screen_settings, labels, pass + 1, pool.screen_corr, pool.work, pool.table);
  if (!pool.table.empty()) channels.write(listing_channel, pool.table);
  // This is the count after compaction, that is, the columns the screening kept.
  pool.n_lagged = lagged.n;

  // Stays at -999.9 when nothing was kept.
  pool.max_dist = -999.9f;
  for (int k = 0; k < pool.n_lagged; ++k) {
    pool.max_dist = std::max(pool.max_dist, pool.screen_dist[static_cast<std::size_t>(k)]);
  }

  // Scan mode 2 ends the month whatever the count, even with nothing kept, and never widens the
  // radius.
  if (state.scan_mode == 2) {
    console.write(grid_point_line.write({state.point + 1, pool.n_lagged}));
    list_kept_columns(state, pool, channels);
    return PoolOutcome::month_done;
  }

  // The number offered to the screening, before any column is dropped.
  pool.nsr = lags * n_found;
  if (pool.n_lagged >= 1) return PoolOutcome::models;

  // Every qualifying chronology already lay within the radius: a wider one
  // would offer the same pool, and the point would be retried without end.
  if (chain.search_radius >= antipodal_km) {
    const std::string text = unserved.write({climate.point_number});
    channels.write(listing_channel, text);
    console.write(text);
    return PoolOutcome::point_skipped;
  }
  // The point's summary values have no model behind them now.
  ModelSummary& summary = state.nest_results.summary;
  summary.crsq = summary.cvre = summary.vr2 = summary.vre = summary.vce = summary_failed;
  write_failure(state, month, pass, console, channels);
  // Widened after the failure line is written, so that line still shows the radius that failed.
  chain.search_radius += retry_widening_km;
  console.write(enlarge_console.write({}));
  channels.write(listing_channel, enlarge_listing.write({}));
  // Header years are restored before the search is rerun from the first month.
  restore_header_years(state);
  return PoolOutcome::retry;
}

}  // namespace quorvane
