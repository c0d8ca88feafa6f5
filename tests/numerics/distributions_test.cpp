#include "numerics/distributions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace quorvane {
namespace {

constexpr double pi = std::numbers::pi;

// Reference tails in closed form, in double precision.

// Two-sided P(|T| > x) from the t density integrated in the angle
// theta = atan(x / sqrt(nu)): the density becomes cos^(nu-1) theta, so the
// tail is the integral over (theta, pi/2) over that over (0, pi/2),
// evaluated by Simpson's rule with many panels.
double t_two_sided(double x, int nu) {
  auto integral = [nu](double from, double to) {
    const int panels = 20000;
    const double h = (to - from) / panels;
    double sum = 0;
    for (int k = 0; k <= panels; ++k) {
      const double w = (k == 0 || k == panels) ? 1 : (k % 2 == 1 ? 4 : 2);
      sum += w * std::pow(std::cos(from + k * h), nu - 1);
    }
    return sum * h / 3;
  };
  const double theta = std::atan(std::fabs(x) / std::sqrt(static_cast<double>(nu)));
  return integral(theta, pi / 2) / integral(0, pi / 2);
}

// Upper tail of chi-square: odd and even orders by their finite sums.
double chi_square_tail(double x, int nu) {
  const double h = x / 2;
  if (nu % 2 == 0) {
    double term = 1, sum = 1;
    for (int k = 1; k < nu / 2; ++k) {
      term *= h / k;
      sum += term;
    }
    return std::exp(-h) * sum;
  }
  double tail = std::erfc(std::sqrt(h));
  double term = std::sqrt(h / pi) * 2 * std::exp(-h);  // k = 1/2 term
  for (int k = 1; k <= (nu - 1) / 2; ++k) {
    tail += term;
    term *= h / (k + 0.5);
  }
  return tail;
}

// Upper tail of F with 2 numerator degrees of freedom, and with 2
// denominator degrees of freedom.
double f_tail_d1_two(double x, int d2) { return std::pow(1 + 2 * x / d2, -d2 / 2.0); }
double f_tail_d2_two(double x, int d1) { return 1 - std::pow(d1 * x / (d1 * x + 2), d1 / 2.0); }

double normal_two_sided(double x) { return std::erfc(std::fabs(x) / std::sqrt(2.0)); }

// The cube-root approximation errs by up to about 0.008: statistics below 1
// are taken through the reciprocal, where t and chi-square have one
// denominator degree of freedom and lean on the small-order correction.
// With one to three degrees of freedom throughout the error grows further.
constexpr double paulson_error = 0.008;
constexpr double paulson_error_small_df = 0.015;

TEST(Prob, TwoSidedTKeepsTheSignBelowOne) {
  // A t of 0.99 with 20 degrees of freedom lies in the body of the
  // distribution: about a third of it is further out.
  EXPECT_NEAR(prob(2, 0.99f, 20, 0), 0.334, 0.003);
  EXPECT_NEAR(prob(2, -0.99f, 20, 0), 0.334, 0.003);
}

TEST(Prob, TwoSidedTAgainstClosedForm) {
  for (int nu : {1, 2, 3, 4, 5, 8, 10, 20, 30, 60, 120}) {
    const double tolerance = nu <= 3 ? paulson_error_small_df : paulson_error;
    for (double x : {0.05, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 1.0, 1.1, 1.5, 2.0, 2.5, 3.0, 4.0, 6.0, 10.0}) {
      EXPECT_NEAR(prob(2, static_cast<float>(x), nu, 0), t_two_sided(x, nu), tolerance)
          << "t " << x << " nu " << nu;
    }
  }
}

TEST(Prob, TabulatedTwoSidedTPoints) {
  struct Case {
    float t;
    int nu;
    double p;
  } cases[] = {
      {12.706f, 1, 0.05}, {1.0f, 1, 0.5},    {4.303f, 2, 0.05}, {0.816f, 2, 0.5},
      {2.571f, 5, 0.05},  {4.032f, 5, 0.01}, {0.727f, 5, 0.5},  {2.228f, 10, 0.05},
      {2.086f, 20, 0.05}, {2.845f, 20, 0.01}, {0.687f, 20, 0.5}, {1.325f, 20, 0.2},
      {2.042f, 30, 0.05}, {1.980f, 120, 0.05},
  };
  for (const Case& c : cases) {
    const double tolerance = c.nu <= 3 ? paulson_error_small_df : paulson_error;
    EXPECT_NEAR(prob(2, c.t, c.nu, 0), c.p, tolerance) << c.t << " " << c.nu;
  }
}

TEST(Prob, ChiSquareAgainstClosedFormAndTable) {
  for (int nu : {1, 2, 3, 4, 5, 7, 10, 20, 30}) {
    for (double ratio : {0.02, 0.1, 0.3, 0.6, 0.9, 1.0, 1.2, 1.6, 2.0, 3.0, 4.0}) {
      const double x = ratio * nu;
      EXPECT_NEAR(prob(1, static_cast<float>(x), nu, 0), chi_square_tail(x, nu), paulson_error)
          << "chi2 " << x << " nu " << nu;
    }
  }
  struct Case {
    float x;
    int nu;
    double p;
  } table[] = {
      {3.841f, 1, 0.05},  {6.635f, 1, 0.01},  {5.991f, 2, 0.05},  {11.070f, 5, 0.05},
      {18.307f, 10, 0.05}, {3.940f, 10, 0.95}, {43.773f, 30, 0.05}, {0.0158f, 1, 0.90},
  };
  for (const Case& c : table) {
    EXPECT_NEAR(prob(1, c.x, c.nu, 0), c.p, paulson_error) << c.x << " " << c.nu;
  }
  // Any kind other than 2, 3 and 4 is chi-square.
  EXPECT_EQ(prob(7, 18.307f, 10, 0), prob(1, 18.307f, 10, 0));
}

TEST(Prob, FAgainstClosedFormAndTable) {
  for (int other : {4, 5, 10, 20, 60}) {
    for (double x : {0.05, 0.2, 0.5, 0.8, 0.95, 1.0, 1.05, 1.5, 2.0, 3.0, 5.0, 10.0}) {
      const float xf = static_cast<float>(x);
      EXPECT_NEAR(prob(4, xf, 2, other), f_tail_d1_two(x, other), paulson_error)
          << "F(2, " << other << ") " << x;
      EXPECT_NEAR(prob(4, xf, other, 2), f_tail_d2_two(x, other), paulson_error_small_df)
          << "F(" << other << ", 2) " << x;
    }
  }
  struct Case {
    float f;
    int d1, d2;
    double p;
  } table[] = {
      {3.326f, 5, 10, 0.05}, {2.348f, 10, 20, 0.05}, {4.018f, 4, 30, 0.01},
      {2.758f, 3, 60, 0.05}, {5.636f, 5, 10, 0.01},
  };
  for (const Case& c : table) {
    EXPECT_NEAR(prob(4, c.f, c.d1, c.d2), c.p, paulson_error) << c.f;
  }
}

TEST(Prob, FBelowOneReflectsTheExchangedTail) {
  for (float f : {0.1f, 0.5f, 0.9f}) {
    EXPECT_NEAR(prob(4, f, 5, 12), 1.0f - prob(4, 1.0f / f, 12, 5), 1e-6f) << f;
  }
}

TEST(Prob, NormalAgainstErfc) {
  // Abramowitz and Stegun 26.2.17 errs by less than 7.5e-8 in one tail.
  for (double x : {0.0, 0.01, 0.2, 0.5, 1.0, 1.645, 1.96, 2.576, 3.0, 4.0, 6.0}) {
    EXPECT_NEAR(prob(3, static_cast<float>(x), 0, 0), normal_two_sided(x), 1e-6) << x;
    EXPECT_NEAR(prob(3, static_cast<float>(-x), 0, 0), normal_two_sided(x), 1e-6) << x;
  }
  EXPECT_NEAR(prob(3, 1.96f, 0, 0), 0.05f, 1e-4f);
}

TEST(Prob, ZeroStatisticOrDegreesOfFreedomGiveOne) {
  EXPECT_EQ(prob(2, 0.0f, 10, 0), 1.0f);
  EXPECT_EQ(prob(4, 0.0f, 3, 7), 1.0f);
  EXPECT_EQ(prob(1, 0.0f, 4, 0), 1.0f);
  EXPECT_EQ(prob(2, 1.5f, 0, 0), 1.0f);
  EXPECT_EQ(prob(4, 1.5f, 0, 7), 1.0f);
  EXPECT_EQ(prob(1, 3.0f, 0, 0), 1.0f);
}

TEST(Prob, FarTailIsZero) {
  // z^2 / 2 beyond 124.
  EXPECT_EQ(prob(3, 16.0f, 0, 0), 0.0f);
  EXPECT_EQ(prob(4, 1e6f, 5, 200), 0.0f);
  EXPECT_EQ(prob(2, 1e4f, 100, 0), 0.0f);
}

TEST(Tppf, WorkedAndTabulatedPoints) {
  struct Case {
    float p;
    int nu;
    float t;
    float tolerance;
  } cases[] = {
      {0.95f, 1, 6.3138f, 1e-4f},  {0.95f, 2, 2.9200f, 1e-4f},  {0.975f, 1, 12.7062f, 1e-3f},
      {0.975f, 3, 3.1824f, 1e-4f}, {0.99f, 4, 3.7469f, 1e-4f},  {0.95f, 5, 2.0150f, 1e-4f},
      {0.975f, 6, 2.4469f, 1e-4f}, {0.975f, 7, 2.3646f, 5e-4f}, {0.975f, 10, 2.2281f, 5e-4f},
      {0.975f, 30, 2.0423f, 1e-4f}, {0.05f, 5, -2.0150f, 1e-4f}, {0.999f, 3, 10.2145f, 1e-3f},
  };
  std::string console;
  for (const Case& c : cases) {
    const std::optional<float> t = tppf(c.p, c.nu, console);
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(*t, c.t, c.tolerance) << c.p << " " << c.nu;
  }
  for (int nu = 1; nu <= 12; ++nu) EXPECT_NEAR(*tppf(0.5f, nu, console), 0.0f, 1e-6f) << nu;
  EXPECT_EQ(console, "");
}

TEST(Tppf, OutsideItsDomain) {
  std::string console;
  EXPECT_FALSE(tppf(1.5f, 3, console).has_value());
  EXPECT_EQ(console,
            " ***** FATAL ERROR--THE FIRST INPUT ARGUMENT TO THE TPPF SUBROUTINE IS OUTSIDE THE "
            "ALLOWABLE (0,1) INTERVAL *****\n"
            "***** THE VALUE OF THE ARGUMENT IS  0.15000000E+01 *****\n");
  console.clear();
  EXPECT_FALSE(tppf(0.0f, 3, console).has_value());
  EXPECT_FALSE(tppf(1.0f, 3, console).has_value());
  console.clear();
  EXPECT_EQ(tppf(0.9f, 0, console), std::optional<float>(0.0f));
  EXPECT_EQ(console, "INTERNAL ERROR IN TPPF SUBROUTINE\n");
}

TEST(Norppf, PointsAndDomain) {
  // AS 70 is good to 1.5e-8; the rest is single precision.
  struct Case {
    float p;
    float z;
  } cases[] = {{0.5f, 0.0f}, {0.975f, 1.959964f}, {0.01f, -2.326348f}, {0.0001f, -3.719016f},
               {0.3f, -0.5244005f}};
  std::string console;
  for (const Case& c : cases) EXPECT_NEAR(*norppf(c.p, console), c.z, 1e-5f) << c.p;
  EXPECT_EQ(console, "");
  EXPECT_FALSE(norppf(-0.25f, console).has_value());
  EXPECT_EQ(console,
            " ***** FATAL ERROR--THE FIRST INPUT ARGUMENT TO THE\n"
            "NORPPF SUBROUTINE IS OUTSIDE THE ALLOWABLE (0,1) INTERVAL *****\n"
            "***** THE VALUE OF THE ARGUMENT IS -0.25000000E+00 *****\n");
}

TEST(Tcdf, ExactSeriesAndLargeOrders) {
  std::string console;
  for (int nu : {1, 2, 3, 4, 5, 9, 10, 25, 999}) {
    for (double x : {-3.0, -1.0, -0.2, 0.0, 0.4, 1.0, 2.0, 5.0}) {
      const double lower = x < 0 ? t_two_sided(x, nu) / 2 : 1 - t_two_sided(x, nu) / 2;
      EXPECT_NEAR(tcdf(static_cast<float>(x), nu, console), lower, 2e-6) << x << " " << nu;
    }
  }
  // From 1000 degrees of freedom on: the normal with its 1/nu expansion;
  // the two-sided 5% point of t with 1000 degrees of freedom is 1.962339.
  EXPECT_NEAR(tcdf(1.962339f, 1000, console), 0.975f, 2e-6f);
  EXPECT_NEAR(tcdf(-1.962339f, 1000, console), 0.025f, 2e-6f);
  EXPECT_NEAR(tcdf(1.5f, 1000, console), tcdf(1.5f, 999, console), 2e-6f);
  // Far tails by the standardised value.
  EXPECT_EQ(tcdf(-200.0f, 20, console), 0.0f);
  EXPECT_EQ(tcdf(1e5f, 3, console), 1.0f);
  EXPECT_EQ(console, "");
  EXPECT_EQ(tcdf(1.0f, 0, console), 0.0f);
  EXPECT_EQ(console,
            " ***** FATAL ERROR--THE SECOND INPUT ARGUMENT TO THE\n"
            "TCDF SUBROUTINE IS NON-POSITIVE *****\n"
            "***** THE VALUE OF THE ARGUMENT IS        0 *****\n");
}

TEST(Norcdf, AgainstErfc) {
  for (double x : {-5.0, -1.96, -0.5, 0.0, 0.3, 1.0, 2.326, 4.0}) {
    EXPECT_NEAR(norcdf(static_cast<float>(x)), 0.5 * std::erfc(-x / std::sqrt(2.0)), 1e-6) << x;
  }
}

}  // namespace
}  // namespace quorvane
