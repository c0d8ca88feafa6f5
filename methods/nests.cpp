/*
 * Defines the nests of a reconstruction from the year spans of its lagged predictor columns,
 * screens later nests against nest 1, and splices all nests into one series. `nestedmodels` turns
 * the column spans into nest spans, each starting earlier than the one before. `rectify` and
 * `rectboot` align each nest on nest 1's years through `align_on_first` and correlate it with nest
 * 1. `rectify` also masks nests below a threshold and writes a table with effective sample sizes
 * built from `acf`. `linkit` moves each nest's column onto a common year axis and fills one
 * series, preferring the lowest-numbered nest for each year.
 */
#include "methods/nests.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "format/format.hpp"
#include "numerics/correlation.hpp"
#include "numerics/distributions.hpp"
#include "numerics/sorting.hpp"

namespace quorvane {

// Sized for up to max_columns columns; `nestedmodels` rejects a work object shorter than its
// column count.
NestDefinitionWork::NestDefinitionWork(int max_columns)
    : first(static_cast<std::size_t>(max_columns)), last(static_cast<std::size_t>(max_columns)) {}

int nestedmodels(std::span<const YearSpan> lagged_span, std::span<YearSpan> nest_span,
                 std::span<int> order, NestDefinitionWork& work) {
  const std::size_t n = lagged_span.size();
  // No columns give no nests and leave every table untouched.
  if (n == 0) return 0;
  if (nest_span.size() < n || order.size() < n || work.first.size() < n || work.last.size() < n) {
    throw std::invalid_argument("nestedmodels: tables shorter than the number of columns");
  }
  std::fill(nest_span.begin(), nest_span.begin() + static_cast<std::ptrdiff_t>(n), YearSpan{});
  std::span<float> first(work.first.data(), n);
  std::span<int> last(work.last.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    first[i] = static_cast<float>(lagged_span[i].first);
    last[i] = lagged_span[i].last;
  }
  // order is filled by `indexx` from the start years as they stand, before `sort2` reorders the
  // first and last years together.
  indexx(first, order.first(n));
  sort2(first, last);

  // Inner first years snap up to the next decade so that nests differ by
  // whole decades rather than by the odd year of one chronology.
  const float newest = first[0];
  const float oldest = first[n - 1];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const int year = static_cast<int>(first[i]);
    if (oldest < first[i] && first[i] < newest && year % 10 != 0) {
      first[i] = static_cast<float>(year / 10 * 10 + 10);
    }
  }

  // A snapped year may pass the newest start, so each start is sought anew
  // rather than assumed to follow the sorted order.
  int n_nests = 1;
  nest_span[0].first = static_cast<int>(newest);
  // Each pass takes the first entry in array order that is earlier than the last nest's start, so
  // starts strictly decrease and duplicates collapse. For example, starts 1875, 1872, 1861, 1850
  // snap to 1875, 1880, 1870, 1850 and give nests 1875, 1870 and 1850. The snapped 1880 is never
  // used.
  for (;;) {
    const float current = static_cast<float>(nest_span[n_nests - 1].first);
    std::size_t i = 1;
    while (i < n && !(first[i] < current)) ++i;
    if (i == n) break;
    nest_span[n_nests++].first = static_cast<int>(first[i]);
  }

  // A second nest less than a decade older than the first adds too little.
  if (n_nests >= 2 && nest_span[0].first - nest_span[1].first < 10) {
    // Later starts shift down over the second nest. In the example, 1875 - 1870 = 5, so the nests
    // become 1875 and 1850.
    for (int k = 1; k + 1 < n_nests; ++k) nest_span[k].first = nest_span[k + 1].first;
    --n_nests;
  }

  // A nest ends at the earliest last year among the columns that start no later than it, compared
  // on the unsnapped column spans. Only the count of the final, oldest nest is kept.
  int last_count = 0;
  for (int k = 0; k < n_nests; ++k) {
    int end = open_nest_end;
    int count = 0;
    for (const YearSpan& column : lagged_span) {
      if (column.first <= nest_span[k].first) {
        end = std::min(end, column.last);
        ++count;
      }
    }
    nest_span[k].last = end;
    last_count = count;
  }
  // When the oldest nest rests on a single column, its end is capped at the end of the nest before
  // it.
  if (n_nests >= 2 && last_count == 1) {
    nest_span[n_nests - 1].last =
        std::min(nest_span[n_nests - 1].last, nest_span[n_nests - 2].last);
  }
  // Entries past the nests, up to the column count, are cleared.
  std::fill(nest_span.begin() + n_nests, nest_span.begin() + static_cast<std::ptrdiff_t>(n),
            YearSpan{});
  return n_nests;
}

namespace {

// Nest k at nest 1's years into x, with the missing value where it has none.
void align_on_first(MatrixView<const float> nest_recon, std::span<const YearSpan> model_span,
                    int k, std::span<float> x) {
  // Rows of `nest_recon` count from each nest's own first year, so year y of nest k is row y -
  // own.first.
  const YearSpan reference = model_span[0];
  const YearSpan own = model_span[static_cast<std::size_t>(k)];
  for (int i = 0; i < reference.length(); ++i) {
    const int year = reference.first + i;
    x[static_cast<std::size_t>(i)] = (year >= own.first && year <= own.last)
                                         ? nest_recon(year - own.first, k)
                                         : aligned_missing;
  }
}

void check_work(std::span<const YearSpan> model_span, std::span<float> work) {
  // x1 and xk each take nest 1's length, side by side.
  if (work.size() < 2 * static_cast<std::size_t>(std::max(model_span[0].length(), 0))) {
    throw std::invalid_argument("nest screening: work shorter than twice nest 1");
  }
}

// The t statistic of a correlation over n values.
float correlation_t(float r, int n) {
  // Rounding may carry a perfect correlation just past 1: its t is infinite.
  return r / std::sqrt(std::max(1.0f - r * r, 0.0f) / static_cast<float>(n - 2));
}

}  // namespace

void rectify(MatrixView<const float> nest_recon, std::span<const YearSpan> model_span,
             std::span<int> nest_mask, float threshold, int point, std::span<float> work,
             std::string& listing) {
  static const Format first_mask_line(
      "(/1x,'Grid point: ',i5,3x,'First NestMask: ',30i2/(37x,30i2))");
  static const Format threshold_line(
      "(1x,'Correlation threshold between nest #1 and the rest: ',f5.2)");
  static const Format correlations_line("(1x,'Correlations of nest #1 with all the rest:')");
  static const Format table_heading(
      "('     Nest     Nest Period    Correlation    Nyrs     R1      R2    ',"
      "'Neff    T-Stat     Prob')");
  static const Format row_line("(i5,' vs',i2,i8,i7,f12.3,a1,i10,2f8.3,i7,f10.3,f11.6)");
  static const Format final_mask_line(
      "(1x,'Grid point: ',i5,3x,'Final NestMask: ',30i2/(37x,30i2))");

  const std::size_t n = model_span.size();
  if (n == 0) return;
  check_work(model_span, work);
  // Only the first n mask entries are reset and changed; entries beyond them are left as they
  // were.
  std::span<int> mask = nest_mask.first(n);
  std::fill(mask.begin(), mask.end(), 1);

  const int len1 = model_span[0].length();
  std::span<float> x1 = work.first(static_cast<std::size_t>(len1));
  std::span<float> xk = work.subspan(static_cast<std::size_t>(len1), static_cast<std::size_t>(len1));

  // shown views the mask itself, so the first line shows all ones and the final line shows the
  // drops made below.
  const std::span<const int> shown(mask.data(), mask.size());
  {
    const Arg args[] = {point, shown};
    first_mask_line.write_to(listing, args);
  }
  {
    const Arg args[] = {threshold};
    threshold_line.write_to(listing, args);
  }
  correlations_line.write_to(listing, {});

  align_on_first(nest_recon, model_span, 0, x1);
  std::array<float, 11> ac{}, pac{}, bands{};
  acf(x1, 10, ac, pac, bands);
  // `acf` standardises x1 and restores it in place; ac[0] is the lag-one autocorrelation. A
  // negative value counts as zero, so the product below is never negative and the effective count
  // never exceeds len1.
  const float r1 = std::max(ac[0], 0.0f);

  table_heading.write_to(listing, {});
  for (std::size_t k = 1; k < n; ++k) {
    align_on_first(nest_recon, model_span, static_cast<int>(k), xk);
    acf(xk, 10, ac, pac, bands);
    const float r2 = std::max(ac[0], 0.0f);
    const float product = r1 * r2;
    // Truncated toward zero. For example, r1 = 0.5, r2 = 0.4 and len1 = 60 give 0.8 / 1.2 * 60 =
    // 40.
    const int neff =
        static_cast<int>((1.0f - product) / (1.0f + product) * static_cast<float>(len1));
    // Both series cover all of nest 1's years. The t statistic uses len1, while the probability
    // uses the effective count.
    const float r = pearsn(x1, xk).r;
    // A correlation equal to the threshold keeps the nest, which is marked with '*' in the table.
    const bool kept = r >= threshold;
    const float t = correlation_t(r, len1);
    // Two effective years or fewer leave no degree of freedom, so there is
    // no probability: the file shows it as not a number. A perfect
    // agreement has an infinite t: it is significant at any level.
    float p = std::numeric_limits<float>::quiet_NaN();
    if (neff > 2) p = std::fabs(r) >= 1.0f ? 0.0f : prob(2, t, neff - 2, 0);
    const Arg args[] = {static_cast<int>(k) + 1, 1, model_span[k].first, model_span[k].last,
                        r, kept ? "*" : " ", len1, r1, r2, neff, t, p};
    row_line.write_to(listing, args);
    if (!kept) mask[k] = 0;
  }
  {
    const Arg args[] = {point, shown};
    final_mask_line.write_to(listing, args);
  }
}

void rectboot(MatrixView<const float> nest_recon, std::span<const YearSpan> model_span,
              std::span<float> corr, std::span<float> work) {
  const std::size_t n = model_span.size();
  // Fewer than two nests leave corr untouched; otherwise corr[k - 1] holds the correlation of nest
  // k + 1 with nest 1, n - 1 values in all.
  if (n < 2) return;
  check_work(model_span, work);
  const std::size_t len1 = static_cast<std::size_t>(model_span[0].length());
  std::span<float> x1 = work.first(len1);
  std::span<float> xk = work.subspan(len1, len1);
  align_on_first(nest_recon, model_span, 0, x1);
  for (std::size_t k = 1; k < n; ++k) {
    align_on_first(nest_recon, model_span, static_cast<int>(k), xk);
    corr[k - 1] = pearsn(x1, xk).r;
  }
}

void linkit(MatrixView<float> table, std::span<float> spliced,
            std::span<const YearSpan> model_span) {
  const int n = static_cast<int>(model_span.size());
  if (n == 0) return;
  // The spliced years run from the earliest first year of any nest to the latest last year.
  int f0 = model_span[0].first;
  int l0 = model_span[0].last;
  for (const YearSpan& s : model_span) {
    f0 = std::min(f0, s.first);
    l0 = std::max(l0, s.last);
  }
  const int rows = l0 - f0 + 1;
  if (rows > table.rows || static_cast<std::size_t>(rows) > spliced.size() || table.cols < n) {
    throw std::invalid_argument("linkit: table or series shorter than the spliced years");
  }
  for (int k = 0; k < n; ++k) {
    // Each column arrives with the nest's values from row 0 and moves down by offset, so that row
    // t holds year f0 + t. `copy_backward` is needed because the target overlaps the source
    // further down. For example, with f0 = 1700 and a nest of 200 years from 1750, rows 0-199 move
    // to 50-249 and rows 0-49 become `spliced_missing`.
    const int offset = model_span[static_cast<std::size_t>(k)].first - f0;
    const int length = model_span[static_cast<std::size_t>(k)].length();
    std::span<float> column = table.column(k);
    std::copy_backward(column.begin(), column.begin() + length,
                       column.begin() + offset + length);
    std::fill(column.begin(), column.begin() + offset, spliced_missing);
  }
  // Later nests first, so that each year ends with the value of the
  // lowest-numbered nest that covers it.
  std::fill(spliced.begin(), spliced.begin() + rows, spliced_missing);
  // Years that no nest covers keep `spliced_missing`.
  for (int k = n - 1; k >= 0; --k) {
    const int offset = model_span[static_cast<std::size_t>(k)].first - f0;
    const int length = model_span[static_cast<std::size_t>(k)].length();
    std::span<float> column = table.column(k);
    std::copy(column.begin() + offset, column.begin() + offset + length,
              spliced.begin() + offset);
  }
}

// Each output takes nlag + 1 entries, index k - 1 holding lag k, so lags 1 to nlag + 1 are formed.
// No data returns with the outputs unchanged.
void acf(std::span<float> x, int nlag, std::span<float> ac, std::span<float> pac,
         std::span<float> bands) {
  const std::size_t n = x.size();
  const std::size_t lags = static_cast<std::size_t>(nlag) + 1;
  if (ac.size() < lags || pac.size() < lags || bands.size() < lags) {
    throw std::invalid_argument("acf: output shorter than nlag + 1");
  }
  if (n == 0) return;
  const float count = static_cast<float>(n);
  float sum = 0;
  for (float v : x) sum += v;
  const float mean = sum / count;
  float squares = 0;
  for (float v : x) squares += (v - mean) * (v - mean);
  // Population sd. With no spread, x is left as it is, every ac is 0, and the recursion then gives
  // zero partials, since its denominator stays 1.
  const float s = std::sqrt(squares / count);
  const bool spread = s > 0.0f;
  if (spread) {
    for (float& v : x) v = (v - mean) / s;
  }

  // Each sum over n - k products is divided by n, not by n - k. A lag of n or more gives 0.
  for (std::size_t k = 1; k <= lags; ++k) {
    float total = 0;
    if (spread) {
      for (std::size_t t = k; t < n; ++t) total += x[t] * x[t - k];
    }
    ac[k - 1] = total / count;
  }

  // Durbin-Levinson, with the coefficients of the current order held in
  // `bands` until the bands themselves are formed.
  std::span<float> phi = bands;
  pac[0] = ac[0];
  phi[0] = ac[0];
  // For example, ac[0] = 0.5 and ac[1] = 0.25 give a numerator of 0.25 - 0.5 * 0.5 = 0 and a
  // denominator of 0.75, so pac[1] = 0.
  for (std::size_t k = 2; k <= lags; ++k) {
    float numerator = ac[k - 1];
    float denominator = 1.0f;
    for (std::size_t j = 1; j < k; ++j) {
      numerator -= phi[j - 1] * ac[k - j - 1];
      denominator -= phi[j - 1] * ac[j - 1];
    }
    const float partial = numerator / denominator;
    pac[k - 1] = partial;
    // phi(j) - partial * phi(k - j), updated in pairs so that no copy of the
    // previous order is needed.
    for (std::size_t j = 1, i = k - 1; j <= i; ++j, --i) {
      const float a = phi[j - 1];
      const float b = phi[i - 1];
      phi[j - 1] = a - partial * b;
      if (i != j) phi[i - 1] = b - partial * a;
    }
    phi[k - 1] = partial;
  }

  const float root_n = std::sqrt(count);
  // The bands widen with the squares of the lower lags. For n = 100 and ac[0] = 0.5, bands[0] =
  // 0.2 and bands[1] = 0.2 * sqrt(1.5), about 0.245. These writes replace the coefficients held in
  // phi.
  bands[0] = 2.0f / root_n;
  float sum_squares = 0;
  for (std::size_t k = 2; k <= lags; ++k) {
    sum_squares += ac[k - 2] * ac[k - 2];
    bands[k - 1] = 2.0f * std::sqrt(1.0f + 2.0f * sum_squares) / root_n;
  }

  if (spread) {
    // Undoes the standardisation, so the caller's x comes back up to rounding.
    for (float& v : x) v = v * s + mean;
  }
}

}  // namespace quorvane
