// Tail probabilities, percent points and distribution functions.
//
// `prob` is the one tail-probability routine behind every significance level
// of the run: chi-square, two-sided t, two-sided normal and F, all reduced to
// an F statistic and Paulson's cube-root normal approximation, in single
// precision. A zero statistic or a zero degree of freedom (other than for the
// normal) gives 1.0. The approximation errs by a few thousandths at most
// (more for one or two denominator degrees of freedom).
//
// `tppf` (Student's t percent point, double precision inside) and `norppf`
// (standard normal percent point) return nothing for a probability outside
// (0, 1); `tcdf` (Student's t distribution, double precision inside) and
// `norcdf` (standard normal distribution) complete the family. A call
// outside its domain appends its console lines to `console`.
#pragma once

#include <optional>
#include <string>

namespace quorvane {

// kind 1 (and any kind other than 2, 3, 4): upper tail of chi-square x with
// df1 degrees of freedom; 2: two-sided tail of t x with df1; 3: two-sided
// tail of the standard normal x; 4: upper tail of F x with df1 and df2.
float prob(int kind, float x, int df1, int df2);

// t with P(T <= t) = p for nu degrees of freedom. Nothing for p outside
// (0, 1); 0 for nu of 0 or less.
std::optional<float> tppf(float p, int nu, std::string& console);

// z with P(Z <= z) = p; nothing for p outside (0, 1).
std::optional<float> norppf(float p, std::string& console);

// P(T <= x) for nu degrees of freedom; 0 for nu below 1.
float tcdf(float x, int nu, std::string& console);

// P(Z <= x).
float norcdf(float x);

}  // namespace quorvane
