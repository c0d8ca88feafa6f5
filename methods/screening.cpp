/*
 * Builds the lagged predictor pool from the chronologies and screens it against the climate. lagit
 * gives each chronology |NLAG| adjacent columns, with lag l holding the ring of l years later, and
 * stores the pool's overall span in the entry after the last column's span. screen reads that
 * entry to place the calibration rows, so it must be set before screen runs. screen correlates
 * each column that holds every calibration year with the climate by Pearson, Spearman and robust
 * Pearson, once. It then tests those correlations at falling levels until some column passes all
 * three, and finally compacts the kept columns to the front of the pool, shifting their rows to
 * the new overall first year.
 */
#include "methods/screening.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "numerics/correlation.hpp"
#include "numerics/distributions.hpp"
#include "platform/stop.hpp"

namespace quorvane {

namespace {

// Sentinels outside any real year, so that min and max over the spans take the first real value;
// with no spans the result is (9999, -9999).
constexpr int no_first_year = 9999;
constexpr int no_last_year = -9999;

// Sets the whole column, every row of the table, to the missing values.
void fill_column(MatrixView<float> values, MatrixView<int> depth, int col) {
  std::span<float> v = values.column(col);
  std::fill(v.begin(), v.end(), pool_missing);
  std::span<int> d = depth.column(col);
  std::fill(d.begin(), d.end(), pool_depth_missing);
}

YearSpan overall_span(std::span<const YearSpan> spans) {
  YearSpan all{no_first_year, no_last_year};
  for (const YearSpan& s : spans) {
    all.first = std::min(all.first, s.first);
    all.last = std::max(all.last, s.last);
  }
  return all;
}

// Which of the three lags a setting of NLAG offers to the selection.
bool lag_screened(int nlag, int lag) {
  // A positive NLAG screens lags 0 to NLAG-1, and a negative one screens only lag |NLAG|-1. For
  // example, NLAG = -2 screens lag 1 alone, and NLAG = 3 screens all three. Any lag past 1 is
  // tested as lag 2.
  switch (lag) {
    case 0: return nlag >= 1 || nlag == -1;
    case 1: return nlag >= 2 || nlag == -2;
    default: return nlag >= 3 || nlag == -3;
  }
}

// A correlation that can be tested: the robust correlation's -9.99 flag and
// a NaN are not. Rounding may carry a perfect correlation just past 1.
bool usable(float r) { return !std::isnan(r) && r != robust_missing; }

// A column screened over calibration years it does not hold would correlate
// the fill values, not rings: such a column is never screened.
bool holds_years(YearSpan span, int first, int last) { return span.first <= first && span.last >= last; }

// Two-tailed probability of a correlation over n values.
float correlation_prob(float r, int n) {
  // An untestable correlation gets probability 1, so it is never significant.
  if (!usable(r)) return 1.0f;
  // r = +-1 has an infinite t: significant at every level.
  if (std::fabs(r) >= 1.0f) return 0.0f;
  // The t of r over n - 2 degrees of freedom, passed to prob for the two-tailed value.
  const float t = r / std::sqrt((1.0f - r * r) / static_cast<float>(n - 2));
  return prob(2, t, n - 2, 0);
}

// Throws Stop::numerical with the formatted line as its text.
[[noreturn]] void screen_limit(const Format& line, std::span<const Arg> args) {
  throw Stop::numerical(line.write(args), std::nullopt);
}

}  // namespace

void lagit(int nlag, const ChronologyPlane& chronologies, LagPool& pool) {
  // Chronology i occupies columns i*m to i*m + m - 1, one per lag.
  const int m = std::abs(nlag);
  const int n_found = static_cast<int>(chronologies.found_chrons.size());
  const int columns = m * n_found;
  if (nlag < -3 || nlag > 3 || nlag == 0) {
    throw std::invalid_argument("lagit: NLAG must be -3 .. 3 and not 0");
  }
  // The span table needs one entry beyond the columns, for the pool's overall span.
  if (columns > pool.values.cols || columns > pool.depth.cols ||
      static_cast<int>(pool.span.size()) < columns + 1 ||
      static_cast<int>(pool.source.size()) < columns) {
    throw std::invalid_argument("lagit: the pool cannot hold the lagged columns");
  }
  // Every column is cleared first, so the years a chronology does not reach stay missing.
  for (int c = 0; c < columns; ++c) fill_column(pool.values, pool.depth, c);

  const MatrixView<const int>& depth = chronologies.depth;
  if (chronologies.start.size() < static_cast<std::size_t>(n_found)) {
    throw std::invalid_argument("lagit: every chronology found needs its start");
  }
  for (int i = 0; i < n_found; ++i) {
    const int header = chronologies.found_chrons[static_cast<std::size_t>(i)];
    const YearSpan own = chronologies.chron_span[static_cast<std::size_t>(header)];
    // Pool rows are counted from the depth table's first year.
    const int offset = own.first - chronologies.depth_first_year;
    // The years each lag can fill are the chronology's length less m - 1. For example, 1900..1999
    // with m = 3 gives 100 - 2 = 98.
    const int count = own.last - own.first - m + 2;
    const int t0 = i * m;
    const std::size_t start = chronologies.start[static_cast<std::size_t>(i)];
    // A chronology with no years to fill skips the bounds check and writes no values, though its
    // columns still get spans and sources.
    if (count > 0 && (offset < 0 || start + static_cast<std::size_t>(count + m - 1) > chronologies.values.size() ||
                      offset + count + m - 1 > depth.rows || offset + count > pool.values.rows ||
                      offset + count > pool.depth.rows)) {
      throw std::invalid_argument("lagit: a chronology lies outside the tables");
    }
    const float* own_values = chronologies.values.data() + start;
    for (int lag = 0; lag < m; ++lag) {
      const int col = t0 + lag;
      for (int j = 0; j < count; ++j) {
        // Row j of lag l takes the value and depth of year own.first + j + l.
        pool.values(offset + j, col) = own_values[j + lag];
        pool.depth(offset + j, col) = depth(offset + j + lag, i);
      }
      // The later lags reach one year further, so they end one year sooner.
      pool.span[static_cast<std::size_t>(col)] = {own.first, own.last - (m - 1)};
      pool.source[static_cast<std::size_t>(col)] = header;
    }
  }
  pool.n = columns;
  pool.span[static_cast<std::size_t>(columns)] =
      overall_span(pool.span.first(static_cast<std::size_t>(columns)));
}

// Each column gets three correlations and three probabilities (Pearson, Spearman, robust Pearson),
// and each per-year buffer gets one value per calibration year.
ScreenWork::ScreenWork(int max_columns, int max_calib_years)
    : target(static_cast<std::size_t>(max_calib_years)),
      predictor(static_cast<std::size_t>(max_calib_years)),
      work1(static_cast<std::size_t>(max_calib_years)),
      work2(static_cast<std::size_t>(max_calib_years)),
      corr(3 * static_cast<std::size_t>(max_columns)),
      probability(3 * static_cast<std::size_t>(max_columns)),
      kept(static_cast<std::size_t>(max_columns)) {
  target_ranks.ranks.reserve(static_cast<std::size_t>(max_calib_years));
}

void screen(LagPool& pool, std::span<const float> predictand, int clim_first, int calib_first,
            int calib_last, const ScreenSettings& settings, const ScreenLabels& labels, int pass,
            std::span<float> screen_corr, ScreenWork& work, std::string& listing) {
  static const Format too_many_series(
      "(/1x,'> Error in Sbr Screen: too many series for internal mxss dimension: ',i5)");
  static const Format too_many_years(
      "(/1x,'> Error in Sbr Screen: too many climate years for internal mxp1 dimension: ',i5)");
  static const Format too_many_kept(
      "(/1x,'> Error in Sbr Screen: too many lagged series for mxs dimension:',2i6)");
  static const Format table_heading(
      "(/1x,'--------------- CORRELATIONS WITH ',a4,"
      "' ---------------------- PEARSON, SPEARMAN, ROBUST PEARSON ------------------'/"
      "1x,'MONTH       TREE-RING SITE                <---     YR  T    --->   ',"
      "'<---    YR T+1    --->   <---    YR T+2    --->')");
  static const Format row_line(
      "(2x,a3,i6,1x,a16,2i6,2x,3(f7.3,a),1x,3(f7.3,a),1x,3(f7.3,a))");
  static const Format summary_line(
      "(/3x,'==> SIGNIFICANT TREE-RING VARIABLES FOUND (ONLY THOSE WITH THREE *): ',i5,2x,"
      "'AT',f5.1,' % LEVEL ',i2,' TAILED'/)");
  // A column left out for want of calibration years; the first such line
  // of a table follows a blank line.
  static const std::string lacking_text =
      "3x,'==> TREE-RING SERIES',i6,1x,a16,' YR ',a,' SPANS',2i6,"
      "' -- CALIBRATION YEARS MISSING, NOT SCREENED')";
  static const Format first_lacking_line("(/" + lacking_text);
  static const Format lacking_line("(" + lacking_text);
  static constexpr std::string_view lag_names[] = {"T  ", "T+1", "T+2"};
  static const Format positive_summary_line(
      "(/3x,'==> SIGNIFICANT TREE-RING VARIABLES FOUND (ONLY THOSE WITH THREE *): ',i5,2x,"
      "'AT',f5.1,' % LEVEL +',i1,' TAILED'/)");

  const int n = pool.n;
  // The size limits stop the screening with a Stop before any work is done.
  if (n > screen_max_series) {
    const Arg args[] = {n};
    screen_limit(too_many_series, args);
  }
  const int clim_years = static_cast<int>(predictand.size());
  if (clim_years > screen_max_climate_years) {
    const Arg args[] = {clim_years};
    screen_limit(too_many_years, args);
  }

  const int m = std::abs(settings.nlag);
  // For example, a climate series from 1900 with calibration 1920..1979 gives ncal = 60 and
  // target_start = 20.
  const int ncal = calib_last - calib_first + 1;
  const int target_start = calib_first - clim_first;
  if (ncal < 1 || target_start < 0 || target_start + ncal > clim_years ||
      ncal > static_cast<int>(work.target.size()) || n > static_cast<int>(work.kept.size()) ||
      static_cast<int>(screen_corr.size()) < n) {
    throw std::invalid_argument("screen: calibration outside the climate or work too small");
  }
  // pool_first is the overall first year stored after the last column, and row_start is the pool
  // row of the first calibration year.
  const int pool_first = pool.span[static_cast<std::size_t>(n)].first;
  const int row_start = calib_first - pool_first;
  const bool prewhiten = settings.armod == -1;
  // Only pass 1 writes the table; later passes screen without printing.
  const bool printing = pass == 1;

  // Columns are grouped m to a chronology, so a pool of n columns holds n / m chronologies.
  const int n_chrons = m == 0 ? 0 : n / m;
  std::array<char, 16> site{};
  // The 16 characters of a chronology's site that its table row shows.
  auto site_of = [&](int k) {
    // Takes characters 4 to 19 of the label, padded with blanks; a label of three characters or
    // fewer gives all blanks. The view points into `site`, so each call replaces the previous
    // call's text.
    site.fill(' ');
    if (static_cast<std::size_t>(k) < labels.site_label.size()) {
      const std::string& label = labels.site_label[static_cast<std::size_t>(k)];
      if (label.size() > 3) {
        std::copy_n(label.begin() + 3, std::min<std::size_t>(16, label.size() - 3), site.begin());
      }
    }
    return std::string_view(site.data(), site.size());
  };

  if (printing) {
    // Each lag offered by NLAG whose column lacks calibration years is listed before the table
    // heading.
    bool first_lacking = true;
    for (int k = 0; k < n_chrons; ++k) {
      for (int lag = 0; lag < std::min(m, 3); ++lag) {
        const YearSpan span = pool.span[static_cast<std::size_t>(k * m + lag)];
        if (!lag_screened(settings.nlag, lag) || holds_years(span, calib_first, calib_last)) continue;
        const Arg args[] = {k + 1, site_of(k), lag_names[lag], span.first, span.last};
        (first_lacking ? first_lacking_line : lacking_line).write_to(listing, args);
        first_lacking = false;
      }
    }
    const Arg args[] = {labels.dvar};
    table_heading.write_to(listing, args);
  }

  std::span<float> target(work.target.data(), static_cast<std::size_t>(ncal));
  // The calibration years of the climate are copied into work storage; when ARMOD is -1, armod is
  // applied to that copy.
  std::copy_n(predictand.begin() + target_start, ncal, target.begin());
  ar_coefficients coefficients{};
  if (prewhiten) {
    armod(target, calib_first, calib_first, calib_last, calib_last, 1, coefficients, work.ar);
  }

  // The correlations of every column, once; the rounds below only re-test.
  std::span<float> predictor(work.predictor.data(), static_cast<std::size_t>(ncal));
  std::span<float> work1(work.work1.data(), static_cast<std::size_t>(ncal));
  std::span<float> work2(work.work2.data(), static_cast<std::size_t>(ncal));
  // Columns that are never correlated keep r = 0 and probability 1.
  std::fill_n(work.corr.begin(), 3 * n, 0.0f);
  std::fill_n(work.probability.begin(), 3 * n, 1.0f);
  // The target is the same for every column: its biweight and its ranks are
  // found once.
  std::copy(target.begin(), target.end(), work2.begin());
  const Biweight target_biweight = xbiwt(work2);
  rank_target(target, work.target_ranks, work1, work2);
  // A column lacking any calibration year is skipped and keeps those defaults.
  for (int col = 0; col < n_chrons * m; ++col) {
    if (!holds_years(pool.span[static_cast<std::size_t>(col)], calib_first, calib_last)) continue;
    const std::span<const float> values = pool.values.column(col);
    for (int t = 0; t < ncal; ++t) {
      const int row = row_start + t;
      predictor[static_cast<std::size_t>(t)] =
          (row >= 0 && row < pool.values.rows) ? values[static_cast<std::size_t>(row)]
                                               : pool_missing;
    }
    if (prewhiten) {
      // The coefficients are cleared for each column, so none carry over from the previous one.
      coefficients = {};
      armod(predictor, calib_first, calib_first, calib_last, calib_last, 1, coefficients,
            work.ar);
    }
    float* corr = &work.corr[3 * static_cast<std::size_t>(col)];
    float* p = &work.probability[3 * static_cast<std::size_t>(col)];
    corr[0] = pearsn(predictor, target).r;
    const Spearman spearman = spear(predictor, target, work.target_ranks, work1, work2);
    corr[1] = spearman.rs;
    corr[2] = robcor1(predictor, target, target_biweight, work1, work2).r;
    p[0] = correlation_prob(corr[0], ncal);
    // A Spearman correlation of +-1 counts as significant at every level, as r = +-1 does in
    // correlation_prob.
    p[1] = (std::fabs(corr[1]) >= 1.0f) ? 0.0f : spearman.p;
    p[2] = correlation_prob(corr[2], ncal);
    // One-tailed tests halve the two-tailed probability and give probability 1 to a correlation of
    // the wrong sign. For example, r = -0.4 with NTAIL = 1 gets p = 1.
    if (std::abs(settings.ntail) == 1) {
      for (int q = 0; q < 3; ++q) {
        p[q] *= 0.5f;
        if (settings.ntail == 1 && corr[q] < 0.0f) p[q] = 1.0f;
        if (settings.ntail == -1 && corr[q] >= 0.0f) p[q] = 1.0f;
      }
    }
  }

  int kept = 0;
  // A negative SCREEN tests r itself against |SCREEN|/100; for example, -30 with two tails asks
  // |r| >= 0.30. A positive SCREEN tests p against alpha = 1 - level/100; for example, 95 asks p <
  // 0.05.
  const float limit = static_cast<float>(std::abs(settings.screen)) / 100.0f;
  for (int level = settings.screen;;) {
    const float alpha = 1.0f - static_cast<float>(level) / 100.0f;
    // Each round starts over: the kept list and screen_corr are rebuilt from the stored
    // correlations.
    std::fill(screen_corr.begin(), screen_corr.end(), 0.0f);
    kept = 0;
    for (int k = 0; k < n_chrons; ++k) {
      const int first_col = k * m;
      // '_' marks a lag that is not screened; a tested correlation gets '*' or a blank.
      std::array<char, 9> marks;
      marks.fill('_');
      for (int lag = 0; lag < std::min(m, 3); ++lag) {
        const int col = first_col + lag;
        if (!lag_screened(settings.nlag, lag) ||
            !holds_years(pool.span[static_cast<std::size_t>(col)], calib_first, calib_last))
          continue;
        const float* corr = &work.corr[3 * static_cast<std::size_t>(col)];
        const float* p = &work.probability[3 * static_cast<std::size_t>(col)];
        int stars = 0;
        for (int q = 0; q < 3; ++q) {
          bool star = false;
          if (usable(corr[q])) {
            if (settings.screen >= 0) {
              star = p[q] < alpha;
            } else if (settings.ntail == 2) {
              star = std::fabs(corr[q]) >= limit;
            } else if (settings.ntail == 1) {
              star = corr[q] >= limit;
            } else if (settings.ntail == -1) {
              star = corr[q] <= -limit;
            }
          }
          marks[static_cast<std::size_t>(3 * lag + q)] = star ? '*' : ' ';
          stars += star ? 1 : 0;
        }
        // A column is kept only when all three tests star it, and its screening value is the mean
        // of the three correlations.
        if (stars == 3) {
          work.kept[static_cast<std::size_t>(kept)] = col;
          screen_corr[static_cast<std::size_t>(kept)] = (corr[0] + corr[1] + corr[2]) / 3.0f;
          ++kept;
        }
      }
      // The lags a negative NLAG leaves out are shown as zeros.
      for (int lag = 0; lag < std::min(m, 3); ++lag) {
        if (settings.nlag < 0 && !lag_screened(settings.nlag, lag)) {
          std::fill_n(&work.corr[3 * static_cast<std::size_t>(first_col + lag)], 3, 0.0f);
        }
      }
      // Each round writes a row per chronology and its own summary line.
      if (printing) {
        std::array<float, 9> shown{};
        for (int lag = 0; lag < std::min(m, 3); ++lag) {
          std::copy_n(&work.corr[3 * static_cast<std::size_t>(first_col + lag)], 3,
                      &shown[static_cast<std::size_t>(3 * lag)]);
        }
        auto mark = [&](int i) {
          return std::string_view(&marks[static_cast<std::size_t>(i)], 1);
        };
        const Arg args[] = {labels.month,
                            k + 1,
                            site_of(k),
                            calib_first,
                            calib_last,
                            shown[0], mark(0), shown[1], mark(1), shown[2], mark(2),
                            shown[3], mark(3), shown[4], mark(4), shown[5], mark(5),
                            shown[6], mark(6), shown[7], mark(7), shown[8], mark(8)};
        row_line.write_to(listing, args);
      }
    }
    if (printing) {
      const Arg args[] = {kept, static_cast<float>(level), settings.ntail};
      (settings.ntail == 1 ? positive_summary_line : summary_line).write_to(listing, args);
    }
    // A positive SCREEN drops 5 points per round, for example 95, 90, ..., 5, 0; at 0, alpha = 1,
    // so any p below 1 passes. A negative SCREEN goes below 0 at once, so it has a single round.
    if (kept > 0) break;
    level -= 5;
    if (level < 0) break;
  }

  if (kept > mxs) {
    const Arg args[] = {kept, mxs};
    screen_limit(too_many_kept, args);
  }
  // Keeping every column leaves the pool as it is.
  if (kept == n) return;

  // Compaction: the kept columns move down in column order, so a column is
  // only ever overwritten after it has been moved itself.
  const int old_rows = pool.span[static_cast<std::size_t>(n)].last - pool_first + 1;
  // The kept list is in increasing column order, so col >= k.
  for (int k = 0; k < kept; ++k) {
    const int col = work.kept[static_cast<std::size_t>(k)];
    if (col == k) continue;
    pool.span[static_cast<std::size_t>(k)] = pool.span[static_cast<std::size_t>(col)];
    pool.source[static_cast<std::size_t>(k)] = pool.source[static_cast<std::size_t>(col)];
    pool.dist[static_cast<std::size_t>(k)] = pool.dist[static_cast<std::size_t>(col)];
    pool.label[static_cast<std::size_t>(k)] = pool.label[static_cast<std::size_t>(col)];
  }
  pool.n = kept;
  const YearSpan all = overall_span(pool.span.first(static_cast<std::size_t>(kept)));
  pool.span[static_cast<std::size_t>(kept)] = all;
  // With nothing kept, the values and depths are left in place, n = 0, and the overall span holds
  // the sentinels.
  if (kept == 0) return;

  // shift is the number of rows by which the new overall first year lies below the old one. Values
  // move up by it, and within a column each row is read before it is written.
  const int shift = all.first - pool_first;
  const int rows = all.last - all.first + 1;
  for (int k = 0; k < kept; ++k) {
    const int col = work.kept[static_cast<std::size_t>(k)];
    if (col != k || shift != 0) {
      for (int r = 0; r < rows; ++r) {
        pool.values(r, k) = pool.values(shift + r, col);
        pool.depth(r, k) = pool.depth(shift + r, col);
      }
    }
    // Nothing of the rows the pool no longer uses may survive below it.
    const int stale_end = std::min({old_rows, pool.values.rows, pool.depth.rows});
    for (int r = rows; r < stale_end; ++r) {
      pool.values(r, k) = pool_missing;
      pool.depth(r, k) = pool_depth_missing;
    }
  }
}

}  // namespace quorvane
