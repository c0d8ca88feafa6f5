#include "numerics/distributions.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "format/format.hpp"

namespace quorvane {
namespace {

// Upper tail of the standard normal for z >= 0 (Abramowitz and Stegun
// 26.2.17); beyond |z| of about 15.75 the tail is taken as 0.
float upper_normal_tail(float z) {
  const float w = -z * z / 2.0f;
  if (w < -124.0f || w > 124.0f) return 0.0f;
  const float r = 1.0f / (1.0f + 0.2316419f * z);
  return 0.3989423f * std::exp(w) * r *
         (0.3193815f + r * (-0.3565638f + r * (1.781478f + r * (-1.821256f + 1.330274f * r))));
}

const Format& argument_value_line() {
  static const Format f("('***** THE VALUE OF THE ARGUMENT IS ',e15.8,' *****')");
  return f;
}

void report_outside_unit_interval(const Format& first_line, float p, std::string& console) {
  console += first_line.write({});
  console += argument_value_line().write({p});
}

}  // namespace

float prob(int kind, float x, int df1, int df2) {
  if (kind == 3) {
    // Two-sided normal tail: no F statistic, so never reflected.
    return 2.0f * upper_normal_tail(std::fabs(x));
  }
  float d1 = 0, d2 = 0, f = 0;
  if (kind == 2) {
    d1 = 1.0f;
    d2 = static_cast<float>(df1);
    f = x * x;
  } else if (kind == 4) {
    d1 = static_cast<float>(df1);
    d2 = static_cast<float>(df2);
    f = x;
  } else {
    // No degrees of freedom means no statistic: 1.0, as for any zero below,
    // rather than the 0/0 of x / df1.
    if (df1 == 0) return 1.0f;
    d1 = static_cast<float>(df1);
    d2 = 1e10f;
    f = x / static_cast<float>(df1);
  }
  if (d1 * d2 * f == 0.0f) return 1.0f;

  // The approximation is good in the upper tail only: below 1 use the
  // reciprocal with the degrees of freedom exchanged and reflect at the end.
  const float f_in = f;
  if (f < 1.0f) {
    std::swap(d1, d2);
    f = 1.0f / f;
  }
  const float a1 = 2.0f / (9.0f * d1);
  const float a2 = 2.0f / (9.0f * d2);
  // The transformed statistic keeps its sign: it is negative where the
  // tail is above one half, and folding it would flip the tail.
  float z = ((1.0f - a2) * std::pow(f, 1.0f / 3.0f) - (1.0f - a1)) /
            std::sqrt(std::fabs(a2 * std::pow(f, 2.0f / 3.0f) + a1));
  if (d2 <= 3.0f) z = z * (1.0f + 0.08f * (z * z * z * z) / (d2 * d2 * d2));
  const float q = z >= 0.0f ? upper_normal_tail(z) : 1.0f - upper_normal_tail(-z);
  return f_in < 1.0f ? 1.0f - q : q;
}

std::optional<float> norppf(float p, std::string& console) {
  static const Format outside(
      "(' ***** FATAL ERROR--THE FIRST INPUT ARGUMENT TO THE'/"
      "'NORPPF SUBROUTINE IS OUTSIDE THE ALLOWABLE (0,1) INTERVAL *****')");
  if (p <= 0.0f || p >= 1.0f) {
    report_outside_unit_interval(outside, p, console);
    return std::nullopt;
  }
  // Odeh and Evans, Applied Statistics algorithm AS 70.
  constexpr float p0 = -0.322232431088f, p1 = -1.0f, p2 = -0.342242088547f,
                  p3 = -0.0204231210245f, p4 = -0.453642210148e-4f;
  constexpr float q0 = 0.0993484626060f, q1 = 0.588581570495f, q2 = 0.531103462366f,
                  q3 = 0.103537752850f, q4 = 0.38560700634e-2f;
  if (p == 0.5f) return 0.0f;
  const float r = p < 0.5f ? p : 1.0f - p;
  const float t = std::sqrt(-2.0f * std::log(r));
  const float num = (((t * p4 + p3) * t + p2) * t + p1) * t + p0;
  const float den = (((t * q4 + q3) * t + q2) * t + q1) * t + q0;
  const float z = t + num / den;
  return p < 0.5f ? -z : z;
}

std::optional<float> tppf(float p, int nu, std::string& console) {
  static const Format outside(
      "(' ***** FATAL ERROR--THE FIRST INPUT ARGUMENT TO THE ',"
      "'TPPF SUBROUTINE IS OUTSIDE THE ALLOWABLE (0,1) INTERVAL *****')");
  static const Format internal("('INTERNAL ERROR IN TPPF SUBROUTINE')");
  if (p <= 0.0f || p >= 1.0f) {
    report_outside_unit_interval(outside, p, console);
    return std::nullopt;
  }
  if (nu <= 0) {
    console += internal.write({});
    return 0.0f;
  }
  constexpr double pi = std::numbers::pi;
  const double dp = p;
  if (nu == 1) return static_cast<float>(-std::cos(pi * dp) / std::sin(pi * dp));
  if (nu == 2) return static_cast<float>((2.0 * dp - 1.0) / std::sqrt(2.0 * dp * (1.0 - dp)));

  // Cornish-Fisher expansion about the normal percent point
  // (Abramowitz and Stegun 26.7.5).
  constexpr double b21 = 4.0;
  constexpr double b31 = 96.0, b32 = 5.0, b33 = 16.0, b34 = 3.0;
  constexpr double b41 = 384.0, b42 = 3.0, b43 = 19.0, b44 = 17.0, b45 = -15.0;
  constexpr double b51 = 92160.0, b52 = 79.0, b53 = 776.0, b54 = 1482.0, b55 = -1920.0,
                   b56 = -945.0;
  const double z = *norppf(p, console);
  const double anu = nu;
  const double z2 = z * z, z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;
  const double g1 = (z3 + z) / b21;
  const double g2 = (b32 * z5 + b33 * z3 + b34 * z) / b31;
  const double g3 = (b42 * z7 + b43 * z5 + b44 * z3 + b45 * z) / b41;
  const double g4 = (b52 * z9 + b53 * z7 + b54 * z5 + b55 * z3 + b56 * z) / b51;
  double t = z + g1 / anu + g2 / (anu * anu) + g3 / (anu * anu * anu) + g4 / (anu * anu * anu * anu);
  if (nu > 6) return static_cast<float>(t);

  // Small orders: Newton steps on the closed-form distribution in the angle
  // theta = atan(t / sqrt(nu)).
  const double root = std::sqrt(anu);
  double theta = std::atan(t / root);
  const double k = (nu % 2 == 1) ? pi * (dp - 0.5) : 2.0 * (dp - 0.5);
  for (int step = 0; step < 5; ++step) {
    const double s = std::sin(theta), c = std::cos(theta);
    const double c2 = c * c;
    switch (nu) {
      case 3:
        theta -= (s * c + theta - k) / (2.0 * c2);
        break;
      case 4:
        theta -= ((1.0 + c2 / 2.0) * s - k) / (1.5 * c2 * c);
        break;
      case 5:
        theta -= (theta + s * (c + (2.0 / 3.0) * c2 * c) - k) / ((8.0 / 3.0) * c2 * c2);
        break;
      default:
        theta -= (s * (1.0 + c2 / 2.0 + 0.375 * c2 * c2) - k) / (1.875 * c2 * c2 * c);
        break;
    }
  }
  t = root * std::tan(theta);
  return static_cast<float>(t);
}

float norcdf(float x) {
  const float q = upper_normal_tail(std::fabs(x));
  return x >= 0.0f ? 1.0f - q : q;
}

float tcdf(float x, int nu, std::string& console) {
  static const Format non_positive(
      "(' ***** FATAL ERROR--THE SECOND INPUT ARGUMENT TO THE'/"
      "'TCDF SUBROUTINE IS NON-POSITIVE *****')");
  static const Format value_line("('***** THE VALUE OF THE ARGUMENT IS ',i8,' *****')");
  if (nu < 1) {
    console += non_positive.write({});
    console += value_line.write({nu});
    return 0.0f;
  }
  constexpr int nucut = 1000;
  constexpr double pi = std::numbers::pi;
  const double dx = x;
  const double anu = nu;

  // Far tails by the standardised value; the distribution itself is of x.
  double standard = dx;
  if (nu > 2) standard = dx / std::sqrt(anu / (anu - 2.0));
  const double cut = nu < 10 ? 3000.0 : 150.0;
  if (standard < -cut) return 0.0f;
  if (standard > cut) return 1.0f;

  if (nu < nucut) {
    // Exact finite series (Abramowitz and Stegun 26.7.3 odd, 26.7.4 even).
    const double theta = std::atan(dx / std::sqrt(anu));
    const double s = std::sin(theta), c = std::cos(theta), c2 = c * c;
    double a = 0;
    if (nu % 2 == 1) {
      double sum = 0;
      if (nu >= 3) {
        double term = c;
        sum = c;
        for (int k = 3; k <= nu - 2; k += 2) {
          term *= static_cast<double>(k - 1) / k * c2;
          sum += term;
        }
      }
      a = (2.0 / pi) * (theta + s * sum);
    } else {
      double term = 1.0, sum = 1.0;
      for (int k = 2; k <= nu - 2; k += 2) {
        term *= static_cast<double>(k - 1) / k * c2;
        sum += term;
      }
      a = s * sum;
    }
    return static_cast<float>(0.5 + 0.5 * a);
  }

  // Large orders: the normal distribution with the first three terms of
  // its expansion in 1/nu.
  constexpr double dconst = 0.3989422804;
  constexpr double b11 = 0.25;
  constexpr double b21 = 0.01041666666667;
  constexpr double b22 = 3.0, b23 = -7.0, b24 = -5.0, b25 = -3.0;
  constexpr double b31 = 0.00260416666667;
  constexpr double b32 = 1.0, b33 = -11.0, b34 = 14.0, b35 = 6.0, b36 = -3.0, b37 = -15.0;
  const double x2 = dx * dx, x4 = x2 * x2, x6 = x4 * x2, x8 = x6 * x2, x10 = x8 * x2;
  const double term1 = b11 * (x2 + 1.0) * dx / anu;
  const double term2 = b21 * (b22 * x6 + b23 * x4 + b24 * x2 + b25) * dx / (anu * anu);
  const double term3 =
      b31 * (b32 * x10 + b33 * x8 + b34 * x6 + b35 * x4 + b36 * x2 + b37) * dx / (anu * anu * anu);
  const double cdf = static_cast<double>(norcdf(x)) - dconst * std::exp(-x2 / 2.0) * (term1 + term2 + term3);
  return static_cast<float>(cdf);
}

}  // namespace quorvane
