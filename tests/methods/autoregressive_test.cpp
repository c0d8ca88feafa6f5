#include "methods/autoregressive.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "methods/random.hpp"

namespace quorvane {
namespace {

// A deterministic noise series, centred near zero.
std::vector<float> noise(int n, RandomSeeds& seeds) {
  std::vector<float> e(n);
  for (float& v : e) v = random(seeds) + random(seeds) + random(seeds) - 1.5f;
  return e;
}

std::vector<float> ar_series(std::vector<double> phi, int n, RandomSeeds& seeds) {
  std::vector<float> e = noise(n + 200, seeds), x(n + 200, 0.0f);
  for (int t = 0; t < n + 200; ++t) {
    double v = e[t];
    for (std::size_t j = 1; j <= phi.size(); ++j) {
      if (t >= static_cast<int>(j)) v += phi[j - 1] * x[t - j];
    }
    x[t] = static_cast<float>(v);
  }
  return std::vector<float>(x.begin() + 200, x.end());
}

TEST(Armod, FixedOrderOneMatchesTheHandComputedBurgStep) {
  // y = 1, 2, 0, -2, -1 (mean 0). Burg step 1: 2 sum f b / sum (f^2 + b^2)
  // = 2 * 4 / 18 = 4/9. Step 2 (after f, b updates): f = 1/9, 2, 8/9;
  // b = -8/9, -2, -1/9; d2 = 2(-340/81) / (778/81) = -340/389.
  // P0 = 2, R^2 = 1 - (1 - 16/81)(1 - (340/389)^2); window variance 2.5.
  // Residuals: back-cast 4/9 in front, e = 65/81, 14/9, -8/9, -2, -1/9,
  // then centred on their mean -52/405.
  std::vector<float> x{1, 2, 0, -2, -1};
  ar_coefficients c{};
  ArWork work;
  EXPECT_EQ(armod(x, 1901, 1901, 1905, 1905, 1, c, work), 2);
  const double d2 = -340.0 / 389.0;
  const double r2 = 1 - (1 - 16.0 / 81) * (1 - d2 * d2);
  EXPECT_NEAR(c[0], 4.0 / 9, 1e-6);
  EXPECT_NEAR(c[1], d2, 1e-6);  // the step-2 value stays in slot 2
  EXPECT_EQ(c[ar_order_slot], 1.0f);
  EXPECT_NEAR(c[ar_mean_slot], 0.0, 1e-7);
  EXPECT_NEAR(c[ar_variance_slot], r2 * 2.5, 1e-5);
  const double e[5] = {65.0 / 81, 14.0 / 9, -8.0 / 9, -2, -1.0 / 9};
  for (int t = 0; t < 5; ++t) EXPECT_NEAR(x[t], e[t] + 52.0 / 405, 1e-6) << t;
  EXPECT_NEAR(work.work[0], 4.0 / 9, 1e-6);  // the back-cast value
}

TEST(Armod, WhiteSeriesGetsOrderZeroAndIsOnlyCentredOnItsWindow) {
  // Criterion rises at step 2 and AICc(1) > AIC0: order 0.
  RandomSeeds seeds;
  std::vector<float> x = noise(120, seeds);
  for (float& v : x) v += 5.0f;
  const std::vector<float> original = x;
  // Window 1921..2000 of 1901..2020: mean and variance of those 80 values.
  double mean = 0, ss = 0;
  for (int i = 20; i < 100; ++i) mean += original[i];
  mean /= 80;
  for (int i = 20; i < 100; ++i) ss += (original[i] - mean) * (original[i] - mean);
  ar_coefficients c{};
  ArWork work;
  EXPECT_EQ(armod(x, 1901, 1921, 2020, 2000, 0, c, work), 10);
  EXPECT_EQ(c[ar_order_slot], 0.0f);
  EXPECT_NEAR(c[ar_mean_slot], mean, 1e-5);
  EXPECT_NEAR(c[ar_variance_slot], ss / 79, 1e-5);
  for (int i = 0; i < 120; ++i) EXPECT_NEAR(x[i], original[i] - mean, 1e-5) << i;
}

TEST(Armod, FirstOrderSeriesStopsAtOrderOneWithStepTwoPower) {
  // AICc rises at step 2 with AICc(1) <= AIC0: order 1, and R^2 comes from
  // the residual power of step 2: 1 - (1 - d1^2)(1 - d2^2).
  RandomSeeds seeds;
  std::vector<float> x = ar_series({0.6}, 1000, seeds);
  const std::vector<float> y = x;
  ar_coefficients c{};
  ArWork work;
  armod(x, 1, 1, 1000, 1000, 0, c, work);
  ASSERT_EQ(c[ar_order_slot], 1.0f);
  EXPECT_NEAR(c[0], 0.6, 0.1);
  // The window variance of the input.
  double mean = 0, ss = 0;
  for (float v : y) mean += v;
  mean /= 1000;
  for (float v : y) ss += (v - mean) * (v - mean);
  const double r2 = 1 - (1 - double(c[0]) * c[0]) * (1 - double(c[1]) * c[1]);
  EXPECT_NEAR(c[ar_variance_slot], r2 * ss / 999, 1e-4);
}

TEST(Armod, CriterionFallingToTheLastStepGivesOrderNine) {
  // A strongly structured tenth-order series: AICc falls at every step, so
  // the order is M - 1 = 9 and the AIC0 rule is not applied.
  RandomSeeds seeds;
  std::vector<float> x = ar_series({0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 600, seeds);
  for (int t = 0; t < 600; ++t) {
    for (double f : {0.31, 0.83, 1.37, 1.9, 2.6}) x[t] += static_cast<float>(3 * std::cos(f * t));
  }
  ar_coefficients c{};
  c.fill(-7.0f);
  ArWork work;
  EXPECT_EQ(armod(x, 1, 1, 600, 600, 0, c, work), 10);
  EXPECT_EQ(c[ar_order_slot], 9.0f);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(std::isfinite(c[i])) << i;
  EXPECT_NE(c[9], -7.0f);  // slot 10 holds the step-10 value
}

TEST(Armod, ResidualsHaveZeroMeanOverTheWindowOnly) {
  RandomSeeds seeds;
  std::vector<float> x = ar_series({0.7}, 200, seeds);
  for (int i = 150; i < 200; ++i) x[i] += 3.0f;  // a shift outside the window
  ar_coefficients c{};
  ArWork work;
  armod(x, 1801, 1801, 2000, 1950, 1, c, work);
  double in_window = 0, outside = 0;
  for (int i = 0; i < 150; ++i) in_window += x[i];
  for (int i = 150; i < 200; ++i) outside += x[i];
  EXPECT_NEAR(in_window / 150, 0.0, 1e-5);
  EXPECT_GT(outside / 50, 0.3);
}

TEST(Armod, FixedOrdersBeyondTheSlotsAreCappedAtNine) {
  // Orders of 10 or more would need an eleventh Burg step and slot; they
  // are fitted as order 9 and the order, mean and variance slots stay theirs.
  RandomSeeds seeds;
  const std::vector<float> series = ar_series({0.5, -0.3}, 400, seeds);
  for (int request : {9, 10, 15}) {
    std::vector<float> x = series;
    ar_coefficients c{};
    ArWork work;
    EXPECT_EQ(armod(x, 1, 1, 400, 400, request, c, work), 10) << request;
    EXPECT_EQ(c[ar_order_slot], 9.0f) << request;
    EXPECT_GT(c[ar_variance_slot], 0.0f) << request;
  }
}

TEST(Armod, ShortWindowsGiveDefinedOrders) {
  // The small-sample term 2(k+1)(k+2)/(n-k-2) has no positive divisor once
  // k >= n - 2; that step counts as a rise, so the order stays below n - 2
  // (and is 0 for 3 values or fewer). Fixed orders stay below n - 1.
  RandomSeeds seeds;
  const std::vector<float> series = ar_series({0.8}, 13, seeds);
  for (int nw = 1; nw <= 13; ++nw) {
    for (int request : {0, 1, 9}) {
      std::vector<float> x(series.begin(), series.begin() + nw);
      ar_coefficients c{};
      ArWork work;
      armod(x, 1, 1, nw, nw, request, c, work);
      const int order = static_cast<int>(c[ar_order_slot]);
      const int bound = request <= 0 ? std::max(0, nw - 3) : std::max(0, std::min(request, nw - 2));
      EXPECT_LE(order, bound) << "nw " << nw << " request " << request;
      if (request > 0) {
        EXPECT_EQ(order, bound) << "nw " << nw << " request " << request;
      }
      for (int i = 0; i < 13; ++i) {
        if (i < order || i >= ar_slots) {
          EXPECT_TRUE(std::isfinite(c[i])) << nw << " " << i;
        }
      }
      for (float v : x) EXPECT_TRUE(std::isfinite(v)) << "nw " << nw << " request " << request;
    }
  }
}

TEST(Memcof, RestoresTheSeries) {
  std::vector<float> y{3, 5, 4, 8, 6, 9, 7, 11};
  const std::vector<float> original = y;
  std::vector<float> d(10), b1(8), b2(8), bm(10);
  const MemcofResult r = memcof(y, 2, d, 1, b1, b2, bm);
  EXPECT_EQ(r.order, 1);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(y[i], original[i]);
}

TEST(Bckcst, RunsTheModelBackwards) {
  // w = 1, 2 shifted two places; w(2) = 0.5 w(3) = 0.5, w(1) = 0.5 w(2).
  std::vector<float> w{1, 2, 0, 0};
  const std::vector<float> phi{0.5f};
  bckcst(w, 2, phi, 2);
  EXPECT_EQ(w, (std::vector<float>{0.25f, 0.5f, 1.0f, 2.0f}));
  // Order 0: nothing moves.
  std::vector<float> v{1, 2, 9};
  bckcst(v, 2, std::span<const float>(), 1);
  EXPECT_EQ(v, (std::vector<float>{1, 2, 9}));
}

TEST(Adred, UndoesAlbino) {
  // Residuals reddened from the back-cast values give back the centred
  // series, for several orders.
  RandomSeeds seeds;
  const std::vector<float> series = ar_series({0.5, 0.2, -0.1}, 150, seeds);
  double mean = 0;
  for (float v : series) mean += v;
  mean /= 150;
  for (const std::vector<float>& phi : {std::vector<float>{0.6f},
                                        std::vector<float>{0.5f, 0.2f, -0.1f},
                                        std::vector<float>{}}) {
    const std::size_t p = phi.size();
    std::vector<float> x = series, work(150 + p), scratch(150 + p);
    albino(x, work, phi);
    const std::vector<float> start(work.begin(), work.begin() + p);
    adred(x, scratch, phi, start);
    for (int t = 0; t < 150; ++t) EXPECT_NEAR(x[t], series[t] - mean, 2e-5) << p << " " << t;
  }
}

}  // namespace
}  // namespace quorvane
