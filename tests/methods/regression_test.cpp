#include "methods/regression.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "methods/components.hpp"
#include "methods/verification.hpp"
#include "numerics/correlation.hpp"
#include "numerics/linear_algebra.hpp"
#include "numerics/moments.hpp"

namespace quorvane {
namespace {

constexpr double pi = 3.14159265358979323846;

// Column j of n rows: cos or sin of a whole number of cycles over the n
// years, scaled to unit population variance. Over the n years these columns
// are exactly orthogonal with mean zero, like the calibration scores of
// principal components.
std::vector<float> harmonic(int n, int j) {
  std::vector<float> z(n);
  const int cycles = j / 2 + 1;
  for (int t = 0; t < n; ++t) {
    const double angle = 2.0 * pi * cycles * t / n;
    z[t] = static_cast<float>(std::sqrt(2.0) * (j % 2 == 0 ? std::cos(angle) : std::sin(angle)));
  }
  return z;
}

// A data set with a known model: the target is sum c_k z_k over harmonic
// columns, the last coefficient making up the unexplained rest on a column
// that no candidate holds.
struct Synthetic {
  int n = 0;
  std::vector<float> scores;  // n x K, column k entered k-th
  std::vector<float> target;
  std::vector<float> r;       // correlation of entered column k with the target
};

Synthetic synthetic(int n, const std::vector<double>& c) {
  Synthetic s;
  s.n = n;
  const int k = static_cast<int>(c.size());
  double rest = 1.0;
  for (double v : c) rest -= v * v;
  s.target.assign(n, 0.0f);
  std::vector<double> y(n, 0.0);
  for (int l = 0; l < k; ++l) {
    const std::vector<float> z = harmonic(n, l);
    s.scores.insert(s.scores.end(), z.begin(), z.end());
    for (int t = 0; t < n; ++t) y[t] += c[l] * z[t];
  }
  if (rest > 0.0) {
    const std::vector<float> z = harmonic(n, k);
    for (int t = 0; t < n; ++t) y[t] += std::sqrt(rest) * z[t];
  }
  for (int t = 0; t < n; ++t) s.target[t] = static_cast<float>(y[t]);
  for (int l = 0; l < k; ++l) {
    s.r.push_back(pearsn(std::span<const float>(s.scores.data() + l * n, n), s.target).r);
  }
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The columns of a step line hold marks at these positions: TSTAT, CUM,
// ARSQ, ERE, CVRE, AICC, BIC.
constexpr int t_mark = 34, cum_mark = 49, arsq_mark = 57, ere_mark = 65, cvre_mark = 73,
              aicc_mark = 82, bic_mark = 91;

struct PcrRun {
  PcrResult result;
  std::string listing;
  std::vector<float> beta, se;
};

// pcr over a synthetic set whose components are numbered in entry order,
// with eigenvalues 6, 5, 4, ... and identity eigenvectors.
PcrRun run_pcr(const Synthetic& s, int criterion, bool with_listing = true) {
  const int k = static_cast<int>(s.r.size());
  std::vector<float> eigenvalues(std::max(k, 1));
  for (int i = 0; i < k; ++i) eigenvalues[i] = static_cast<float>(k - i);
  std::vector<float> vectors(std::max(k * k, 1), 0.0f);
  for (int i = 0; i < k; ++i) vectors[i * k + i] = 1.0f;
  std::vector<int> order(k);
  std::iota(order.begin(), order.end(), 0);
  PcrInputs in;
  in.correlations = s.r;
  in.eigenvectors = MatrixView<const float>(vectors.data(), k, k);
  in.eigenvalues = std::span<const float>(eigenvalues.data(), k);
  in.entry_order = order;
  in.calib_scores = MatrixView<const float>(s.scores.data(), s.n, k);
  in.calib_target = s.target;
  in.order_criterion = criterion;
  PcrRun run;
  run.beta.assign(k, -7.0f);
  run.se.assign(k, -7.0f);
  RegressionWork work;
  run.result = pcr(in, run.beta, run.se, work, with_listing ? &run.listing : nullptr);
  return run;
}

// Two informative components among six, plus two weak ones, over 40 years:
// r = 0.6, sqrt(0.14), 0.19, 0.162, 0, 0, so CUM reaches 0.5 at step 2.
// By hand (n = 40): |t| = r / sqrt((1 - r^2)/38) is 1.193 at step 3 and
// 1.012 at step 4, below 1 after: the t = 1 rule keeps step 4.
// AICc = 40 ln(1 - CUM) + 2(k+1) + 2(k+1)(k+2)/(38 - k): -13.527, -21.059,
// -21.578, -21.287, ...: lowest at step 3.
// BIC = 40 ln(1 - CUM) + (k+1) ln 40: -10.473, -16.660, -15.965, ...: step 2.
TEST(Pcr, EachCriterionChoosesItsOrderOnAKnownModel) {
  const Synthetic s = synthetic(40, {0.6, std::sqrt(0.14), 0.19, 0.162, 0.0, 0.0});
  const double designed[] = {0.6, std::sqrt(0.14), 0.19, 0.162};
  for (int l = 0; l < 4; ++l) ASSERT_NEAR(s.r[l], designed[l], 1e-5);
  struct Case {
    int criterion;
    int order;
  };
  for (const Case c : {Case{order_by_t, 4}, Case{order_by_aicc, 3}, Case{order_by_bic, 2}}) {
    const PcrRun run = run_pcr(s, c.criterion);
    EXPECT_EQ(run.result.order, c.order) << "criterion " << c.criterion;
    float cum = 0;
    for (int l = 0; l < c.order; ++l) cum += s.r[l] * s.r[l];
    EXPECT_FLOAT_EQ(run.result.explained, cum) << "criterion " << c.criterion;
  }
  const PcrRun run = run_pcr(s, order_by_t);
  const std::vector<std::string> lines = lines_of(run.listing);
  ASSERT_EQ(lines.size(), 8u);
  // Step 1 by hand: PCVAR 100*6/21, r 0.6, t = 0.6/sqrt(0.64/38) = 4.623,
  // ARSQ = 1 - 39/38 * 0.64 = 0.343, ERE = 0.343158 - 0.656842/41 = 0.327,
  // AICC -13.53, BIC -10.47; every mark set.
  const std::string& first = lines[0];
  EXPECT_EQ(first.substr(0, 34), "   1    1     28.6   0.600    4.62");
  EXPECT_EQ(first.substr(35, 22), "  0.360  0.360*  0.343");
  EXPECT_EQ(first.substr(58, 7), "  0.327");
  EXPECT_EQ(first.substr(74, 8), "  -13.53");
  EXPECT_EQ(first.substr(83, 8), "  -10.47");
  for (int pos : {t_mark, cum_mark, arsq_mark, ere_mark, cvre_mark, aicc_mark, bic_mark}) {
    EXPECT_EQ(first[pos], '*') << pos;
  }
  // Marks of the later steps: AICc falls at steps 2 and 3 only, BIC at 2.
  EXPECT_EQ(lines[1][aicc_mark], '*');
  EXPECT_EQ(lines[2][aicc_mark], '*');
  EXPECT_EQ(lines[3][aicc_mark], ' ');
  EXPECT_EQ(lines[1][bic_mark], '*');
  EXPECT_EQ(lines[2][bic_mark], ' ');
  // TSTAT and CUM carry their marks on the same lines.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(lines[k][t_mark], lines[k][cum_mark]) << "step " << k + 1;
    EXPECT_EQ(lines[k][t_mark], k < 4 ? '*' : ' ') << "step " << k + 1;
  }
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7],
            "  SELECTED REGRESSION MODEL ORDER:  4     PERCENT VARIANCE EXPLAINED:  56.2 PERCENT");

  // The CVRE of each step is crosval1 of the first k entered columns.
  RegressionWork work;
  for (int k = 1; k <= 6; ++k) {
    const float cvre = crosval1(MatrixView<const float>(s.scores.data(), s.n, k), s.target, 1, work);
    EXPECT_EQ(lines[k - 1].substr(66, 7), format_real(cvre, 7, 3)) << "step " << k;
  }
}

TEST(Pcr, WithoutTheTableTheModelIsTheSame) {
  // The table alone reads the cross-validation: leaving it out must change
  // neither the order, nor its explained variance, nor any coefficient.
  struct Case {
    const char* what;
    int n;
    std::vector<double> c;
  };
  const Case cases[] = {
      {"two informative components among six", 40, {0.6, std::sqrt(0.14), 0.19, 0.162, 0.0, 0.0}},
      {"weak components only", 30, {0.1, 0.05, 0.02}},
      {"three years", 3, {0.9, 0.3}},
      {"a perfect correlation", 10, {1.0, 0.0}},
  };
  for (const Case& c : cases) {
    const Synthetic s = synthetic(c.n, c.c);
    for (int criterion : {order_by_t, order_by_aicc, order_by_bic}) {
      const PcrRun tabulated = run_pcr(s, criterion);
      const PcrRun bare = run_pcr(s, criterion, false);
      EXPECT_EQ(bare.result.order, tabulated.result.order) << c.what << ", " << criterion;
      EXPECT_EQ(bare.result.explained, tabulated.result.explained) << c.what << ", " << criterion;
      EXPECT_EQ(bare.beta, tabulated.beta) << c.what << ", " << criterion;
      EXPECT_EQ(bare.se, tabulated.se) << c.what << ", " << criterion;
      EXPECT_TRUE(bare.listing.empty()) << c.what;
    }
  }
}

TEST(Pcr, OrderEdgeCases) {
  struct Case {
    const char* what;
    int criterion;
    int n;
    std::vector<double> c;
    int order;
  };
  const Case cases[] = {
      {"t = 1 rule with no |t| of 1: every candidate enters", order_by_t, 30, {0.1, 0.05, 0.02}, 3},
      {"AICc never below 0: every candidate enters", order_by_aicc, 30, {0.1, 0.05, 0.02}, 3},
      // n ln(1 - r^2) + 2 ln 30 < ln 30 needs r^2 > 1 - 30^(-1/30) = 0.10718.
      {"BIC takes a first step of r = 0.33 over 30 years", order_by_bic, 30, {0.33, 0.0}, 1},
      {"BIC refuses a first step of r = 0.32 over 30 years", order_by_bic, 30, {0.32, 0.0}, 2},
      {"no candidates", order_by_t, 30, {}, 0},
      {"three years admit one component", order_by_t, 3, {0.9, 0.3}, 1},
      {"two years admit none", order_by_t, 2, {0.9}, 0},
      {"a perfect correlation is significant", order_by_t, 10, {1.0, 0.0}, 1},
  };
  for (const Case& c : cases) {
    const Synthetic s = synthetic(c.n, c.c);
    const PcrRun run = run_pcr(s, c.criterion);
    EXPECT_EQ(run.result.order, c.order) << c.what;
    const std::vector<std::string> lines = lines_of(run.listing);
    const int steps = std::min(static_cast<int>(c.c.size()), std::max(0, c.n - 2));
    ASSERT_EQ(static_cast<int>(lines.size()), steps + 2) << c.what;
    if (run.result.order == 0) {
      EXPECT_EQ(run.listing,
                "\n  SELECTED REGRESSION MODEL ORDER:  0     PERCENT VARIANCE EXPLAINED:   0.0 "
                "PERCENT\n")
          << c.what;
      EXPECT_EQ(run.beta, std::vector<float>(c.c.size(), -7.0f)) << c.what;
    }
  }
  // The fallback marks the AICC of the last line.
  const PcrRun run = run_pcr(synthetic(30, {0.1, 0.05, 0.02}), order_by_t);
  const std::vector<std::string> lines = lines_of(run.listing);
  EXPECT_EQ(lines[0][aicc_mark], ' ');
  EXPECT_EQ(lines[1][aicc_mark], ' ');
  EXPECT_EQ(lines[2][aicc_mark], '*');
  EXPECT_EQ(lines[0][t_mark], ' ');
}

// One entered component: beta = E r / sqrt(lambda), se = E^2 s / sqrt(lambda)
// with s = sqrt((1 - R2)/(n - 2)). By hand with n = 12, r = 0.6,
// lambda = 1.5 and E = (0.7071068, 0.7071068): s = sqrt(0.64/10) = 0.2529822,
// beta = 0.4242641/1.2247449 = 0.3464102, se = 0.5*0.2529822/1.2247449 =
// 0.1032796. BIC takes step 1 (12 ln 0.64 + 2 ln 12 = -0.385 < ln 12) and
// not step 2 (r = 0.05: 12 ln 0.6375 + 3 ln 12 = 2.052).
TEST(Pcr, CoefficientsOfOneComponentByHand) {
  Synthetic s = synthetic(12, {0.6, 0.05});
  s.r = {0.6f, 0.05f};
  const float h = 0.7071068f;
  const std::vector<float> vectors = {h, h, -h, h};
  const std::vector<float> eigenvalues = {1.5f, 0.5f};
  const std::vector<int> order = {0, 1};
  PcrInputs in;
  in.correlations = s.r;
  in.eigenvectors = MatrixView<const float>(vectors.data(), 2, 2);
  in.eigenvalues = eigenvalues;
  in.entry_order = order;
  in.calib_scores = MatrixView<const float>(s.scores.data(), 12, 2);
  in.calib_target = s.target;
  in.order_criterion = order_by_bic;
  std::vector<float> beta(2), se(2);
  RegressionWork work;
  const PcrResult result = pcr(in, beta, se, work);
  EXPECT_EQ(result.order, 1);
  EXPECT_FLOAT_EQ(result.explained, 0.36f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(beta[i], 0.3464102f, 1e-6f);
    EXPECT_NEAR(se[i], 0.1032796f, 1e-6f);
  }

  // A nest of one predictor: one component of eigenvalue 1 and vector (1),
  // so beta = r and se = s. r = 0.5 over 20 years: t = 0.5/sqrt(0.75/18) =
  // 2.449, s = sqrt(0.75/18) = 0.2041241.
  const PcrRun one = run_pcr(synthetic(20, {0.5}), order_by_t);
  ASSERT_EQ(one.result.order, 1);
  EXPECT_NEAR(one.beta[0], 0.5f, 1e-6f);
  EXPECT_NEAR(one.se[0], 0.2041241f, 1e-6f);
}

// With every component entered, the predictor coefficients of the
// principal-components regression are the least-squares coefficients of the
// standardised target on the standardised predictors, R^-1 r_xy.
TEST(Pcr, AllComponentsGiveTheLeastSquaresCoefficients) {
  const int n = 30, m = 3;
  std::uint32_t state = 20240611u;
  auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
  };
  std::vector<float> x(n * m), y(n);
  for (int t = 0; t < n; ++t) {
    const double common = noise();
    const double a = common + noise(), b = 0.5 * common + noise(), c = noise() - 0.3 * common;
    x[t] = static_cast<float>(a);
    x[n + t] = static_cast<float>(b);
    x[2 * n + t] = static_cast<float>(c);
    y[t] = static_cast<float>(a + 0.5 * b - 0.8 * c + 0.3 * noise());
  }

  // The reference, in double: correlations and Cramer's rule.
  auto column = [&](int j) { return std::vector<double>(x.begin() + j * n, x.begin() + (j + 1) * n); };
  auto corr = [n](const std::vector<double>& p, const std::vector<double>& q) {
    double mp = 0, mq = 0;
    for (int t = 0; t < n; ++t) {
      mp += p[t];
      mq += q[t];
    }
    mp /= n;
    mq /= n;
    double spp = 0, sqq = 0, spq = 0;
    for (int t = 0; t < n; ++t) {
      spp += (p[t] - mp) * (p[t] - mp);
      sqq += (q[t] - mq) * (q[t] - mq);
      spq += (p[t] - mp) * (q[t] - mq);
    }
    return spq / std::sqrt(spp * sqq);
  };
  const std::vector<double> yd(y.begin(), y.end());
  double r[3][3], rxy[3];
  for (int i = 0; i < m; ++i) {
    rxy[i] = corr(column(i), yd);
    for (int j = 0; j < m; ++j) r[i][j] = corr(column(i), column(j));
  }
  auto det = [](double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double expected[3];
  for (int k = 0; k < m; ++k) {
    double a[3][3];
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) a[i][j] = j == k ? rxy[i] : r[i][j];
    expected[k] = det(a) / det(r);
  }

  // The nest's own road: weighted-off cross products, components, scores.
  std::vector<float> standardised = x, means(m), sds(m), matrix(m * m), eigenvalues(m), work(m);
  std::string listing;
  crossw(MatrixView<float>(standardised.data(), n, m), {}, means, sds,
         MatrixView<float>(matrix.data(), m, m), false, 1.0f, 0, listing);
  ASSERT_EQ(pca(MatrixView<float>(matrix.data(), m, m), eigenvalues, work, 0, listing), m);
  std::vector<float> pc(n * m);
  scores(MatrixView<const float>(standardised.data(), n, m), MatrixView<float>(pc.data(), n, m),
         MatrixView<const float>(matrix.data(), m, m), work);
  const MeanSd ms = mnsd(y, 0);
  std::vector<float> target(n);
  for (int t = 0; t < n; ++t) target[t] = (y[t] - ms.mean) / ms.standard_deviation;
  std::vector<float> unit(n * m), correlations(m);
  for (int c = 0; c < m; ++c) {
    for (int t = 0; t < n; ++t) unit[c * n + t] = pc[c * n + t] / std::sqrt(eigenvalues[c]);
    correlations[c] = pearsn(std::span<const float>(unit.data() + c * n, n), target).r;
  }
  std::vector<int> order = {0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return correlations[a] * correlations[a] > correlations[b] * correlations[b];
  });
  std::vector<float> entered(n * m);
  for (int k = 0; k < m; ++k)
    std::copy_n(unit.begin() + order[k] * n, n, entered.begin() + k * n);

  PcrInputs in;
  in.correlations = correlations;
  in.eigenvectors = MatrixView<const float>(matrix.data(), m, m);
  in.eigenvalues = eigenvalues;
  in.entry_order = order;
  in.calib_scores = MatrixView<const float>(entered.data(), n, m);
  in.calib_target = target;
  // Every component carries signal: each enters with |t| >= 1, the rule
  // keeps the last.
  in.order_criterion = order_by_t;
  std::vector<float> beta(m), se(m);
  RegressionWork regression_work;
  const PcrResult result = pcr(in, beta, se, regression_work);
  ASSERT_EQ(result.order, m);
  for (int i = 0; i < m; ++i) EXPECT_NEAR(beta[i], expected[i], 2e-5) << "predictor " << i;

  // The leverage of the two leading entered components over a calibration
  // of rows 5 .. 29: the calibration leverages add up to the number of
  // columns, the trace of a projection.
  const int r0 = 5, mc = n - r0;
  std::vector<float> leverage(n);
  InversionWork inversion;
  hat_matrix(entered, n, 2, n, mc, r0, leverage, inversion);
  EXPECT_NEAR(std::accumulate(leverage.begin() + r0, leverage.end(), 0.0), 2.0, 1e-4);

  // Orthogonal calibration columns give H(t, t) = sum over k of x_tk^2 / S_k,
  // S_k the calibration sum of squares of column k.
  const int years = 24;
  std::vector<float> design;
  for (int j = 0; j < 2; ++j) {
    const std::vector<float> z = harmonic(years, j);
    design.insert(design.end(), z.begin(), z.end());
  }
  std::vector<float> h(years);
  hat_matrix(design, years, 2, years, years, 0, h, inversion);
  for (int t = 0; t < years; ++t) {
    double expected_h = 0;
    for (int j = 0; j < 2; ++j) {
      double s2 = 0;
      for (int u = 0; u < years; ++u) s2 += design[j * years + u] * design[j * years + u];
      expected_h += design[j * years + t] * design[j * years + t] / s2;
    }
    EXPECT_NEAR(h[t], expected_h, 1e-6) << "year " << t;
  }
}

// crosval1 done the way the Part says: for each held-out year, copy the
// other years, standardise each copy by its mean and standard deviation (one
// lost degree of freedom), correlate, predict from the unchanged held-out row.
double literal_crosval1(const std::vector<float>& x, int n, int k, const std::vector<float>& y) {
  std::vector<float> col(n - 1), yc(n - 1);
  std::vector<double> prediction(n, 0.0);
  for (int j = 0; j < n; ++j) {
    for (int t = 0, u = 0; t < n; ++t)
      if (t != j) yc[u++] = y[t];
    const MeanSd ys = mnsd(yc, 1);
    for (float& v : yc) v = (v - ys.mean) / ys.standard_deviation;
    for (int l = 0; l < k; ++l) {
      for (int t = 0, u = 0; t < n; ++t)
        if (t != j) col[u++] = x[l * n + t];
      const MeanSd cs = mnsd(col, 1);
      for (float& v : col) v = (v - cs.mean) / cs.standard_deviation;
      prediction[j] += x[l * n + j] * pearsn(col, yc).r;
    }
  }
  double mean = 0;
  for (float v : y) mean += v;
  mean /= n;
  double sse = 0, so = 0;
  for (int j = 0; j < n; ++j) {
    sse += (y[j] - prediction[j]) * (y[j] - prediction[j]);
    so += (y[j] - mean) * (y[j] - mean);
  }
  return 1.0 - sse / so;
}

TEST(Crosval1, AgreesWithTheLiteralHeldOutRefits) {
  std::uint32_t state = 7u;
  auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(state >> 8) / 16777216.0 - 0.5);
  };
  const int n = 15, k = 3;
  std::vector<float> x(n * k), y(n);
  for (float& v : x) v = noise();
  for (int t = 0; t < n; ++t) y[t] = x[t] - 0.7f * x[n + t] + 0.4f * noise();
  RegressionWork work;
  for (int cols = 1; cols <= k; ++cols) {
    EXPECT_NEAR(crosval1(MatrixView<const float>(x.data(), n, cols), y, 1, work),
                literal_crosval1(x, n, cols, y), 2e-5)
        << cols << " columns";
  }
  // A column without variance adds nothing to any prediction.
  std::vector<float> with_flat(x.begin(), x.begin() + n);
  with_flat.insert(with_flat.end(), n, 0.0f);
  EXPECT_EQ(crosval1(MatrixView<const float>(with_flat.data(), n, 2), y, 1, work),
            crosval1(MatrixView<const float>(x.data(), n, 1), y, 1, work));
  EXPECT_EQ(crosval1(MatrixView<const float>(x.data(), 1, 1), std::span<const float>(y.data(), 1),
                     1, work),
            statistic_missing);
}

// The held-out refits are single precision: each held-out year's
// correlations come from float copies of the other years, standardised by
// their own mean and standard deviation, and the predictions are float sums
// over the columns in entry order, scored by rece about the float mean of y.
// Done literally here, the result must agree to the last bit, for a pcr
// step's CVRE as for crosval1 itself (CVRE is printed to three decimals,
// and a rounding boundary can fall anywhere).
TEST(Crosval1, EqualsTheSinglePrecisionRefitsExactly) {
  std::uint32_t state = 11u;
  auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(state >> 8) / 16777216.0 - 0.5);
  };
  const int n = 40, k = 4;
  std::vector<float> x(n * k), y(n);
  for (float& v : x) v = 3.0f * noise();
  for (int t = 0; t < n; ++t) y[t] = 0.8f * x[t] - 0.3f * x[2 * n + t] + noise();
  const auto literal = [&](int cols) {
    std::vector<float> col(n - 1), yc(n - 1), prediction(n, 0.0f);
    for (int j = 0; j < n; ++j) {
      for (int t = 0, u = 0; t < n; ++t)
        if (t != j) yc[u++] = y[t];
      const MeanSd ys = mnsd(yc, 1);
      for (float& v : yc) v = (v - ys.mean) / ys.standard_deviation;
      for (int l = 0; l < cols; ++l) {
        for (int t = 0, u = 0; t < n; ++t)
          if (t != j) col[u++] = x[l * n + t];
        const MeanSd cs = mnsd(col, 1);
        for (float& v : col) v = (v - cs.mean) / cs.standard_deviation;
        prediction[j] += x[l * n + j] * pearsn(col, yc).r;
      }
    }
    float sum = 0;
    for (float v : y) sum += v;
    return rece(y, prediction, sum / static_cast<float>(n)).re;
  };
  RegressionWork work;
  for (int cols = 1; cols <= k; ++cols) {
    EXPECT_EQ(crosval1(MatrixView<const float>(x.data(), n, cols), y, 1, work), literal(cols))
        << cols << " columns";
  }
}

}  // namespace
}  // namespace quorvane
