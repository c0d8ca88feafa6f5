/*
 * Implements the leave-one-out CVRE and the stepwise principal-components regression on one shared
 * RegressionWork. prepare_target stores, for each held-out year, the other years of the target
 * standardised on their own, and zeroes the predictions. Each add_column call then adds one
 * column's term to every prediction, and held_out_skill scores them by rece about the full target
 * mean. prepare_target must therefore run first, and after k add_column calls the CVRE is that of
 * the first k columns. pcr builds its step statistics from running sums and maps the chosen
 * components back to predictor coefficients.
 */
#include "methods/regression.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "format/format.hpp"
#include "methods/verification.hpp"
#include "numerics/correlation.hpp"
#include "numerics/moments.hpp"

namespace quorvane {

namespace {

// The degrees of freedom the held-out copies lose to their standardisation.
constexpr int crosval_lost = 1;

// Single-precision sum divided by the count. It is reached only with at least two values: crosval1
// returns before it for fewer years, and pcr needs three years to enter a component.
float mean_of(std::span<const float> x) {
  float sum = 0;
  for (float v : x) sum += v;
  return sum / static_cast<float>(x.size());
}

// The years of x other than `held_out` into copy, standardised by their own
// mean and standard deviation; a copy without spread becomes all zeros, so
// that it correlates with nothing.
void standardised_rest(std::span<const float> x, std::size_t held_out, int lost,
                       std::span<float> copy) {
  // u counts the positions of the copy, which must hold exactly x.size() - 1 values: every year
  // but the held-out one, in order.
  std::size_t u = 0;
  for (std::size_t t = 0; t < x.size(); ++t) {
    if (t != held_out) copy[u++] = x[t];
  }
  // Mean and standard deviation of the copy alone, with `lost` degrees of freedom handed to mnsd,
  // so each held-out year gets its own scaling.
  const MeanSd moments = mnsd(copy, lost);
  if (moments.standard_deviation > 0.0f) {
    for (float& v : copy) v = (v - moments.mean) / moments.standard_deviation;
  } else {
    std::fill(copy.begin(), copy.end(), 0.0f);
  }
}

// Readies the standardised held-out copies of the target and clears the
// predictions. Storage grows only for a calibration longer than any before.
void prepare_target(std::span<const float> y, int lost, RegressionWork& work) {
  // With n years each copy has rest = n - 1 values, and the target copies are n blocks of that
  // length, block j lacking year j. For example, n = 5 gives 5 blocks of 4, or 20 floats.
  const std::size_t n = y.size();
  const std::size_t rest = n - 1;
  if (work.predictions.size() < n) work.predictions.resize(n);
  if (work.column_copy.size() < rest) work.column_copy.resize(rest);
  if (work.target_copies.size() < n * rest) work.target_copies.resize(n * rest);
  for (std::size_t j = 0; j < n; ++j) {
    standardised_rest(y, j, lost, std::span<float>(work.target_copies.data() + j * rest, rest));
    work.predictions[j] = 0.0f;
  }
}

// Adds column x's term to every held-out prediction: x[j] times the
// correlation of x with the target over the years other than j, both
// standardised afresh on those years.
void add_column(std::span<const float> x, int lost, RegressionWork& work) {
  const std::size_t n = x.size();
  const std::size_t rest = n - 1;
  const std::span<float> copy(work.column_copy.data(), rest);
  for (std::size_t j = 0; j < n; ++j) {
    standardised_rest(x, j, lost, copy);
    const std::span<const float> target(work.target_copies.data() + j * rest, rest);
    // The held-out year enters with its own raw value x[j], not rescaled by the rest's moments;
    // only the correlation comes from the other years.
    work.predictions[j] += x[j] * pearsn(copy, target).r;
  }
}

float held_out_skill(std::span<const float> y, const RegressionWork& work) {
  const std::span<const float> predictions(work.predictions.data(), y.size());
  return rece(y, predictions, mean_of(y)).re;
}

const char* mark(bool set) { return set ? "*" : " "; }

}  // namespace

float crosval1(MatrixView<const float> x, std::span<const float> y, int lost, RegressionWork& work) {
  const std::size_t n = y.size();
  if (static_cast<std::size_t>(x.rows) < n) {
    throw std::invalid_argument("crosval1: fewer score rows than target values");
  }
  if (n < 2) return statistic_missing;
  prepare_target(y, lost, work);
  for (int l = 0; l < x.cols; ++l) add_column(x.column(l).first(n), lost, work);
  return held_out_skill(y, work);
}

PcrResult pcr(const PcrInputs& in, std::span<float> predictor_beta, std::span<float> predictor_se,
              RegressionWork& work, std::string* listing) {
  // The format texts keep the runs of blanks they have always had.
  static const Format step_line(
      "(i4,i5,f9.1,f8.3,f8.2,a,f7.3,f7.3,a,f7.3,a,                                                                         f7.3,a,f7.3,a,f8.2,a,f8.2,a)");
  static const Format selected_line(
      "(/2X,'SELECTED REGRESSION MODEL ORDER: ',I2,5X,                                                                   'PERCENT VARIANCE EXPLAINED: ',F5.1,' PERCENT')   ");

  // entered caps the steps at n - 2. For example, n = 10 with 12 candidates enters 8, and n = 2
  // enters none, which leaves order 0.
  const int n = static_cast<int>(in.calib_target.size());
  const int candidates = static_cast<int>(in.entry_order.size());
  const int predictors = in.eigenvectors.rows;
  const int entered = std::min(candidates, std::max(0, n - 2));
  if (in.calib_scores.rows < n || in.calib_scores.cols < entered ||
      predictor_beta.size() < static_cast<std::size_t>(predictors) ||
      predictor_se.size() < static_cast<std::size_t>(predictors)) {
    throw std::invalid_argument("pcr: scores or outputs smaller than the regression");
  }
  // Only the candidates that can enter are checked against the correlation, eigenvalue and
  // eigenvector tables; the later ones are never read.
  for (int k = 0; k < entered; ++k) {
    const int cp = in.entry_order[static_cast<std::size_t>(k)];
    if (cp < 0 || static_cast<std::size_t>(cp) >= in.correlations.size() ||
        static_cast<std::size_t>(cp) >= in.eigenvalues.size() || cp >= in.eigenvectors.cols) {
      throw std::invalid_argument("pcr: a candidate outside the components");
    }
  }

  PcrResult result;
  const float en = static_cast<float>(n);
  float total = 0.0f;
  // PCVAR is each component's share of the sum of every eigenvalue given, whether or not the
  // component is a candidate.
  for (float lambda : in.eigenvalues) total += lambda;
  // Given these starting bests, a step is marked only when it beats every earlier step and, in
  // addition, ARSQ, ERE and CVRE exceed 0, AICc is below 0, or BIC is below ln n.
  float best_arsq = 0.0f, best_ere = 0.0f, best_cvre = 0.0f, best_aicc = 0.0f;
  float best_bic = entered > 0 ? std::log(en) : 0.0f;
  const float log_n = best_bic;
  float cum = 0.0f;

  // The cross-validation of each step enters only the table: no order
  // criterion reads it, so without a table it is not computed.
  const bool tabulated = listing != nullptr;
  if (entered > 0 && tabulated) prepare_target(in.calib_target, crosval_lost, work);
  for (int k = 1; k <= entered; ++k) {
    const int cp = in.entry_order[static_cast<std::size_t>(k - 1)];
    const float r = in.correlations[static_cast<std::size_t>(cp)];
    const float kf = static_cast<float>(k);

    const float rsq = r * r;
    // A correlation of 1 (or a hair above, by rounding) has an infinite t.
    const float t = r / std::sqrt(std::max(0.0f, 1.0f - rsq) / (en - 2.0f));
    // CUM adds the squared correlations, which gives the R squared of the first k uncorrelated
    // components.
    cum += rsq;
    // Adjusted R squared. For example, n = 10, k = 2 and CUM = 0.5 give 1 - 9/7 * 0.5 = 0.357.
    const float arsq = 1.0f - (en - 1.0f) / (en - kf - 1.0f) * (1.0f - cum);
    // ERE takes off a further share of the unexplained part; with the same numbers, 0.357 - 0.643
    // * 2/11 = 0.240.
    const float ere = arsq - (1.0f - arsq) * kf / (en + 1.0f);
    float cvre = 0.0f;
    // Score column k - 1 belongs to the k-th entered candidate, so after this call the predictions
    // hold the terms of steps 1 to k.
    if (tabulated) {
      add_column(in.calib_scores.column(k - 1).first(static_cast<std::size_t>(n)), crosval_lost,
                 work);
      cvre = held_out_skill(in.calib_target, work);
    }
    const float fit = en * std::log(1.0f - cum);
    // The penalty counts k + 1 parameters. For example, n = 10 and k = 2 add 6 + 24/6 = 10 to n
    // ln(1 - CUM).
    const float aicc = fit + 2.0f * (kf + 1.0f) +
                       2.0f * (kf + 1.0f) * (kf + 2.0f) / (en - kf - 2.0f);
    const float bic = fit + (kf + 1.0f) * log_n;

    const bool t_mark = std::fabs(t) >= 1.0f;
    const bool arsq_mark = arsq > best_arsq;
    if (arsq_mark) best_arsq = arsq;
    const bool ere_mark = ere > best_ere;
    if (ere_mark) best_ere = ere;
    const bool cvre_mark = cvre > best_cvre;
    if (cvre_mark) best_cvre = cvre;
    bool aicc_mark = aicc < best_aicc;
    if (aicc_mark) best_aicc = aicc;
    const bool bic_mark = bic < best_bic;
    if (bic_mark) best_bic = bic;

    // Each step that qualifies overwrites the order. The t criterion therefore ends on the last
    // step with |t| >= 1, and AICc and BIC end on the step of their lowest marked value. Any other
    // criterion value qualifies no step.
    const bool chosen = (in.order_criterion == order_by_t && t_mark) ||
                        (in.order_criterion == order_by_aicc && aicc_mark) ||
                        (in.order_criterion == order_by_bic && bic_mark);
    if (chosen) {
      result.order = k;
      result.explained = cum;
    }
    // No step qualified: the model takes every candidate.
    if (k == entered && result.order == 0) {
      result.order = k;
      result.explained = cum;
      best_aicc = aicc;
      aicc_mark = true;
    }

    if (listing != nullptr) {
      const float pcvar = 100.0f * in.eigenvalues[static_cast<std::size_t>(cp)] / total;
      // The arguments follow step_line field by field; the t mark is written both after t and
      // after CUM.
      const Arg line[] = {k,    cp + 1,          pcvar, r,    t,   mark(t_mark),    rsq,
                          cum,  mark(t_mark),    arsq,  mark(arsq_mark), ere, mark(ere_mark),
                          cvre, mark(cvre_mark), aicc,  mark(aicc_mark), bic, mark(bic_mark)};
      step_line.write_to(*listing, line);
    }
  }

  if (listing != nullptr) {
    const Arg line[] = {result.order, 100.0f * result.explained};
    selected_line.write_to(*listing, line);
  }

  if (result.order >= 1) {
    // Standard deviation of the unexplained part of the standardised predictand. Since order <= n
    // - 2, the divisor is at least 1.
    const float s = std::sqrt((1.0f - result.explained) /
                              (en - static_cast<float>(result.order) - 1.0f));
    for (int i = 0; i < predictors; ++i) {
      float beta = 0.0f, se = 0.0f;
      // Predictor i's coefficient is the sum, over the chosen components, of its eigenvector
      // loading times the component's correlation divided by the root of its eigenvalue. This maps
      // slopes on unit-variance scores back to the predictor.
      for (int j = 0; j < result.order; ++j) {
        const int cp = in.entry_order[static_cast<std::size_t>(j)];
        const float e = in.eigenvectors(i, cp);
        const float root = std::sqrt(in.eigenvalues[static_cast<std::size_t>(cp)]);
        beta += e * in.correlations[static_cast<std::size_t>(cp)] / root;
        se += e * e * s / root;
      }
      predictor_beta[static_cast<std::size_t>(i)] = beta;
      predictor_se[static_cast<std::size_t>(i)] = se;
    }
  }
  return result;
}

}  // namespace quorvane
