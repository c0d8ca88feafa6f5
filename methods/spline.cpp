#include "methods/spline.hpp"

#include <cmath>
#include <cstddef>
#include <string>

#include "format/format.hpp"
#include "platform/stop.hpp"

namespace quorvane {

namespace {

constexpr double PI = 3.14159265358979;
// Band coefficients: the second-difference part and the stiffness part.
// The thirds are the 14-digit decimals the filter has always used.
constexpr double C1[4] = {1.0, -4.0, 6.0, -2.0};
constexpr double C2[4] = {0.0, 0.33333333333333, 1.33333333333333, 0.0};

constexpr const char* too_long_format =
    "(/4x,'*** SERIES TOO LONG FOR SPLINE SUBROUTINE ***'"
    "/4x,' *** ENLARGE MXY PARAMETER IN SUBROUTINE ***'/)";

}  // namespace

SplineStatus spline(std::span<const float> y, std::span<float> s, int period, int limit,
                    SplineWork& work) {
  const std::size_t n = y.size();
  if (n < 4) {
    if (!s.empty()) s[0] = spline_too_short_flag;
    return SplineStatus::too_short;
  }
  if (n > static_cast<std::size_t>(limit < 0 ? 0 : limit)) {
    throw Stop::numerical(Format(too_long_format).write({}), std::nullopt);
  }

  const std::size_t m = n - 2;
  const double v = std::cos(2.0 * PI / static_cast<double>(period));
  const double lambda = 6.0 * (v - 1.0) * (v - 1.0) / (v + 2.0);
  const double a2 = C1[0] + lambda * C2[0];
  const double a1 = C1[1] + lambda * C2[1];
  const double a0 = C1[2] + lambda * C2[2];
  const double tol = 1.0 / (16.0 * static_cast<double>(m));

  // Four columns of m rows: L(i,i-2), L(i,i-1), 1/L(i,i), and the
  // right-hand side, overwritten by the forward and then the back solution.
  if (work.band.size() < 4 * m) work.band.resize(4 * m);
  double* const sub2_of = work.band.data();
  double* const sub1_of = sub2_of + m;
  double* const reciprocal_of = sub1_of + m;
  double* const value = reciprocal_of + m;

  // Cholesky factorisation of the band, with the right-hand side built in
  // the same pass.
  for (std::size_t i = 0; i < m; ++i) {
    double sub2 = 0.0, sub1 = 0.0;
    if (i >= 2) sub2 = a2 * reciprocal_of[i - 2];
    if (i >= 1) sub1 = (a1 - sub2 * sub1_of[i - 1]) * reciprocal_of[i - 1];
    const double pivot = a0 - sub2 * sub2 - sub1 * sub1;
    // The pivot must be positive and large enough to change the diagonal
    // when scaled by tol; written so that a pivot that is not a number fails.
    if (!(a0 + tol * pivot > a0)) {
      s[0] = spline_not_positive_definite_flag;
      return SplineStatus::not_positive_definite;
    }
    sub2_of[i] = sub2;
    sub1_of[i] = sub1;
    reciprocal_of[i] = 1.0 / std::sqrt(pivot);
    value[i] = static_cast<double>(y[i]) + C1[3] * static_cast<double>(y[i + 1]) +
                   static_cast<double>(y[i + 2]);
  }

  // L w = d, then L' u = w.
  for (std::size_t i = 0; i < m; ++i) {
    double w = value[i];
    if (i >= 2) w -= sub2_of[i] * value[i - 2];
    if (i >= 1) w -= sub1_of[i] * value[i - 1];
    value[i] = w * reciprocal_of[i];
  }
  for (std::size_t k = m; k-- > 0;) {
    double u = value[k];
    if (k + 1 < m) u -= sub1_of[k + 1] * value[k + 1];
    if (k + 2 < m) u -= sub2_of[k + 2] * value[k + 2];
    value[k] = u * reciprocal_of[k];
  }

  // The spline is the series less the second differences of u, with u zero
  // outside 1..m.
  // u is held 0-based: u(k) of the 1-based rows is value[k - 1].
  auto u = [&](std::size_t k) { return k >= 1 && k <= m ? value[k - 1] : 0.0; };
  for (std::size_t i = 1; i <= n; ++i) {
    const double c = ((i >= 2 ? u(i - 2) : 0.0) - 2.0 * u(i - 1)) + u(i);
    s[i - 1] = y[i - 1] - static_cast<float>(c);
  }
  return SplineStatus::ok;
}

int stabit(std::span<float> x, std::span<float> work, std::span<const int> depth, int period,
           int limit, SplineWork& spline_work, SplineStatus* spline_status) {
  const std::size_t n = x.size();
  if (spline_status != nullptr) *spline_status = SplineStatus::ok;
  if (n == 0) return 0;
  const float nf = static_cast<float>(n);

  float sum = 0.0f, squares = 0.0f, sum_deep = 0.0f, squares_deep = 0.0f;
  int k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += x[i];
    squares += x[i] * x[i];
    if (depth[i] > 3) {
      ++k;
      sum_deep += x[i];
      squares_deep += x[i] * x[i];
    }
  }
  const float mean0 = sum / nf;
  const float sd0 = std::sqrt((squares - mean0 * mean0 * nf) / (nf - 1.0f));

  // Well-replicated values set the target when there are enough of them.
  float target_mean = mean0, target_sd = sd0;
  if (k > static_cast<int>(n) / 3) {
    const float kf = static_cast<float>(k);
    target_mean = sum_deep / kf;
    target_sd = std::sqrt((squares_deep - target_mean * target_mean * kf) / (kf - 1.0f));
  }

  if (spline_work.signs.size() < n) spline_work.signs.resize(n);
  char* sign = spline_work.signs.data();
  for (std::size_t i = 0; i < n; ++i) {
    x[i] -= target_mean;
    sign[i] = x[i] < 0.0f ? '-' : '+';
    x[i] = std::fabs(x[i]);
  }

  const SplineStatus status = spline(x, work, period, limit, spline_work);
  if (spline_status != nullptr) *spline_status = status;

  sum = 0.0f;
  squares = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    if (work[i] <= 0.0f) {
      if (sign[i] == '-') x[i] = -x[i];
      return static_cast<int>(i) + 1;
    }
    x[i] = x[i] / work[i];
    if (sign[i] == '-') x[i] = -x[i];
    sum += x[i];
    squares += x[i] * x[i];
  }
  const float mean1 = sum / nf;
  const float sd1 = std::sqrt((squares - mean1 * mean1 * nf) / (nf - 1.0f));
  // Dividing by no spread, or restoring none (well-replicated values that
  // are all alike, whose sum of squares may even round below its mean
  // part), would give values that are not numbers or a flat line.
  if (!(sd1 > 0.0f) || !(target_sd > 0.0f)) return stabit_no_spread;
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = ((x[i] - mean1) / sd1) * target_sd + target_mean;
  }
  return 0;
}

}  // namespace quorvane
