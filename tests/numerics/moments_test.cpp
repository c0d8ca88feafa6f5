/*
 * Checks the moment routines against series worked by hand. `moment` is tested for its six summary
 * statistics. `mnsd` is tested for mean and standard deviation with a chosen number of lost
 * degrees of freedom. `kurtskew` is tested for the two test statistics and their sum of squares,
 * and `ftest` for the variance ratio with kurtosis-adjusted sample sizes. `kurtskew` is compared
 * with a long-double reference written out below. Edge cases pin down what each routine returns
 * for zero spread, too few values and a very large ratio.
 */
#include "numerics/moments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/distributions.hpp"

namespace quorvane {
namespace {

// Single-precision sums of a few terms: a few units in the last place.
constexpr float tight = 2e-6f;

// Expected fields go in the order mean, average deviation, standard deviation, variance, skewness,
// kurtosis. Only kurtosis gets the looser bound of 1e-4.
TEST(Moments, WorkedSeries) {
  struct Case {
    const char* what;
    std::vector<float> x;
    Moments expected;
  };
  // 1, 2, 3, 4: deviations +-0.5, +-1.5; sum d^4 = 10.25, variance 5/3.
  // 0, 0, 0, 1: deviations -0.25 (three times) and 0.75: average deviation
  // 1.5/4, variance 0.75/3, sum d^3 = 0.375 over 4 x 0.5^3 gives 0.75, sum
  // d^4 = 0.328125 over 4 x 0.25^2 gives 1.3125, less 3.
  const Case cases[] = {
      {"constant: no spread, no shape", {3, 3, 3, 3, 3}, {3, 0, 0, 0, 0, 0}},
      {"1, 2, 3, 4", {1, 2, 3, 4}, {2.5f, 1.0f, 1.2909944f, 1.6666666f, 0.0f, -2.0775f}},
      {"0, 0, 0, 1", {0, 0, 0, 1}, {0.25f, 0.375f, 0.5f, 0.25f, 0.75f, -1.6875f}},
  };
  // For 1, 2, 3, 4 the kurtosis is 10.25 / (4 x (5/3)^2) = 0.9225, less 3, giving -2.0775. The two
  // outer deviations give the average deviation (0.5 + 0.5 + 1.5 + 1.5) / 4 = 1.
  for (const Case& c : cases) {
    Moments m = moment(c.x);
    EXPECT_NEAR(m.mean, c.expected.mean, tight) << c.what;
    EXPECT_NEAR(m.average_deviation, c.expected.average_deviation, tight) << c.what;
    EXPECT_NEAR(m.standard_deviation, c.expected.standard_deviation, tight) << c.what;
    EXPECT_NEAR(m.variance, c.expected.variance, tight) << c.what;
    EXPECT_NEAR(m.skewness, c.expected.skewness, tight) << c.what;
    EXPECT_NEAR(m.kurtosis, c.expected.kurtosis, 1e-4f) << c.what;
  }
  // This is an exact equality, not a tolerance: a zero variance sets the kurtosis to 0 outright,
  // with no offset applied.
  Moments constant = moment(std::vector<float>{3, 3, 3});
  EXPECT_EQ(constant.kurtosis, 0.0f) << "no -3 for a constant series";
}

// One value returns itself as the mean with zero variance, and an empty series returns a mean of
// 0. For `mnsd` the divisor is the count less one less the lost degrees, so two values with one
// lost leave a divisor of 0. The mean 1.5 is still returned, and the standard deviation is set to
// 0.
TEST(Moments, TooFewValuesGiveNoSpread) {
  Moments one = moment(std::vector<float>{4});
  EXPECT_EQ(one.mean, 4);
  EXPECT_EQ(one.variance, 0);
  Moments none = moment(std::vector<float>{});
  EXPECT_EQ(none.mean, 0);
  EXPECT_EQ(mnsd(std::vector<float>{1, 2}, 1).standard_deviation, 0) << "no degrees of freedom left";
  EXPECT_EQ(mnsd(std::vector<float>{1, 2}, 1).mean, 1.5f);
}

TEST(Moments, MnsdWithLostDegreesOfFreedom) {
  // 1, 2, 3, 4: sum of squared deviations 5.
  std::vector<float> x{1, 2, 3, 4};
  struct Case {
    int lost;
    float sd;
  };
  // The sum of squared deviations 5 is divided by n - 1 - lost: lost 0 gives 5/3, lost 1 gives 5/2
  // and lost 2 gives 5/1. The mean 2.5 does not depend on the lost count.
  for (Case c : {Case{0, std::sqrt(5.0f / 3.0f)}, Case{1, std::sqrt(2.5f)}, Case{2, std::sqrt(5.0f)}}) {
    MeanSd r = mnsd(x, c.lost);
    EXPECT_EQ(r.mean, 2.5f);
    EXPECT_NEAR(r.standard_deviation, c.sd, tight) << "lost " << c.lost;
  }
}

// The two tests written out from their textbook definitions in long double,
// with the cube root as the power 0.333 that the routine uses.
void reference_kurtskew(int count, double g, double b2, double& z1, double& z2) {
  // Skewness part: g is scaled to y using the count n, and beta2, w2, delta and alpha then map y
  // to z1 through the inverse hyperbolic sine.
  long double n = count;
  long double y = g * std::sqrt((n + 1) * (n + 3) / (6 * (n - 2)));
  long double beta2 = 3 * (n * n + 27 * n - 70) * (n + 1) * (n + 3) /
                      ((n - 2) * (n + 5) * (n + 7) * (n + 9));
  long double w2 = std::sqrt(2 * (beta2 - 1)) - 1;
  long double delta = 1 / std::sqrt(0.5L * std::log(w2));
  long double alpha = std::sqrt(2 / (w2 - 1));
  z1 = static_cast<double>(delta * std::asinh(y / alpha));
  // Kurtosis part: b2 is standardized by its mean 3(n-1)/(n+1) and its variance, then sb and a set
  // the shape of the cube-root transform that yields z2.
  long double e = 3 * (n - 1) / (n + 1);
  long double var = 24 * n * (n - 2) * (n - 3) / ((n + 1) * (n + 1) * (n + 3) * (n + 5));
  long double x = (b2 - e) / std::sqrt(var);
  long double sb = 6 * (n * n - 5 * n + 2) / ((n + 7) * (n + 9)) *
                   std::sqrt(6 * (n + 3) * (n + 5) / (n * (n - 2) * (n - 3)));
  long double a = 6 + 8 / sb * (2 / sb + std::sqrt(1 + 4 / (sb * sb)));
  long double q = (1 - 2 / a) / (1 + x * std::sqrt(2 / (a - 4)));
  // std::pow of a negative base with a fractional exponent is NaN, so the power is taken of |q|
  // and the sign of q is put back.
  long double cr = std::copysign(std::pow(std::fabs(q), 0.333L), q);
  z2 = static_cast<double>((1 - 2 / (9 * a) - cr) / std::sqrt(2 / (9 * a)));
}

// The six points run from n = 9, the smallest count that is written (see the next test), up to
// 1000. They cover both signs of g and values of b2 below and above 3. K2 is compared with r1^2 +
// r2^2 under a wider relative bound.
TEST(Kurtskew, AgreesWithTheTextbookForms) {
  struct Case {
    int n;
    float g, b2;
  };
  const Case cases[] = {{9, 0.0f, 3.0f}, {9, 1.2f, 5.0f}, {20, -0.8f, 2.1f},
                        {50, 0.3f, 3.4f}, {150, 0.5f, 1.9f}, {1000, -0.1f, 6.0f}};
  for (Case c : cases) {
    float z1 = 0, z2 = 0, k2 = 0;
    kurtskew(c.n, c.g, c.b2, z1, z2, k2);
    double r1, r2;
    reference_kurtskew(c.n, c.g, c.b2, r1, r2);
    // Single precision through some thirty operations, a logarithm of a
    // number near 1 among them: relative 1e-4 plus an absolute floor.
    EXPECT_NEAR(z1, r1, 1e-4 * std::fabs(r1) + 2e-5) << "n " << c.n << " g " << c.g;
    EXPECT_NEAR(z2, r2, 1e-4 * std::fabs(r2) + 2e-4) << "n " << c.n << " b2 " << c.b2;
    EXPECT_NEAR(k2, r1 * r1 + r2 * r2, 1e-3 * (r1 * r1 + r2 * r2) + 1e-4);
  }
  // With g = 0 the scaled y is 0 and asinh(0) is 0, so z1 must come out exactly 0. The outputs
  // start at 5 to show they were written.
  float z1 = 5, z2 = 5, k2 = 5;
  kurtskew(9, 0.0f, 3.0f, z1, z2, k2);
  EXPECT_EQ(z1, 0.0f) << "no skewness gives Z1 = 0";
}

// The outputs start at the sentinels 11, 12 and 13. With n = 8 all three keep what the caller had,
// while n = 9 overwrites them.
TEST(Kurtskew, EightValuesAreUntestable) {
  float z1 = 11, z2 = 12, k2 = 13;
  kurtskew(8, 1.0f, 5.0f, z1, z2, k2);
  EXPECT_EQ(z1, 11);
  EXPECT_EQ(z2, 12);
  EXPECT_EQ(k2, 13);
  kurtskew(9, 1.0f, 5.0f, z1, z2, k2);
  EXPECT_NE(z1, 11);
}

TEST(Ftest, IdenticalSamplesStillAdjustTheirSizes) {
  // Both 1, 2, 3, 4: S4 = 20.5 / 8, pooled variance 10 / 8, k = 1.64;
  // adjusted size int(8 / (1.64 - 1/3)) = int(6.12) = 6.
  std::vector<float> x{1, 2, 3, 4};
  // The variances returned are each sample's own, with divisor n - 1 (5/3 here), not the pooled
  // 10/8 behind the kurtosis. F is their ratio, exactly 1.
  FTest t = ftest(x, x);
  EXPECT_EQ(t.f, 1.0f);
  EXPECT_NEAR(t.kurtosis, 1.64f, 1e-5f);
  EXPECT_EQ(t.n1, 6);
  EXPECT_EQ(t.n2, 6);
  EXPECT_EQ(t.mean1, 2.5f);
  EXPECT_NEAR(t.variance2, 1.6666666f, tight);
  // The degrees of freedom given to prob are the adjusted sizes less one: 6 - 1 = 5 for both
  // samples.
  EXPECT_EQ(t.p, prob(4, 1.0f, 5, 5));
}

TEST(Ftest, TwoPointSamples) {
  // Every deviation is +-1, so k = 1 exactly; sizes 2N/(1 - (N-3)/(N-1)):
  // N = 4 gives 12, N = 6 gives 30. Variances 4/3 and 6/5, F = 10/9.
  std::vector<float> x1{0, 2, 0, 2};
  std::vector<float> x2{0, 2, 0, 2, 0, 2};
  FTest t = ftest(x1, x2);
  EXPECT_FLOAT_EQ(t.kurtosis, 1.0f);
  EXPECT_EQ(t.n1, 12);
  EXPECT_EQ(t.n2, 30);
  EXPECT_NEAR(t.f, 10.0f / 9.0f, tight);
  // The same rule at other sizes: 12 - 1 = 11 and 30 - 1 = 29.
  EXPECT_EQ(t.p, prob(4, t.f, 11, 29));
}

// A zero second variance gives F capped at 999 and p = 0. The kurtosis is then 0 and the raw
// counts 4 and 3 come back unadjusted. A zero first variance gives F = 0 and p = 1.
TEST(Ftest, ZeroVariancesAndTheCap) {
  std::vector<float> spread{1, 2, 3, 4};
  std::vector<float> flat{5, 5, 5};
  FTest zero_second = ftest(spread, flat);
  EXPECT_EQ(zero_second.f, 999.0f);
  EXPECT_EQ(zero_second.p, 0.0f);
  EXPECT_EQ(zero_second.n1, 4) << "counts left as they were";
  EXPECT_EQ(zero_second.n2, 3);
  EXPECT_EQ(zero_second.kurtosis, 0.0f);

  FTest zero_first = ftest(flat, spread);
  EXPECT_EQ(zero_first.f, 0.0f);
  EXPECT_EQ(zero_first.p, 1.0f) << "a zero statistic has all the upper tail";

  // The variances are 1000000/3 and 1/3, a ratio of 10^6. So the cap of 999 applies to any large
  // ratio, not only to a zero denominator.
  std::vector<float> wide{0, 1000, 0, 1000};
  std::vector<float> narrow{0, 1, 0, 1};
  FTest capped = ftest(wide, narrow);
  EXPECT_EQ(capped.f, 999.0f);
  EXPECT_EQ(capped.p, 0.0f);
}

}  // namespace
}  // namespace quorvane
