// Verification statistics: how well a reconstruction matches the climate.
//
// `verify` judges a reconstruction over one period against the climate: the
// Pearson and robust r squared with the sign of r and their one-tailed
// significance marks, the reduction of error (RE) against the calibration
// mean, the coefficient of efficiency (CE), a leave-one-out cross-validation
// RE (CVRE) and the standard deviation of the residuals, exchanged with the
// caller in a `verify_record`. Passing the calibration period as the period
// to verify gives the calibration statistics. `crosval` is the leave-one-out
// cross-validation of a simple linear regression; `rece` computes RE with its
// three-term decomposition and CE, with its sums in double precision.
//
// Failure flags: a statistic that cannot be computed is -9.99 (RE or CE
// whose reference sum of squares is zero, a CVRE of fewer than two years,
// the robust r of a series without spread). `verify` floors RE and CE at
// -99.999 so that table fields stay readable. A period whose correlation is
// not positive, or that has fewer than three years, gets no mark; a
// correlation of exactly 1 is significant at every level. Periods outside
// the series are refused (std::invalid_argument).
//
// Each leave-one-out line is refitted in single precision over the other
// years, as `pearsn` fits it, so one call costs O(n^2) for n years; the work
// storage is the caller's and grows to the longest period seen.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "numerics/correlation.hpp"

namespace quorvane {

// In: slot 0 the step number, slot 1 the component number (whole numbers).
// Out: the slots named below; slots 4 and 5 are 0.
using verify_record = std::array<float, 8>;
inline constexpr int verify_step_slot = 0;
inline constexpr int verify_component_slot = 1;
inline constexpr int verify_rsq_slot = 0;         // r^2 with the sign of r
inline constexpr int verify_robust_rsq_slot = 1;  // rr^2 with the sign of rr, or -9.99
inline constexpr int verify_re_slot = 2;
inline constexpr int verify_ce_slot = 3;
inline constexpr int verify_cvre_slot = 6;
inline constexpr int verify_residual_sd_slot = 7;  // sd of climate minus reconstruction

// A statistic that cannot be computed.
inline constexpr float statistic_missing = -9.99f;
// The lowest RE and CE that `verify` reports.
inline constexpr float re_floor = -99.999f;
// A one-tailed probability below this earns a correlation its mark.
inline constexpr float mark_level = 0.1f;

struct ReductionOfError {
  float re = statistic_missing;
  float t1 = statistic_missing;  // the three terms whose sum is RE
  float t2 = statistic_missing;
  float t3 = statistic_missing;
  float ce = statistic_missing;
};

// RE of the estimates e against the observations o (n values each, n >= 1)
// about the reference mean cm, and CE (about the observations' own mean).
// RE is missing when every observation equals cm, CE when the observations
// are constant.
ReductionOfError rece(std::span<const float> o, std::span<const float> e, float cm);

struct CrossValidation {
  float cvre = statistic_missing;
  float sd = 0;  // of u - v, divisor n - 1 - lost (0 when that is not positive)
};

// Leave-one-out CVRE of the regression of v on u: each v[i] is predicted by
// the least-squares line fitted to the other n - 1 pairs (a flat line through
// their mean of v where their u or v has no spread), and the predictions are
// scored by `rece` about the mean of all v. `work` needs n values. The CVRE is
// missing for fewer than two pairs.
CrossValidation crosval(std::span<const float> u, std::span<const float> v, int lost,
                        std::span<float> work);

// The one-tailed probability of a correlation r over n years: 1 when r is
// not positive (the -9.99 flag included) or n is below 3, 0 when r is 1,
// else half the two-sided t probability with n - 2 degrees of freedom.
float one_tailed_p(float r, int n);

// A climate slice and its biweight, kept while the same values come back.
struct KnownBiweight {
  std::vector<float> values;
  Biweight biweight;
  bool known = false;
};

// Work storage of `verify`, grown on first use to the longest period. It
// also keeps the biweights of the last two verified climate slices: every
// nest of a pass is verified against the same years of the standardised
// predictand and of the climate column, one after the other, so their
// robust centres are found once and reused while the values are the same.
struct VerifyWork {
  std::vector<float> first, second, third;
  std::array<KnownBiweight, 2> observed;
  int older = 0;  // the slot a new slice replaces
};

struct VerifyPeriods {
  int calib_first = 0;
  int calib_years = 0;
  int verif_first = 0;
  int verif_years = 0;
};

// The statistics a caller reads of the record beyond the Pearson r squared,
// RE and CE. The robust correlation and the leave-one-out cross-validation
// are the dear ones; a part left out is not computed and its slots hold
// statistic_missing (the robust r squared; the CVRE and the residual
// standard deviation). A table line shows the robust r squared, so it is
// computed whenever `listing` is given.
struct VerifyParts {
  bool robust = true;
  bool cross_validation = true;
};

// x: the reconstruction from year x_first; y: the climate from year y_first.
// The calibration years must lie within y and the verified years within x
// and y (std::invalid_argument otherwise, or for an empty period). The
// reference mean is the arithmetic calibration mean of y (mean_switch 0) or
// its final biweight location. `lost` is the number of fitted parameters for
// the residual standard deviation. With `listing` the table line
// "(18x,2i5,1x,6(f9.3,a))" is appended; with `dump` the positions and the
// verified data are appended for the console (the caller then pauses).
void verify(std::span<const float> x, int x_first, std::span<const float> y, int y_first,
            const VerifyPeriods& periods, int mean_switch, int lost, verify_record& record,
            VerifyWork& work, std::string* listing = nullptr, std::string* dump = nullptr,
            VerifyParts parts = {});

}  // namespace quorvane
