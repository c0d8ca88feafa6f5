// Correlations and robust location and scale.
//
// The three correlations by which a predictor or a reconstruction is judged:
// `pearsn` (with the least-squares line of y on x), `spear` (Spearman with
// the tie correction, its t and two-sided probability) and `robcor1` (a
// robust correlation from biweight scales, with a line and a standard
// error). Under them stand `xbiwt` (biweight location and scale iterated
// from the median), `mdian1`, `xmad` and the midranks of `crank`; `crossr`,
// `spear1` and `biwgt` complete the family.
//
// Failure flags: `robcor1` leaves -9.99 in every output for a series without
// spread; `xbiwt` returns the median and the MAD when the MAD is at most
// 0.0001. `pearsn` of a series without spread gives r = 0, slope 0 and the
// mean of y as intercept; `spear` of a series without spread treats rs as 0
// (so it comes out as the 0.001 floor), and a rank correlation of +-1 gives
// t = +-999 and p = 0. Routines that take work arrays need them at least as
// long as the series (otherwise std::invalid_argument).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quorvane {

inline constexpr float robust_missing = -9.99f;

struct Pearson {
  float r = 0;
  float intercept = 0;  // of y on x
  float slope = 0;
};

Pearson pearsn(std::span<const float> x, std::span<const float> y);

struct Spearman {
  float rs = 0;
  float t = 0;
  float p = 0;  // two-sided
};

// x and y are not changed; work1 and work2 hold the ranks afterwards.
Spearman spear(std::span<const float> x, std::span<const float> y, std::span<float> work1,
               std::span<float> work2);

// The midranks of one series y, found once by `rank_target` for many `spear`
// calls against the same y: `ranks` in y's own order, `ties` the tie sum of
// y, and `exact` whether the overload below may use them (otherwise it ranks
// y again as the plain `spear` does).
struct SpearmanRanks {
  std::vector<float> ranks;
  float ties = 0;
  bool exact = false;
};

// work1 and work2 (at least as long as y) are scratch; y is not changed.
void rank_target(std::span<const float> y, SpearmanRanks& out, std::span<float> work1,
                 std::span<float> work2);

// spear with the ranks of y already known (rank_target of the same y): the
// result is the same to the bit.
Spearman spear(std::span<const float> x, std::span<const float> y, const SpearmanRanks& y_ranks,
               std::span<float> work1, std::span<float> work2);

// w sorted so that ties are adjacent; w becomes its ranks (1-based midranks)
// and the result is the sum of t^3 - t over the tie groups.
float crank(std::span<float> w);

struct Robust {
  float r = robust_missing;
  float intercept = robust_missing;
  float slope = robust_missing;
  float standard_error = robust_missing;
};

Robust robcor1(std::span<const float> x, std::span<const float> y, std::span<float> work1,
               std::span<float> work2);

struct Biweight {
  float location = 0;
  float scale = 0;
  float first_location = 0;  // after the first of the eleven steps
  float first_scale = 0;
};

// x is left sorted ascending: pass a copy to keep the input order.
Biweight xbiwt(std::span<float> x);

// robcor1 with the biweight of y already known (xbiwt of a copy of y), for
// many series x set against one y: the result is the same to the bit.
Robust robcor1(std::span<const float> x, std::span<const float> y, const Biweight& y_biweight,
               std::span<float> work1, std::span<float> work2);

// x is left sorted ascending.
float mdian1(std::span<float> x);

// Median of |x - centre| (no consistency factor); work holds the sorted
// deviations afterwards.
float xmad(std::span<const float> x, float centre, std::span<float> work);

// Robust correlation matrix of the m columns of a column-major matrix with
// leading dimension ld over rows 0 .. n-1: corr (m x m, column-major, leading
// dimension m) receives robcor1's r for every pair, location and scale each
// column's final biweight location and scale. With print_flag > 0 the matrix
// is returned as listing text (empty otherwise) for the caller's channel.
std::string crossr(std::span<const float> data, int ld, int n, int m, int print_flag,
                   std::span<float> corr, std::span<float> location, std::span<float> scale);

// Spearman correlation as the Pearson correlation of the ranks.
Pearson spear1(std::span<const float> x, std::span<const float> y);

struct BiweightMean {
  float location = 0;
  float scale = 0;
  float variance_ratio = 0;  // classical variance / scale^2
  float standard_error = 0;  // scale / sqrt(n)
  int iterations = 0;
  std::string message;  // empty unless the series could not be treated
};

// Biweight mean (tuning constant `tuning`, often 6 or 9) and midvariance;
// x is left sorted ascending.
BiweightMean biwgt(std::span<float> x, float tuning);

}  // namespace quorvane
