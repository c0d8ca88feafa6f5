// Stepwise principal-components regression of one nest.
//
// `pcr` enters the candidate components of a nest one at a time, in the
// order given (by decreasing squared correlation with the predictand),
// tabulates eight statistics per step (the t of the component's correlation,
// RSQ and its cumulative CUM, the adjusted ARSQ, the ERE, the leave-one-out
// CVRE, AICc and BIC) with marks at the running bests, and selects the model
// order by the run's order criterion: 1 keeps the last step whose |t| is at
// least 1, 2 the step of the lowest AICc below 0, 3 the step of the lowest
// BIC below ln n; when no step qualifies, every candidate entered is kept.
// It returns the order, the explained variance of that order, and for each
// standardised predictor the coefficient and standard-error value the order
// implies.
// `crosval1` is the leave-one-out CVRE of a regression on uncorrelated
// standardised predictors.
//
// Each held-out year refits the correlations on copies of the other years,
// standardised afresh, in single precision as the statistics have always
// been computed. A column's correlations do not depend on the columns
// entered before it, so the held-out predictions of one step are those of
// the step before plus one term, summed in the same order: `pcr` adds one
// column per step instead of refitting every column again. No order
// criterion reads the CVRE, so `pcr` cross-validates only for its table.
//
// At most n - 2 components enter a regression of n calibration years: with
// more, the adjusted r squared and the coefficients' spread divide by zero
// or a negative count, and the small-sample term of AICc turns negative and
// would choose the overfitted model. A calibration of fewer than three years
// therefore gets order 0 (no model). At n - 2 components the AICc term is
// infinite: that step is never chosen by AICc. Candidates must have positive
// eigenvalues.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "methods/series_views.hpp"

namespace quorvane {

// Work storage of `pcr` and `crosval1`, grown to the longest calibration.
struct RegressionWork {
  std::vector<float> target_copies;  // per held-out year, the other years' target, standardised
  std::vector<float> column_copy;    // the other years of one column, standardised
  std::vector<float> predictions;    // held-out predictions
};

// Leave-one-out CVRE of y (n values) on the k = x.cols columns of x (n rows):
// for each held-out year the other years of every column and of y are
// copied and standardised by their own mean and standard deviation (`lost`
// degrees of freedom lost), each column's Pearson r with y over them is
// formed, and the year is predicted as the sum over the columns of its own
// unchanged value times that r (0 for a copy without spread); the
// predictions are scored by `rece` about the mean of all y. Missing (-9.99)
// for fewer than two years.
float crosval1(MatrixView<const float> x, std::span<const float> y, int lost, RegressionWork& work);

// The order criteria of the run-time parameters.
enum OrderCriterion { order_by_t = 1, order_by_aicc = 2, order_by_bic = 3 };

struct PcrInputs {
  // r of each candidate component with the predictand over the calibration,
  // by component number (0-based).
  std::span<const float> correlations;
  // Predictors by components; rows = the number of predictors.
  MatrixView<const float> eigenvectors;
  // Eigenvalues of the scored components; their sum is the total of PCVAR.
  std::span<const float> eigenvalues;
  // The K candidates (component numbers, 0-based) in entry order.
  std::span<const int> entry_order;
  // n rows; column k the unit-variance calibration scores of the k-th
  // entered candidate.
  MatrixView<const float> calib_scores;
  // The n standardised calibration values of the predictand.
  std::span<const float> calib_target;
  int order_criterion = order_by_t;
};

struct PcrResult {
  int order = 0;         // NORD: the components entry_order[0 .. order-1]
  float explained = 0;   // R2 of that order, a fraction
};

// Chooses the order. When it is at least 1, predictor_beta and predictor_se
// (one value per predictor) receive the implied coefficient and standard
// error value; otherwise they are left untouched. With `listing` the step
// lines and the selected-order line are appended (the column headings are
// the caller's). std::invalid_argument for inputs of mismatched sizes.
PcrResult pcr(const PcrInputs& in, std::span<float> predictor_beta, std::span<float> predictor_se,
              RegressionWork& work, std::string* listing = nullptr);

}  // namespace quorvane
