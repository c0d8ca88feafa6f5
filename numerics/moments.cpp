/*
 * Computes sample moments and two normality and variance tests in single precision. moment and
 * mnsd first take the mean and then accumulate deviations from it; kurtskew turns a skewness and a
 * kurtosis into normal scores. ftest compares two variances, shrinks each sample size by the
 * pooled kurtosis, and passes the result to prob as kind 4 (F).
 */
#include "numerics/moments.hpp"

#include <climits>
#include <cmath>
#include <cstddef>

#include "numerics/distributions.hpp"

namespace quorvane {

namespace {

// Every caller returns before this on an empty span.
float mean_of(std::span<const float> x) {
  float sum = 0;
  for (float v : x) sum += v;
  return sum / static_cast<float>(x.size());
}

// Adds the fourth powers of the deviations from `mean` to `sum`, in the
// order and form of `moment`.
void add_fourth_powers(std::span<const float> x, float mean, float& sum) {
  for (float v : x) {
    float d = v - mean;
    float p = d * d;
    p *= d;
    p *= d;
    sum += p;
  }
}

// 2N / (k - (N - 3)/(N - 1)), truncated, at least 2. A divisor near zero
// would give a size beyond any integer; such a sample counts as the largest
// size an int holds rather than an undefined conversion.
int adjusted_size(int n, float kurtosis) {
  float en = static_cast<float>(n);
  float divisor = kurtosis - (en - 3.0f) / (en - 1.0f);
  // The negated test also sends NaN to 2. For kurtosis near 3 and a large n the divisor is near 2,
  // so the size stays near n. Example: n = 11 and kurtosis 2 give divisor 1.2 and size 18.33, so
  // 18.
  if (!(divisor > 0.0f)) return 2;
  float size = 2.0f * en / divisor;
  // 2147483520 is the largest float below 2^31, so the cast that follows stays defined.
  if (!(size < 2147483520.0f)) return INT_MAX;
  int whole = static_cast<int>(size);
  return whole < 2 ? 2 : whole;
}

}  // namespace

// An empty span returns a default Moments, and a single value sets only the mean. Variance divides
// by n - 1 while skewness and kurtosis divide by n. With zero variance, skewness and kurtosis keep
// their defaults.
Moments moment(std::span<const float> x) {
  Moments m;
  const std::size_t n = x.size();
  if (n == 0) return m;
  m.mean = mean_of(x);
  if (n < 2) return m;
  float adev = 0, var = 0, skew = 0, kurt = 0;
  for (float v : x) {
    float d = v - m.mean;
    adev += std::fabs(d);
    float p = d * d;
    var += p;
    p *= d;
    skew += p;
    p *= d;
    kurt += p;
  }
  const float en = static_cast<float>(n);
  m.average_deviation = adev / en;
  m.variance = var / (en - 1.0f);
  m.standard_deviation = std::sqrt(m.variance);
  if (m.variance != 0.0f) {
    float s = m.standard_deviation;
    m.skewness = skew / (en * s * s * s);
    m.kurtosis = kurt / (en * m.variance * m.variance) - 3.0f;
  }
  return m;
}

MeanSd mnsd(std::span<const float> x, int lost) {
  MeanSd r;
  const std::size_t n = x.size();
  if (n == 0) return r;
  r.mean = mean_of(x);
  // Computed in long long so that a large size or a negative `lost` cannot overflow. Example: n =
  // 5 and lost 2 divide by 2.
  long long dof = static_cast<long long>(n) - 1 - lost;
  if (dof < 1) return r;
  float ss = 0;
  for (float v : x) {
    float d = v - r.mean;
    ss += d * d;
  }
  r.standard_deviation = std::sqrt(ss / static_cast<float>(dof));
  return r;
}

// Below 9 observations the outputs are left untouched. b2 is compared with 3(n - 1)/(n + 1), so it
// is the kurtosis without the 3 that moment subtracts.
void kurtskew(int n, float g, float b2, float& z1, float& z2, float& k2) {
  if (n < 9) return;
  const float en = static_cast<float>(n);

  // Skewness (D'Agostino).
  float y = g * std::sqrt((en + 1.0f) * (en + 3.0f) / (6.0f * (en - 2.0f)));
  float beta2 = 3.0f * (en * en + 27.0f * en - 70.0f) * (en + 1.0f) * (en + 3.0f) /
                ((en - 2.0f) * (en + 5.0f) * (en + 7.0f) * (en + 9.0f));
  float w = std::sqrt(std::sqrt(2.0f * (beta2 - 1.0f)) - 1.0f);
  float delta = 1.0f / std::sqrt(std::log(w));
  float alpha = std::sqrt(2.0f / (w * w - 1.0f));
  float ya = y / alpha;
  float skew_z = delta * std::log(ya + std::sqrt(ya * ya + 1.0f));

  // Kurtosis (Anscombe-Glynn).
  float e = 3.0f * (en - 1.0f) / (en + 1.0f);
  float v = 24.0f * en * (en - 2.0f) * (en - 3.0f) /
            ((en + 1.0f) * (en + 1.0f) * (en + 3.0f) * (en + 5.0f));
  float x = (b2 - e) / std::sqrt(v);
  float sb = 6.0f * (en * en - 5.0f * en + 2.0f) / ((en + 7.0f) * (en + 9.0f)) *
             std::sqrt(6.0f * (en + 3.0f) * (en + 5.0f) / (en * (en - 2.0f) * (en - 3.0f)));
  float a = 6.0f + (8.0f / sb) * (2.0f / sb + std::sqrt(1.0f + 4.0f / (sb * sb)));
  float q = (1.0f - 2.0f / a) / (1.0f + x * std::sqrt(2.0f / (a - 4.0f)));
  // The cube root is taken as the power 0.333, which the stored results rest on.
  float cr = std::pow(std::fabs(q), 0.333f);
  // pow of a negative base with this exponent would give NaN, so the root is taken of |q| and the
  // sign is restored.
  if (q < 0.0f) cr = -cr;
  float kurt_z = (1.0f - 2.0f / (9.0f * a) - cr) / std::sqrt(2.0f / (9.0f * a));

  z1 = skew_z;
  z2 = kurt_z;
  k2 = skew_z * skew_z + kurt_z * kurt_z;
}

FTest ftest(std::span<const float> x1, std::span<const float> x2) {
  FTest r;
  Moments m1 = moment(x1);
  Moments m2 = moment(x2);
  r.mean1 = m1.mean;
  r.mean2 = m2.mean;
  r.variance1 = m1.variance;
  r.variance2 = m2.variance;
  r.n1 = static_cast<int>(x1.size());
  r.n2 = static_cast<int>(x2.size());
  // These early returns keep the raw counts in n1 and n2, not the adjusted sizes.
  if (r.variance2 == 0.0f) {
    r.f = 999.0f;
    r.p = 0.0f;
    return r;
  }
  const float total = static_cast<float>(r.n1 + r.n2);
  float s4 = 0;
  add_fourth_powers(x1, r.mean1, s4);
  add_fourth_powers(x2, r.mean2, s4);
  s4 /= total;
  // Divided by the total count, as s4 is, so that the kurtosis ratio uses matching divisors.
  float pooled = (r.variance1 * static_cast<float>(r.n1 - 1) +
                  r.variance2 * static_cast<float>(r.n2 - 1)) /
                 total;
  r.kurtosis = s4 / (pooled * pooled);
  r.n1 = adjusted_size(r.n1, r.kurtosis);
  r.n2 = adjusted_size(r.n2, r.kurtosis);
  r.f = r.variance1 / r.variance2;
  if (r.f > 999.0f) {
    r.f = 999.0f;
    r.p = 0.0f;
  } else {
    r.p = prob(4, r.f, r.n1 - 1, r.n2 - 1);
  }
  return r;
}

}  // namespace quorvane
