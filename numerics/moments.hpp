// Descriptive statistics of one series and the tests built on them.
//
// `moment` and `mnsd` give the moments of a series in single precision with
// the plain two-pass sums; `kurtskew` turns a skewness and a (plain)
// kurtosis into the D'Agostino and Anscombe-Glynn z statistics and their
// K2 omnibus value; `ftest` compares two variances with degrees of freedom
// adjusted for the pooled kurtosis.
//
// Series of fewer than two values give a mean (0 for none) and zeros for the
// spreads and shapes; a count too small for the lost degrees of freedom of
// `mnsd` gives a standard deviation of 0.
#pragma once

#include <span>

namespace quorvane {

struct Moments {
  float mean = 0;
  float average_deviation = 0;
  float standard_deviation = 0;
  float variance = 0;  // divisor n - 1
  float skewness = 0;
  float kurtosis = 0;  // excess: 0 for a normal sample; 0 also when variance is 0
};

Moments moment(std::span<const float> x);

struct MeanSd {
  float mean = 0;
  float standard_deviation = 0;  // divisor n - 1 - lost
};

// `lost` is the number of parameters already fitted to the series.
MeanSd mnsd(std::span<const float> x, int lost);

// Normality tests from the skewness g and plain kurtosis b2 (excess + 3) of
// n values. With n below 9 the series is untestable and z1, z2, k2 keep the
// values they had.
void kurtskew(int n, float g, float b2, float& z1, float& z2, float& k2);

struct FTest {
  float mean1 = 0, mean2 = 0;
  float variance1 = 0, variance2 = 0;
  float kurtosis = 0;  // pooled, plain; 0 when variance2 is 0
  float f = 0;         // variance1 / variance2, capped at 999
  float p = 0;         // upper-tail F probability
  int n1 = 0, n2 = 0;  // adjusted sizes (the real sizes when variance2 is 0)
};

// A zero second variance gives F = 999 and p = 0.
FTest ftest(std::span<const float> x1, std::span<const float> x2);

}  // namespace quorvane
