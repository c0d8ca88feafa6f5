// The work of one nest in a replicate pass, as the run does it (the
// component stage, then the calibration stage, in their own workspaces),
// beside the same algebra done with LAPACK on the same matrices: the
// correlation matrix by ssyrk, the eigen decomposition by ssyev, the scores
// by sgemm, and every least-squares fit by sgels: the fit of each step of
// the stepwise procedure, the leverage of the nest years (the minimum-norm
// solutions of Xc' z = x_t), and each held-out year's refit of the
// cross-validation of the chosen model, which the nest's verification
// computes. In a replicate pass nothing reads the cross-validation of the
// steps or of single candidates, so neither side computes those.
//
// Nests of 10, 30 and 60 predictors over 300 years, calibrated on their last
// 50 years against a predictand that shares the predictors' common signal.
// Before timing, each size checks once that both sides agree on the
// eigenvalues, the candidates, the entry order, the model order, the
// regression coefficients, the leverage and the cross-validation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "methods/regression.hpp"
#include "methods/series_views.hpp"
#include "methods/verification.hpp"
#include "run/nest_components.hpp"
#include "run/nest_regression.hpp"

extern "C" {
void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w,
            float* work, const int* lwork, int* info);
void sgels_(const char* trans, const int* m, const int* n, const int* nrhs, float* a,
            const int* lda, float* b, const int* ldb, float* work, const int* lwork, int* info);
void ssyrk_(const char* uplo, const char* trans, const int* n, const int* k, const float* alpha,
            const float* a, const int* lda, const float* beta, float* c, const int* ldc);
void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const float* alpha, const float* a, const int* lda, const float* b, const int* ldb,
            const float* beta, float* c, const int* ldc);
}

namespace {

using namespace quorvane;

constexpr int pool_first = 1681;
constexpr int pool_last = 2000;
constexpr YearSpan nest_years{1681, 1980};
constexpr YearSpan calibration{1931, 1980};
constexpr YearSpan verification{1895, 1930};
constexpr int climate_first = 1895;
constexpr int climate_last = 2013;

std::size_t at(int row, int col, int ld) {
  return static_cast<std::size_t>(col) * static_cast<std::size_t>(ld) +
         static_cast<std::size_t>(row);
}

// The pool of m chronologies and the predictand: each chronology is the
// common signal plus its own noise; the predictand follows the signal too.
struct NestCase {
  int m = 0;
  int rows = pool_last - pool_first + 1;
  std::vector<float> values;
  std::vector<int> depth;
  std::vector<YearSpan> spans;
  std::vector<float> screen_corr;
  std::vector<float> predictand;  // climate_first .. climate_last, as read

  explicit NestCase(int predictors) : m(predictors) {
    std::uint32_t state = 12345;
    auto uniform = [&state]() {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(static_cast<double>(state >> 8) / 16777216.0 - 0.5);
    };
    const int years = climate_last - pool_first + 1;
    std::vector<float> common(static_cast<std::size_t>(years));
    for (float& c : common) c = uniform();
    values.resize(cells(rows, m));
    depth.assign(cells(rows, m), 20);
    for (int j = 0; j < m; ++j) {
      for (int t = 0; t < rows; ++t) {
        values[at(t, j, rows)] =
            1.0f + 0.3f * (0.6f * common[static_cast<std::size_t>(t)] + uniform());
      }
    }
    spans.assign(static_cast<std::size_t>(m), YearSpan{pool_first, pool_last});
    screen_corr.assign(static_cast<std::size_t>(m), 0.4f);
    for (int y = climate_first; y <= climate_last; ++y) {
      predictand.push_back(2.0f * common[static_cast<std::size_t>(y - pool_first)] + uniform());
    }
  }

  ScreenedPool pool() const {
    ScreenedPool p;
    p.values = MatrixView<const float>(values.data(), rows, m, rows);
    p.depth = MatrixView<const int>(depth.data(), rows, m, rows);
    p.span = std::span<const YearSpan>(spans.data(), static_cast<std::size_t>(m));
    p.screen_corr = screen_corr;
    p.first_year = pool_first;
    p.n_found = m;
    return p;
  }
};

// The run's two stages on one nest of a replicate pass (no listing), then
// the cross-validation of the chosen model that its verification computes.
struct OursNest {
  NestComponents components;
  NestRegression regression;
  std::vector<float> predictand;
  std::string listing, console, tr_used;
  // The chosen model's calibration values and their cross-validation.
  std::vector<float> recon, cv_work;
  float recon_cvre = 0.0f;

  void components_of(const NestCase& c) {
    ComponentSettings cs;
    cs.wgt = 0.0f;
    cs.month = "JJA";
    const NestPeriods periods{calibration, verification};
    nest_components(c.pool(), periods, PlannedNest{nest_years, 1}, cs, components, listing,
                    console);
  }

  void calibrate(const NestCase& c) {
    // The calibration stage standardises the pass's predictand in place.
    predictand = c.predictand;
    const NestPeriods periods{calibration, verification};
    RegressionSettings rs;
    rs.order_criterion = order_by_t;
    rs.pass = 2;
    rs.n_accepted = 1;
    nest_regression(components, Predictand{predictand, climate_first}, periods, rs, regression,
                    listing, nullptr, tr_used);
    const int n = calibration.length();
    recon.assign(static_cast<std::size_t>(n), 0.0f);
    cv_work.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < regression.nord; ++i) {
      const float weight =
          regression.candidate_r[static_cast<std::size_t>(regression.entry_order[static_cast<std::size_t>(i)])];
      for (int t = 0; t < n; ++t) recon[static_cast<std::size_t>(t)] += weight * regression.calib_scores[at(t, i, n)];
    }
    if (regression.nord > 0) {
      recon_cvre = crosval(recon, std::span<const float>(regression.calib_target.data(), static_cast<std::size_t>(n)),
                           1, cv_work)
                       .cvre;
    }
  }

  void run(const NestCase& c) {
    components_of(c);
    calibrate(c);
  }
  int result() const { return regression.nord; }
};

// The same algebra with LAPACK, in storage sized once.
struct LapackNest {
  int m = 0, length = 0, n = 0, calib_row = 0;
  std::vector<float> x;       // length x m, standardised on the calibration years
  std::vector<float> r;       // m x m, then the eigenvectors (ascending)
  std::vector<float> w;       // eigenvalues, ascending
  std::vector<float> lambda;  // eigenvalues, descending
  std::vector<float> e;       // m x K leading eigenvectors, signs normalised
  std::vector<float> s;       // length x K scores
  std::vector<float> u;       // n x K unit calibration scores
  std::vector<float> y;       // n: the standardised calibration predictand
  std::vector<float> cand_r, keys;
  std::vector<int> order;            // candidates by decreasing r squared
  std::vector<float> a, b;           // sgels matrix and right-hand sides
  std::vector<float> predictions;
  std::vector<float> coef;   // K x K: the coefficients of each step's fit
  std::vector<float> recon;  // n: the chosen model's calibration values
  float recon_cvre = 0.0f;
  std::vector<float> beta, se, leverage;
  std::vector<float> work;
  int lwork = 0;
  int n_pcs = 0, cutoff = 0, nord = 0;
  float explained = 0.0f;

  LapackNest(const NestCase& c)
      : m(c.m),
        length(nest_years.length()),
        n(calibration.length()),
        calib_row(calibration.first - nest_years.first) {
    const std::size_t um = static_cast<std::size_t>(m);
    x.resize(cells(length, m));
    r.resize(um * um);
    w.resize(um);
    lambda.resize(um);
    e.resize(um * um);
    s.resize(cells(length, m));
    u.resize(cells(n, m));
    y.resize(static_cast<std::size_t>(n));
    cand_r.resize(um);
    keys.resize(um);
    order.resize(um);
    a.resize(cells(n, m));
    b.resize(cells(std::max(n, m), length));
    predictions.resize(static_cast<std::size_t>(n));
    coef.resize(um * um);
    recon.resize(static_cast<std::size_t>(n));
    beta.resize(um);
    se.resize(um);
    leverage.resize(static_cast<std::size_t>(length));
    // Work storage for the largest call of each kind.
    int info = 0, query_lwork = -1;
    float query = 0.0f;
    ssyev_("V", "L", &m, r.data(), &m, w.data(), &query, &query_lwork, &info);
    lwork = std::max(lwork, static_cast<int>(query));
    const int one = 1, two = 2, rest = n - 1;
    const int largest = std::min(m, n);
    sgels_("N", &n, &largest, &one, a.data(), &n, b.data(), &n, &query, &query_lwork, &info);
    lwork = std::max(lwork, static_cast<int>(query));
    sgels_("N", &rest, &two, &one, a.data(), &rest, b.data(), &rest, &query, &query_lwork, &info);
    lwork = std::max(lwork, static_cast<int>(query));
    const int ldb = std::max(n, m);
    sgels_("T", &n, &largest, &length, a.data(), &n, b.data(), &ldb, &query, &query_lwork, &info);
    lwork = std::max(lwork, static_cast<int>(query));
    work.resize(static_cast<std::size_t>(lwork));
  }

  // Least squares of b (rows values) on the columns of a (rows x cols): the
  // coefficients come back in b's first cols values.
  void least_squares(int rows, int cols, float* matrix, float* rhs) {
    int info = 0;
    const int one = 1;
    sgels_("N", &rows, &cols, &one, matrix, &rows, rhs, &rows, work.data(), &lwork, &info);
  }

  // RE of predictions about the mean of y.
  float reduction_of_error() const {
    double mean = 0.0;
    for (int t = 0; t < n; ++t) mean += y[static_cast<std::size_t>(t)];
    mean /= n;
    double sse = 0.0, sso = 0.0;
    for (int t = 0; t < n; ++t) {
      const double o = y[static_cast<std::size_t>(t)];
      const double d = o - predictions[static_cast<std::size_t>(t)];
      sse += d * d;
      sso += (o - mean) * (o - mean);
    }
    return static_cast<float>(1.0 - sse / sso);
  }

  void run(const NestCase& c) {
    components_of(c);
    calibrate(c);
  }
  int result() const { return nord; }

  void components_of(const NestCase& c) {
    const int row0 = nest_years.first - pool_first;
    const float fn = static_cast<float>(n);

    // Predictors of the nest, standardised on the calibration years.
    for (int j = 0; j < m; ++j) {
      const float* in = c.values.data() + at(row0, j, c.rows);
      float* out = x.data() + at(0, j, length);
      std::copy(in, in + length, out);
      float mean = 0.0f;
      for (int t = 0; t < n; ++t) mean += out[calib_row + t];
      mean /= fn;
      float ss = 0.0f;
      for (int t = 0; t < n; ++t) ss += (out[calib_row + t] - mean) * (out[calib_row + t] - mean);
      const float sd = std::sqrt(ss / fn);
      for (int t = 0; t < length; ++t) out[t] = (out[t] - mean) / sd;
    }

    // Correlation matrix and its eigen decomposition.
    const float inverse_n = 1.0f / fn, zero = 0.0f, unit = 1.0f;
    ssyrk_("L", "T", &m, &n, &inverse_n, x.data() + calib_row, &length, &zero, r.data(), &m);
    int info = 0;
    ssyev_("V", "L", &m, r.data(), &m, w.data(), work.data(), &lwork, &info);
    for (int i = 0; i < m; ++i)
      lambda[static_cast<std::size_t>(i)] = w[static_cast<std::size_t>(m - 1 - i)];
    n_pcs = std::min(m, n - 1);
    const float zero_level = static_cast<float>(m) * FLT_EPSILON * std::max(lambda[0], 0.0f);
    while (n_pcs > 0 && lambda[static_cast<std::size_t>(n_pcs - 1)] <= zero_level) --n_pcs;
    float total = 0.0f;
    for (int i = 0; i < n_pcs; ++i) total += lambda[static_cast<std::size_t>(i)];
    const float mean_eigen = total / static_cast<float>(n_pcs);
    cutoff = 0;
    for (int i = 0; i < n_pcs; ++i) {
      if (lambda[static_cast<std::size_t>(i)] / mean_eigen >= 1.0f) ++cutoff;
    }
    // Leading eigenvectors, each with the sign whose elements outweigh the
    // others in squares.
    for (int i = 0; i < n_pcs; ++i) {
      const float* v = r.data() + at(0, m - 1 - i, m);
      float positive = 0.0f, negative = 0.0f;
      for (int l = 0; l < m; ++l) (v[l] >= 0.0f ? positive : negative) += v[l] * v[l];
      const float sign = negative > positive ? -1.0f : 1.0f;
      for (int l = 0; l < m; ++l) e[at(l, i, m)] = sign * v[l];
    }

    // Scores of the candidates, and their unit-variance calibration values.
    sgemm_("N", "N", &length, &cutoff, &m, &unit, x.data(), &length, e.data(), &m, &zero, s.data(),
           &length);
    for (int i = 0; i < cutoff; ++i) {
      const float root = std::sqrt(lambda[static_cast<std::size_t>(i)]);
      for (int t = 0; t < n; ++t) u[at(t, i, n)] = s[at(calib_row + t, i, length)] / root;
    }
  }

  void calibrate(const NestCase& c) {
    const float fn = static_cast<float>(n);

    // The predictand standardised on the calibration years.
    const float* p = c.predictand.data() + (calibration.first - climate_first);
    float mean_y = 0.0f;
    for (int t = 0; t < n; ++t) mean_y += p[t];
    mean_y /= fn;
    float ss_y = 0.0f;
    for (int t = 0; t < n; ++t) ss_y += (p[t] - mean_y) * (p[t] - mean_y);
    const float sd_y = std::sqrt(ss_y / (fn - 1.0f));
    for (int t = 0; t < n; ++t) y[static_cast<std::size_t>(t)] = (p[t] - mean_y) / sd_y;

    // Each candidate's correlation.
    for (int i = 0; i < cutoff; ++i) {
      const float* ui = u.data() + at(0, i, n);
      float su = 0.0f, sy = 0.0f;
      for (int t = 0; t < n; ++t) {
        su += ui[t];
        sy += y[static_cast<std::size_t>(t)];
      }
      su /= fn;
      sy /= fn;
      float suu = 0.0f, syy = 0.0f, suy = 0.0f;
      for (int t = 0; t < n; ++t) {
        const float du = ui[t] - su, dy = y[static_cast<std::size_t>(t)] - sy;
        suu += du * du;
        syy += dy * dy;
        suy += du * dy;
      }
      cand_r[static_cast<std::size_t>(i)] = suy / std::sqrt(suu * syy);
      keys[static_cast<std::size_t>(i)] =
          cand_r[static_cast<std::size_t>(i)] * cand_r[static_cast<std::size_t>(i)];
    }
    std::iota(order.begin(), order.begin() + cutoff, 0);
    std::sort(order.begin(), order.begin() + cutoff, [this](int i, int j) {
      return keys[static_cast<std::size_t>(i)] > keys[static_cast<std::size_t>(j)];
    });

    // The stepwise sequence: each step's fit on the first k candidates.
    const int entered = std::min(cutoff, n - 2);
    float syy = 0.0f;
    for (float v : y) syy += v * v;
    const float log_n = std::log(fn);
    nord = 0;
    explained = 0.0f;
    for (int k = 1; k <= entered; ++k) {
      for (int i = 0; i < k; ++i) {
        const float* ui = u.data() + at(0, order[static_cast<std::size_t>(i)], n);
        std::copy(ui, ui + n, a.data() + at(0, i, n));
      }
      std::copy(y.begin(), y.end(), b.begin());
      least_squares(n, k, a.data(), b.data());
      std::copy(b.begin(), b.begin() + k,
                coef.begin() + static_cast<std::ptrdiff_t>(at(0, k - 1, m)));
      float rss = 0.0f;
      for (int t = k; t < n; ++t)
        rss += b[static_cast<std::size_t>(t)] * b[static_cast<std::size_t>(t)];
      const float cum = 1.0f - rss / syy;


      const float rk = cand_r[static_cast<std::size_t>(order[static_cast<std::size_t>(k - 1)])];
      const float t = rk / std::sqrt(std::max(0.0f, 1.0f - rk * rk) / (fn - 2.0f));
      const float kf = static_cast<float>(k);
      const float fit = fn * std::log(1.0f - cum);
      benchmark::DoNotOptimize(fit + 2.0f * (kf + 1.0f) +
                               2.0f * (kf + 1.0f) * (kf + 2.0f) / (fn - kf - 2.0f));
      benchmark::DoNotOptimize(fit + (kf + 1.0f) * log_n);
      if (std::fabs(t) >= 1.0f) {
        nord = k;
        explained = cum;
      }
    }
    if (nord == 0) return;

    // Coefficients of the standardised predictors.
    const float spread = std::sqrt((1.0f - explained) / (fn - static_cast<float>(nord) - 1.0f));
    for (int l = 0; l < m; ++l) {
      float bl = 0.0f, sl = 0.0f;
      for (int i = 0; i < nord; ++i) {
        const int cp = order[static_cast<std::size_t>(i)];
        const float el = e[at(l, cp, m)];
        const float root = std::sqrt(lambda[static_cast<std::size_t>(cp)]);
        bl += el * coef[at(i, nord - 1, m)] / root;
        sl += el * el * spread / root;
      }
      beta[static_cast<std::size_t>(l)] = bl;
      se[static_cast<std::size_t>(l)] = sl;
    }

    // Leverage of every nest year: h_t = |z_t|^2 for the minimum-norm z_t
    // with Xc' z_t = x_t, Xc the calibration rows of the selected scores.
    const int ldb = std::max(n, m);
    int info = 0;
    for (int i = 0; i < nord; ++i) {
      const int cp = order[static_cast<std::size_t>(i)];
      for (int t = 0; t < n; ++t) a[at(t, i, n)] = s[at(calib_row + t, cp, length)];
      for (int t = 0; t < length; ++t) b[at(i, t, ldb)] = s[at(t, cp, length)];
    }
    sgels_("T", &n, &nord, &length, a.data(), &n, b.data(), &ldb, work.data(), &lwork, &info);
    for (int t = 0; t < length; ++t) {
      float h = 0.0f;
      for (int i = 0; i < n; ++i) h += b[at(i, t, ldb)] * b[at(i, t, ldb)];
      leverage[static_cast<std::size_t>(t)] = h;
    }

    // The chosen model's calibration values, and their cross-validation:
    // the regression with intercept on them refitted without each year.
    std::fill(recon.begin(), recon.end(), 0.0f);
    for (int i = 0; i < nord; ++i) {
      const float* ui = u.data() + at(0, order[static_cast<std::size_t>(i)], n);
      const float weight = coef[at(i, nord - 1, m)];
      for (int t = 0; t < n; ++t) recon[static_cast<std::size_t>(t)] += weight * ui[t];
    }
    const int rest = n - 1;
    for (int j = 0; j < n; ++j) {
      int k = 0;
      for (int t = 0; t < n; ++t) {
        if (t == j) continue;
        a[static_cast<std::size_t>(k)] = 1.0f;
        a[static_cast<std::size_t>(rest + k)] = recon[static_cast<std::size_t>(t)];
        b[static_cast<std::size_t>(k)] = y[static_cast<std::size_t>(t)];
        ++k;
      }
      least_squares(rest, 2, a.data(), b.data());
      predictions[static_cast<std::size_t>(j)] = b[0] + b[1] * recon[static_cast<std::size_t>(j)];
    }
    recon_cvre = reduction_of_error();
  }
};

// The first value, or count, where the two sides part.
struct Agreement {
  std::string failure;
  void check(const char* what, std::span<const float> ours, std::span<const float> reference,
             float scale, float tolerance) {
    for (std::size_t i = 0; i < ours.size() && failure.empty(); ++i) {
      if (!(std::fabs(ours[i] * scale - reference[i]) <= tolerance)) {
        failure = std::string(what) + " differs at " + std::to_string(i) + ": " +
                  std::to_string(ours[i] * scale) + " against " + std::to_string(reference[i]);
      }
    }
  }
  void check(const char* what, int ours, int reference) {
    if (failure.empty() && ours != reference) {
      failure =
          std::string(what) + ": " + std::to_string(ours) + " against " + std::to_string(reference);
    }
  }
};

// Checks that both sides did the same work on the case.
std::string compare(const NestCase& c, OursNest& ours, LapackNest& ref) {
  ours.run(c);
  ref.run(c);
  const NestComponents& oc = ours.components;
  const NestRegression& orr = ours.regression;
  const int n = ref.n;
  const std::size_t k = static_cast<std::size_t>(oc.pc_cutoff);
  const std::size_t order = static_cast<std::size_t>(orr.nord);
  Agreement agree;
  agree.check("retained components", oc.n_pcs, ref.n_pcs);
  agree.check("candidates", oc.pc_cutoff, ref.cutoff);
  agree.check("model order", orr.nord, ref.nord);
  if (!agree.failure.empty()) return agree.failure;
  if (orr.nord == 0) return "no model: the case tests no regression";
  for (std::size_t i = 0; i < k; ++i) agree.check("entry order", orr.entry_order[i], ref.order[i]);

  // Single precision on matrices of order at most 60: eigenvalues within 64
  // ulps of the largest; eigenvectors of neighbouring eigenvalues differ by
  // about eps lambda_max / gap, and sums of 50 such terms carry about 1e-6,
  // so correlations, coefficients, skill and leverage agree to 1e-5.
  const float lambda_max = ref.lambda[0];
  agree.check("eigenvalue",
              std::span<const float>(oc.eigenvalues.data(), static_cast<std::size_t>(oc.n_pcs)),
              ref.lambda, 1.0f, 64.0f * FLT_EPSILON * lambda_max);
  agree.check("candidate r", std::span<const float>(orr.candidate_r.data(), k), ref.cand_r, 1.0f,
              1e-5f);
  // Against unit-variance scores a predictand of unit sample variance has
  // the slope r sqrt((n - 1) / n).
  const float slope_of_r = std::sqrt(static_cast<float>(n - 1) / static_cast<float>(n));
  std::vector<float> ours_coef(order);
  for (std::size_t i = 0; i < order; ++i) {
    ours_coef[i] = orr.candidate_r[static_cast<std::size_t>(orr.entry_order[i])];
  }
  agree.check("coefficient", ours_coef,
              std::span<const float>(ref.coef.data() + at(0, orr.nord - 1, ref.m), order),
              slope_of_r, 1e-5f);
  agree.check("predictor coefficient",
              std::span<const float>(orr.predictor_beta.data(), static_cast<std::size_t>(ref.m)),
              ref.beta, slope_of_r, 1e-5f);
  agree.check("predictor standard error",
              std::span<const float>(orr.predictor_se.data(), static_cast<std::size_t>(ref.m)),
              ref.se, 1.0f, 1e-5f);
  agree.check("leverage",
              std::span<const float>(orr.leverage.data(), static_cast<std::size_t>(ref.length)),
              ref.leverage, 1.0f, 1e-5f);
  agree.check("CVRE of the chosen model", std::span<const float>(&ours.recon_cvre, 1),
              std::span<const float>(&ref.recon_cvre, 1), 1.0f, 1e-5f);
  return agree.failure;
}

// Both sides on one size: the whole nest, or only its components (the
// correlation matrix, the eigen decomposition and the scores), or only its
// calibration (the candidates' rating, the stepwise regression, the
// leverage, the chosen model's cross-validation) on components built once
// beforehand.
enum class Part { whole, components, calibration };

template <class Side, Part part>
void time_nest(benchmark::State& state) {
  const NestCase c(static_cast<int>(state.range(0)));
  OursNest ours;
  LapackNest ref(c);
  if (const std::string failure = compare(c, ours, ref); !failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  Side* side = nullptr;
  if constexpr (std::is_same_v<Side, OursNest>) {
    side = &ours;
  } else {
    side = &ref;
  }
  for (auto _ : state) {
    if constexpr (part == Part::whole) {
      side->run(c);
    } else if constexpr (part == Part::components) {
      side->components_of(c);
    } else {
      side->calibrate(c);
    }
    benchmark::DoNotOptimize(side->result());
    benchmark::ClobberMemory();
  }
  state.counters["candidates"] = ours.components.pc_cutoff;
  state.counters["order"] = ours.regression.nord;
}

void BM_nest_ours(benchmark::State& state) { time_nest<OursNest, Part::whole>(state); }
void BM_nest_lapack(benchmark::State& state) { time_nest<LapackNest, Part::whole>(state); }
void BM_components_ours(benchmark::State& state) { time_nest<OursNest, Part::components>(state); }
void BM_components_lapack(benchmark::State& state) {
  time_nest<LapackNest, Part::components>(state);
}
void BM_calibration_ours(benchmark::State& state) { time_nest<OursNest, Part::calibration>(state); }
void BM_calibration_lapack(benchmark::State& state) {
  time_nest<LapackNest, Part::calibration>(state);
}

}  // namespace

BENCHMARK(BM_nest_ours)->Arg(10)->Arg(30)->Arg(60);
BENCHMARK(BM_nest_lapack)->Arg(10)->Arg(30)->Arg(60);
BENCHMARK(BM_components_ours)->Arg(10)->Arg(30)->Arg(60);
BENCHMARK(BM_components_lapack)->Arg(10)->Arg(30)->Arg(60);
BENCHMARK(BM_calibration_ours)->Arg(10)->Arg(30)->Arg(60);
BENCHMARK(BM_calibration_lapack)->Arg(10)->Arg(30)->Arg(60);
