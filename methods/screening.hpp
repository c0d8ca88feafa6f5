// The predictor pool of one grid point, target month and pass: lagging and
// correlation screening.
//
// `lagit` turns the chronologies found around a grid point into lagged
// predictor columns: each chronology at the year of the climate value (lag
// t) and, as NLAG asks, at the following one or two years (t+1, t+2).
// `screen` correlates every lagged column with the climate target over the
// calibration years by Pearson, Spearman and the robust biweight
// correlation (optionally after an AR(1) prewhitening of both sides), keeps
// the columns that all three find significant, relaxes the level by 5% at a
// time while none passes, and compacts the pool to the kept columns, each
// with `screen_corr`, the mean of its three correlations. The correlations
// are computed once per call; the relaxing rounds only re-test them.
//
// The pool lives in the caller's tables (`LagPool`), row 0 = the pool's
// first year: before screening the common first year of the chronologies,
// after a compaction the earliest first year of the kept columns. Absent
// values are -9.99 (-99 in the depths). A robust correlation that could not
// be formed (its -9.99 flag) never passes; a correlation of +-1 is
// significant at every level. The three limit breaches stop the program
// (Stop, no pause); an empty result is n = 0.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "methods/autoregressive.hpp"
#include "methods/series_views.hpp"
#include "numerics/correlation.hpp"

namespace quorvane {

inline constexpr float pool_missing = -9.99f;
inline constexpr int pool_depth_missing = -99;
// Internal limits of the screening: lagged columns and climate years.
inline constexpr int screen_max_series = 500;
inline constexpr int screen_max_climate_years = 600;

// Views on the run's pool tables. Column c of `values` and `depth` is lagged
// column c; `span` needs one entry more than the columns, for the span of the
// whole pool; `source` is the header number of the chronology of a column,
// `dist` its distance and `label` its series label (these three are moved
// along when the pool is compacted).
struct LagPool {
  MatrixView<float> values;
  MatrixView<int> depth;
  std::span<YearSpan> span;
  std::span<int> source;
  std::span<float> dist;
  std::span<std::string> label;
  int n = 0;  // n_lagged
};

// The chronologies of one pass: `values` holds each chronology found over
// its own years only, one after the other in found order, the j-th from
// `start[j]` (a long series does not make every other one carry absent
// values over its years); `depth` their sample depths, column j = the j-th
// chronology found, row 0 = `depth_first_year`; `chron_span` the span of
// every header, and `found_chrons` the header numbers of the chronologies
// found.
struct ChronologyPlane {
  std::span<const float> values;
  std::span<const std::size_t> start;
  MatrixView<const int> depth;
  int depth_first_year = 0;
  std::span<const YearSpan> chron_span;
  std::span<const int> found_chrons;
};

// Builds |nlag| columns per chronology found, lag t first, into pool (the
// columns used are first reset to the absent values over all rows), sets
// their spans, the span of the whole pool in span[n], their sources and
// pool.n. nlag must be -3 .. 3 but not 0, and the pool must hold the columns
// (std::invalid_argument otherwise: the run checks its lag-pool limit first).
void lagit(int nlag, const ChronologyPlane& chronologies, LagPool& pool);

struct ScreenSettings {
  int nlag = 1;
  int armod = 0;    // -1: AR(1) prewhitening of both sides
  int screen = 90;  // level 1 - alpha in percent; below 0: |screen|/100 is a bare r limit
  int ntail = 2;    // 2 both tails, 1 positive, -1 negative
};

// What the correlation table shows beside the numbers.
struct ScreenLabels {
  std::string_view month;                   // 3 characters
  std::string_view dvar;                    // 4 characters
  std::span<const std::string> site_label;  // per chronology found
};

// Caller-owned work storage sized once for the largest pool and
// calibration; reused across months and passes.
struct ScreenWork {
  ScreenWork(int max_columns, int max_calib_years);
  std::vector<float> target, predictor, work1, work2;
  std::vector<float> corr, probability;  // three per lagged column: Pearson, Spearman, robust
  std::vector<int> kept;
  SpearmanRanks target_ranks;
  ArWork ar;
};

// Screens pool.n lagged columns against `predictand` (the climate target
// from year clim_first) over calib_first..calib_last. On return pool.n is the
// number kept, the pool is compacted to them in column order and
// screen_corr[0 .. pool.n-1] holds their mean correlations (screen_corr is
// cleared over its whole length in every round). In pass 1 the correlation
// table and each round's summary are appended to `listing`. A column whose
// span lacks a calibration year is never correlated nor kept: its row shows
// zeros with "_" marks, and in pass 1 a line before the table names it. The
// calibration must lie within the predictand (std::invalid_argument
// otherwise).
void screen(LagPool& pool, std::span<const float> predictand, int clim_first, int calib_first,
            int calib_last, const ScreenSettings& settings, const ScreenLabels& labels, int pass,
            std::span<float> screen_corr, ScreenWork& work, std::string& listing);

}  // namespace quorvane
