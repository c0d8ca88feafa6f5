#include "methods/spline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

TEST(Spline, LinearSeriesComesBackUnchanged) {
  // Second differences of a line are zero, so u = 0 and s = y exactly.
  std::vector<float> y(50), s(50);
  for (int i = 0; i < 50; ++i) y[i] = 3.0f + 0.5f * static_cast<float>(i + 1);
  SplineWork work;
  for (int period : {2, 20, 500}) {
    ASSERT_EQ(spline(y, s, period, 2100, work), SplineStatus::ok) << period;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(s[i], y[i]) << "period " << period << " at " << i;
  }
}

TEST(Spline, TooShortFlagsFirstValueOnly) {
  // n = 3 is flagged before the length check, even with a limit below n.
  std::vector<float> y{1, 2, 5};
  SplineWork work;
  for (int limit : {2100, 2}) {
    std::vector<float> s{7, 7, 7};
    EXPECT_EQ(spline(y, s, 20, limit, work), SplineStatus::too_short);
    EXPECT_EQ(s[0], -9998.0f);
    EXPECT_EQ(s[1], 7.0f);
    EXPECT_EQ(s[2], 7.0f);
  }
}

TEST(Spline, FourValuesSolveTheTwoRowSystem) {
  // Hand solution of the 2 x 2 system [D S; S D] u = d by Cramer's rule,
  // D = 6 + 1.33333333333333 l, S = -4 + 0.33333333333333 l,
  // l = 6 (v - 1)^2 / (v + 2), v = cos(2 pi / period).
  const std::vector<float> y{1.0f, 4.0f, 2.0f, 8.0f};
  for (int period : {2, 5, 10, 40}) {
    const double v = std::cos(2.0 * 3.14159265358979 / period);
    const double l = 6.0 * (v - 1) * (v - 1) / (v + 2);
    const double D = 6 + 1.33333333333333 * l, S = -4 + 0.33333333333333 * l;
    const double d1 = 1 - 2 * 4 + 2, d2 = 4 - 2 * 2 + 8;
    const double det = D * D - S * S;
    const double u1 = (D * d1 - S * d2) / det, u2 = (D * d2 - S * d1) / det;
    const double expected[4] = {1 - u1, 4 - (u2 - 2 * u1), 2 - (u1 - 2 * u2), 8 - u2};
    std::vector<float> s(4);
    SplineWork work;
    ASSERT_EQ(spline(y, s, period, 2100, work), SplineStatus::ok);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[i], expected[i], 2e-6) << period << " " << i;
  }
}

TEST(Spline, SineAtThePeriodKeepsHalfItsAmplitude) {
  // For a long series the spline's transfer function is
  // 1 - 4(1-c)^2 / (4(1-c)^2 + (2/3) l (2+c)), c = cos(w), which is 1/2 at
  // the given period. Away from the ends the smoothed sine is half the sine.
  const int n = 2000;
  for (int period : {10, 20, 100}) {
    std::vector<float> y(n), s(n);
    for (int i = 0; i < n; ++i) {
      y[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979 * i / period + 0.3));
    }
    SplineWork work;
    ASSERT_EQ(spline(y, s, period, 2100, work), SplineStatus::ok);
    for (int i = 600; i < 1400; ++i) EXPECT_NEAR(s[i], 0.5f * y[i], 2e-4) << period << " " << i;
  }
}

TEST(Spline, LengthLimitStopsOnlyAboveTheLimit) {
  std::vector<float> y(21, 1.0f), s(21);
  SplineWork work;
  EXPECT_EQ(spline(std::span<const float>(y).first(20), std::span<float>(s).first(20), 10, 20,
                   work),
            SplineStatus::ok);
  try {
    spline(y, s, 10, 20, work);
    FAIL() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.console,
              "\n    *** SERIES TOO LONG FOR SPLINE SUBROUTINE ***\n"
              "     *** ENLARGE MXY PARAMETER IN SUBROUTINE ***\n\n");
    EXPECT_FALSE(stop.pause.has_value());
    EXPECT_NE(stop.status, 0);
  }
}

TEST(Spline, PeriodWithoutMeaningFailsTheFactorisation) {
  // A period of 0 leaves no smoothing parameter; the pivot test refuses it
  // rather than letting a value that is not a number through.
  std::vector<float> y{1, 2, 4, 3, 5}, s{7, 7, 7, 7, 7};
  SplineWork work;
  EXPECT_EQ(spline(y, s, 0, 2100, work), SplineStatus::not_positive_definite);
  EXPECT_EQ(s[0], -9999.0f);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(s[i], 7.0f);
  EXPECT_EQ(spline_not_positive_definite_line, ">> SBR SPLINE: MATRIX NOT POSITIVE DEFINITE");
}

TEST(Spline, WorkStorageIsReusedAfterTheLongestSeries) {
  std::vector<float> y(2000), s(2000);
  for (int i = 0; i < 2000; ++i) y[i] = static_cast<float>((i * 37) % 11);
  SplineWork work;
  spline(y, s, 20, 2100, work);
  const double* storage = work.band.data();
  for (int n : {2000, 500, 4}) {
    spline(std::span<const float>(y).first(n), std::span<float>(s).first(n), 20, 2100, work);
    EXPECT_EQ(work.band.data(), storage);
  }
}

// Mean and sample standard deviation in double, for checking targets.
void mean_sd(const std::vector<float>& x, double& mean, double& sd) {
  mean = std::accumulate(x.begin(), x.end(), 0.0) / x.size();
  double ss = 0;
  for (float v : x) ss += (v - mean) * (v - mean);
  sd = std::sqrt(ss / (x.size() - 1));
}

TEST(Stabit, TargetIsWellReplicatedValuesOnlyWhenMoreThanAThird) {
  // 12 values, n/3 = 4. With depth >= 4 on exactly 4 values the target is
  // the mean and sd of all values; with 5 it is that of those 5.
  std::vector<float> base(12);
  for (int i = 0; i < 12; ++i) base[i] = 10.0f + ((i % 2) ? 1.0f : -1.0f) * (1.0f + 0.2f * i);
  for (int deep : {4, 5}) {
    std::vector<float> x = base, work(12);
    std::vector<int> depth(12, 1);
    for (int i = 0; i < deep; ++i) depth[11 - i] = 4;
    std::vector<float> target =
        deep == 4 ? base : std::vector<float>(base.end() - deep, base.end());
    double tm, ts, om, os;
    mean_sd(target, tm, ts);
    SplineWork sw;
    ASSERT_EQ(stabit(x, work, depth, 8, 2100, sw), 0) << deep;
    mean_sd(x, om, os);
    EXPECT_NEAR(om, tm, 1e-4) << deep;
    EXPECT_NEAR(os, ts, 1e-4) << deep;
  }
}

TEST(Stabit, EvensOutAGrowingSpread) {
  // Deviations that grow fivefold along the series come out with a nearly
  // even spread once divided by the spline of their sizes.
  const int n = 200;
  std::vector<float> x(n), work(n);
  std::vector<int> depth(n, 10);
  for (int i = 0; i < n; ++i) {
    x[i] = 50.0f + ((i % 2) ? 1.0f : -1.0f) * (1.0f + 4.0f * i / (n - 1));
  }
  auto spread = [&](int from, int to) {
    double s = 0;
    for (int i = from; i < to; ++i) s += std::fabs(x[i] - 50.0f);
    return s / (to - from);
  };
  const double before = spread(150, 200) / spread(0, 50);
  SplineWork sw;
  ASSERT_EQ(stabit(x, work, depth, 50, 2100, sw), 0);
  const double after = spread(150, 200) / spread(0, 50);
  EXPECT_GT(before, 3.0);
  EXPECT_NEAR(after, 1.0, 0.05);
}

TEST(Stabit, FailuresReportTheFirstPosition) {
  SplineWork sw;
  {
    // Constant: the deviations and their spline are all zero.
    std::vector<float> x(10, 3.0f), work(10);
    std::vector<int> depth(10, 5);
    EXPECT_EQ(stabit(x, work, depth, 5, 2100, sw), 1);
  }
  {
    // Too short for the spline: its flag in work[0] fails position 1, which
    // gets its signed deviation back.
    std::vector<float> x{1.0f, 2.0f, 6.0f}, work(3, 0.0f);
    std::vector<int> depth(3, 1);
    SplineStatus status = SplineStatus::ok;
    EXPECT_EQ(stabit(x, work, depth, 5, 2100, sw, &status), 1);
    EXPECT_EQ(status, SplineStatus::too_short);
    EXPECT_EQ(work[0], -9998.0f);
    EXPECT_FLOAT_EQ(x[0], -2.0f);
    EXPECT_FLOAT_EQ(x[1], 1.0f);  // |2 - 3|, not yet divided
    EXPECT_FLOAT_EQ(x[2], 3.0f);
  }
}

TEST(Stabit, TargetWithoutSpreadIsAFailure) {
  // Eleven of thirty values are well replicated (more than a third), so they
  // set the target, and all eleven are alike: the target has no spread. For
  // 1.0 its sum of squares equals its mean part exactly; for 0.1 it rounds
  // below it in single precision (a square root of a negative number). The
  // first gave a flat line, the second a series that is not a number.
  for (const float c : {1.0f, 0.1f}) {
    std::vector<float> x(30), work(30);
    std::vector<int> depth(30);
    for (int i = 0; i < 30; ++i) {
      const bool deep = i % 3 == 0 || i == 1;
      x[i] = deep ? c : c + std::sin(1.3f * static_cast<float>(i));
      depth[i] = deep ? 5 : 1;
    }
    SplineWork sw;
    EXPECT_EQ(stabit(x, work, depth, 100, 2100, sw), stabit_no_spread) << c;
  }
}

}  // namespace
}  // namespace quorvane
