#include "methods/rewhitening.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Climate 1901-1960 of white noise; the reconstruction carries AR(1)
// persistence on top of it: x(t) = 0.6 x(t-1) + y(t). Calibration
// 1931-1960, verification 1901-1930.
struct Fixture {
  int first = 1901;
  int n = 60;
  VerifyPeriods periods{1931, 30, 1901, 30};
  std::vector<float> y, x;
  Fixture() {
    std::uint32_t state = 424242u;
    double previous = 0;
    for (int t = 0; t < n; ++t) {
      state = state * 1664525u + 1013904223u;
      const double e = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
      y.push_back(static_cast<float>(e));
      previous = 0.6 * previous + e;
      x.push_back(static_cast<float>(previous));
    }
  }
};

struct Line {
  double intercept, slope;
};

// Least-squares line of q on p, and the correlation, in double.
Line fit(const std::vector<double>& p, const std::vector<double>& q, double* r = nullptr) {
  const double n = static_cast<double>(p.size());
  double mp = 0, mq = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    mp += p[i];
    mq += q[i];
  }
  mp /= n;
  mq /= n;
  double spp = 0, sqq = 0, spq = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    spp += (p[i] - mp) * (p[i] - mp);
    sqq += (q[i] - mq) * (q[i] - mq);
    spq += (p[i] - mp) * (q[i] - mq);
  }
  if (r != nullptr) *r = spq / std::sqrt(spp * sqq);
  return {mq - spq / spp * mp, spq / spp};
}

std::vector<double> slice(const std::vector<double>& v, int from, int count) {
  return std::vector<double>(v.begin() + from, v.begin() + from + count);
}

// Lag-1 autocorrelation as the diagnostics define it: the series
// standardised with the population spread, sum z(t) z(t-1) / n.
double lag1(const std::vector<double>& v) {
  const double n = static_cast<double>(v.size());
  double m = 0;
  for (double a : v) m += a;
  m /= n;
  double s = 0;
  for (double a : v) s += (a - m) * (a - m);
  double c = 0;
  for (std::size_t t = 1; t < v.size(); ++t) c += (v[t] - m) * (v[t - 1] - m);
  return c / s;
}

std::vector<double> numbers_after(const std::string& listing, const std::string& label) {
  const std::size_t at = listing.find(label);
  EXPECT_NE(at, std::string::npos) << label;
  std::istringstream in(listing.substr(at + label.size(), listing.find('\n', at) - at - label.size()));
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// By hand (in double): the first Burg coefficient of the centred calibration
// years, 2 sum f b / sum (f^2 + b^2) with f = w(1..n-1), b = w(2..n); the
// residuals of the whole series centred on its mean, the first year with the
// back-cast start phi x~(1), that is x~(1) (1 - phi^2); then the line of the
// climate on the residuals over the calibration.
TEST(Rewhite, Ar1ReconstructionByHand) {
  Fixture f;
  std::vector<double> x(f.x.begin(), f.x.end()), y(f.y.begin(), f.y.end());
  const int c0 = 30, nc = 30;
  std::vector<double> w = slice(x, c0, nc);
  double wm = 0;
  for (double v : w) wm += v;
  wm /= nc;
  double num = 0, den = 0;
  for (int j = 0; j + 1 < nc; ++j) {
    const double a = w[j] - wm, b = w[j + 1] - wm;
    num += a * b;
    den += a * a + b * b;
  }
  const double phi = 2.0 * num / den;
  double xm = 0;
  for (double v : x) xm += v;
  xm /= f.n;
  std::vector<double> residual(f.n);
  residual[0] = (x[0] - xm) * (1.0 - phi * phi);
  for (int t = 1; t < f.n; ++t) residual[t] = (x[t] - xm) - phi * (x[t - 1] - xm);
  double r_white = 0;
  const Line line = fit(slice(residual, c0, nc), slice(y, c0, nc), &r_white);
  std::vector<double> expected(f.n);
  for (int t = 0; t < f.n; ++t) expected[t] = line.intercept + line.slope * residual[t];
  // Verification RE and CE of the rescaled series against the calibration
  // mean of the climate.
  double cm = 0;
  for (int t = c0; t < c0 + nc; ++t) cm += y[t];
  cm /= nc;
  double so = 0, sse = 0, own = 0, vm = 0;
  for (int t = 0; t < 30; ++t) vm += y[t];
  vm /= 30;
  for (int t = 0; t < 30; ++t) {
    so += (y[t] - cm) * (y[t] - cm);
    sse += (y[t] - expected[t]) * (y[t] - expected[t]);
    own += (y[t] - vm) * (y[t] - vm);
  }

  std::vector<float> series = f.x;
  RewhiteWork work;
  std::string listing;
  const RewhiteReport report = rewhite(series, f.first, f.y, f.first, f.periods, 1, work, &listing);
  EXPECT_EQ(report.order, 1);
  EXPECT_NEAR(report.coefficients[0], phi, 1e-5);
  for (int t = 0; t < f.n; ++t) EXPECT_NEAR(series[t], expected[t], 1e-5) << "year " << t;
  EXPECT_NEAR(report.whitened.calib_r, r_white, 1e-5);
  EXPECT_NEAR(report.rescaled.calib_r, r_white, 1e-5);
  EXPECT_NEAR(report.rescaled.re, 1.0 - sse / so, 1e-4);
  EXPECT_NEAR(report.rescaled.ce, 1.0 - sse / own, 1e-4);
  // The reconstruction was the climate reddened: whitening recovers most
  // of it, so the calibration correlation rises.
  EXPECT_GT(report.whitened.calib_r, report.before.calib_r);

  // The printed figures: the lag-1 autocorrelation of the whole series
  // before whitening (second acf line), the model line, the statistics.
  const std::vector<double> acf_whole = numbers_after(listing.substr(listing.find("acf:", listing.find("acf:") + 1)), "acf: ");
  ASSERT_EQ(acf_whole.size(), 10u);
  EXPECT_NEAR(acf_whole[0], lag1(x), 6e-4);
  const std::vector<double> model = numbers_after(listing, "IP: ");
  ASSERT_EQ(model.size(), 2u);
  EXPECT_EQ(model[0], 1.0);
  EXPECT_NEAR(model[1], phi, 6e-4);
  const std::vector<double> after = numbers_after(listing, "after prewhitening1: rsq = ");
  ASSERT_EQ(after.size(), 6u);
  EXPECT_NEAR(after[0], r_white * r_white, 6e-4);
  const std::vector<double> rescaled = numbers_after(listing, "after prewhitening2: rsq = ");
  ASSERT_EQ(rescaled.size(), 6u);
  EXPECT_NEAR(rescaled[4], 1.0 - sse / so, 6e-4);
  EXPECT_NEAR(rescaled[5], 1.0 - sse / own, 6e-4);
  // The statistics lines start their values at column 30.
  const std::size_t before = listing.find(" before prewhitening1: rsq = ");
  ASSERT_NE(before, std::string::npos);
  EXPECT_EQ(listing.substr(before, 29), " before prewhitening1: rsq = ");
  EXPECT_EQ(listing.substr(before - 2, 2), "\n\n");
}

TEST(Rewhite, OrderZeroOnlyCentresThenRescales) {
  // Order 0 leaves x less its mean; the rescaling then makes it the fitted
  // line of the climate on x over the calibration: ybar + b (x - xbar).
  Fixture f;
  std::vector<double> x(f.x.begin(), f.x.end()), y(f.y.begin(), f.y.end());
  const Line line = fit(slice(x, 30, 30), slice(y, 30, 30));
  std::vector<float> series = f.x;
  RewhiteWork work;
  std::string listing;
  const RewhiteReport report = rewhite(series, f.first, f.y, f.first, f.periods, 0, work, &listing);
  EXPECT_EQ(report.order, 0);
  for (int t = 0; t < f.n; ++t) {
    EXPECT_NEAR(series[t], line.intercept + line.slope * x[t], 1e-5) << "year " << t;
  }
  EXPECT_NE(listing.find("\n    IP:      0\n"), std::string::npos);
}

TEST(Rewhite, SilentRunReplacesTheSeriesAlike) {
  Fixture f;
  std::vector<float> printed = f.x, silent = f.x;
  RewhiteWork work;
  std::string listing;
  rewhite(printed, f.first, f.y, f.first, f.periods, 2, work, &listing);
  rewhite(silent, f.first, f.y, f.first, f.periods, 2, work);
  EXPECT_FALSE(listing.empty());
  EXPECT_EQ(silent, printed);
  EXPECT_NE(silent, f.x);
}

TEST(Rewhite, RefusesPeriodsOutsideTheSeries) {
  Fixture f;
  RewhiteWork work;
  std::vector<float> series = f.x;
  EXPECT_THROW(rewhite(series, f.first, f.y, f.first, VerifyPeriods{1931, 31, 1901, 30}, 1, work),
               std::invalid_argument);
  EXPECT_THROW(rewhite(series, f.first, f.y, f.first, VerifyPeriods{1931, 30, 1900, 30}, 1, work),
               std::invalid_argument);
  EXPECT_EQ(series, f.x);
}

}  // namespace
}  // namespace quorvane
