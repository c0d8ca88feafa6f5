// Nested models as a whole: their definition, their screening against the
// first nest, and their splicing into one series.
//
// Nest 1 uses every screened predictor over the years they all cover; each
// further nest starts earlier with the predictors that reach back that far.
// `nestedmodels` derives the nests from the spans of the screened columns.
// `rectify` compares every later nest's reconstruction with nest 1's over
// nest 1's years, clears the `NestMask` flag of a nest that agrees too
// little and returns the lines of the nest screening file; `rectboot` gives
// the same correlations for a bootstrap pass without printing. `linkit`
// splices the nests into one year series, each year taken from the
// lowest-numbered nest that covers it. `acf` gives autocorrelations,
// partial autocorrelations and their two-standard-error bands.
//
// Nest reconstructions come as the columns of a year-by-nest table, column k
// starting at the first year of nest k; nests are counted from 0. Nothing
// here allocates; work storage is the caller's. None of these routines
// reports an error: a nest that does not cover all of nest 1's years enters
// the correlations with -99.999 in the years it lacks.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "methods/series_views.hpp"

namespace quorvane {

// Missing value of the aligned copies compared with nest 1.
inline constexpr float aligned_missing = -99.999f;
// Missing value of the spliced series and of the aligned nest tables.
inline constexpr float spliced_missing = -99.99f;
// Last year of a nest that no column reaches.
inline constexpr int open_nest_end = 9999;

// Work storage of `nestedmodels`: copies of the first and last years of as
// many columns as the pool can hold.
struct NestDefinitionWork {
  explicit NestDefinitionWork(int max_columns);
  std::vector<float> first;
  std::vector<int> last;
};

// Nests of the n = lagged_span.size() screened columns (n >= 1). Writes
// nest_span[0 .. n_nests-1] (latest start first), sets nest_span[n_nests ..
// n-1] to (0, 0), and order[0 .. n-1] to the column numbers by decreasing
// first year; returns n_nests. nest_span and order must hold n entries and
// the work as many columns (std::invalid_argument otherwise). The caller
// checks n_nests against its nest limit before using the nests.
int nestedmodels(std::span<const YearSpan> lagged_span, std::span<YearSpan> nest_span,
                 std::span<int> order, NestDefinitionWork& work);

// Screens the n = model_span.size() accepted nests (n >= 2) against nest 1.
// nest_recon column k holds nest k from its first year; work holds at least
// twice the length of nest 1. Sets nest_mask[0 .. n-1] (1 keep, 0 drop; the
// flag of nest 1 is always 1) and appends the nest screening lines to
// `listing`. A probability with an effective length of 2 years or fewer
// (no degree of freedom) is shown as "NaN"; the flag does not depend on it.
void rectify(MatrixView<const float> nest_recon, std::span<const YearSpan> model_span,
             std::span<int> nest_mask, float threshold, int point, std::span<float> work,
             std::string& listing);

// The correlations of rectify for one pass: corr[k - 1] = Pearson r of nest
// k with nest 1 over nest 1's years, k = 1 .. n-1. Does nothing when fewer
// than two nests are given. work as for rectify.
void rectboot(MatrixView<const float> nest_recon, std::span<const YearSpan> model_span,
              std::span<float> corr, std::span<float> work);

// Splices the n = model_span.size() nests of one table (n >= 1) into
// `spliced`, row 0 = the earliest first year F0, up to the latest last year
// L0. The table is left aligned: column k then holds nest k in the rows of
// its own years counted from F0, with -99.99 before its first year. Years
// that no nest covers get -99.99 in `spliced`. The table needs n columns and
// room for L0 - F0 + 1 rows, `spliced` as many values (std::invalid_argument
// otherwise).
void linkit(MatrixView<float> table, std::span<float> spliced,
            std::span<const YearSpan> model_span);

// Autocorrelations ac[k-1] at lags k = 1 .. nlag + 1, partial
// autocorrelations pac and two-standard-error bands, nlag + 1 values each.
// x is standardised during the call and restored on return (up to
// rounding); a series without spread gives zero autocorrelations and is left
// as it was.
void acf(std::span<float> x, int nlag, std::span<float> ac, std::span<float> pac,
         std::span<float> bands);

}  // namespace quorvane
