// The predictor pool of a grid point: per target month its screening banner,
// per pass the climate target, the lagged pool and its screening, the
// scan-mode-2 listing, and the no-ring retry.
//
// `begin_month` writes the month's banner on the listing. `predictor_pool`
// then, for one pass (0 the observed data, K replicate K), takes the month's
// climate target of the pass (its AR residuals when the climate is
// prewhitened), lags the chronologies of the pass's plane (|NLAG| columns per
// chronology found, lag t first) and screens them against the target over the
// calibration years: Pearson, Spearman and robust correlations are computed
// once per column and pass into storage reused across months and passes. The
// pool is left compacted to the kept columns, with their sources, distances,
// labels and `screen_corr`.
//
// Outcomes:
//   models         at least one column kept: the nest definition follows.
//   month_done     scan mode 2: the kept columns are listed on channel 31 and
//                  the month ends (no further passes).
//   retry          nothing kept: the failure line is written (mod_stat in
//                  pass 0; console and boot_stat in a later bootstrap pass),
//                  the radius is 500 km wider, every header has its own years
//                  again, and the point starts again from the search, all
//                  months from the first.
//   point_skipped  nothing kept although the search radius already reached
//                  the antipodal distance, so no wider search can change the
//                  pool: the point is reported on the listing and the console
//                  and left out.
// The lag-pool arrays are sized to the chronologies of the point and NLAG;
// nothing is allocated once they have reached that size.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "methods/screening.hpp"
#include "methods/series_views.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

struct RunState;

inline constexpr float retry_widening_km = 500.0f;

struct PredictorPool {
  // Years (rows, from the chronologies' common first year before the
  // screening, from the kept columns' first year after it) by lagged columns.
  int rows = 0;
  int cols = 0;
  std::vector<float> lagged_predictors;
  std::vector<int> lagged_depth;
  std::vector<YearSpan> lagged_span;  // cols + 1: the whole pool's span after the columns
  std::vector<int> lagged_source;     // 0-based header number of each column's chronology
  std::vector<float> screen_dist;
  std::vector<std::string> series_label;  // 90 characters, lag-tagged
  std::vector<std::string> site_label;    // per chronology found
  std::vector<float> screen_corr;         // per kept column
  int n_lagged = 0;
  int nsr = 0;              // lagged series offered to the screening
  float max_dist = -999.9f; // the farthest kept column
  float ar1 = 0.0f;         // first AR coefficient of the target's climate model
  std::vector<float> predictand_series;

  ScreenWork work{0, 0};
  std::string table;  // the screening's listing text of a pass

  LagPool view() {
    return {MatrixView<float>(lagged_predictors.data(), rows, cols, rows),
            MatrixView<int>(lagged_depth.data(), rows, cols, rows),
            lagged_span,
            lagged_source,
            screen_dist,
            series_label,
            n_lagged};
  }
};

enum class PoolOutcome { models, month_done, retry, point_skipped };

// The listing banner of target month `month` (0-11 the months, 12 the season).
void begin_month(RunState& state, int month, Channels& channels);

// The pool of target month `month` and pass `pass` (0 the observed data).
PoolOutcome predictor_pool(RunState& state, int month, int pass, Console& console, Channels& channels);

}  // namespace quorvane
