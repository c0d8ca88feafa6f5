// Smoothing spline with a 50% frequency response, and variance stabilisation.
//
// `spline` fits a cubic smoothing spline to an equally spaced series, stiff
// enough that a sine wave of `period` years keeps half its amplitude. It is
// the run's low-pass filter (and, subtracted from the series, its high-pass
// filter). The band system is solved in double precision; the result is
// single precision. Flags come back in s[0] and in the returned status:
// -9998 when the series has fewer than 4 values, -9999 when the band matrix
// is not positive definite; s[1..] then keep what they held. A series longer
// than `limit` stops the program (Stop, no pause).
//
// `stabit` divides the deviations of a series from a target mean by a spline
// of their absolute values, then restores the target mean and standard
// deviation (those of the values with a sample depth of 4 or more when they
// are more than a third of the series, else those of all values). It returns
// 0, or the first 1-based position at which the spline of the absolute
// deviations is not positive, or `stabit_no_spread` when the divided series
// or the target has no spread (a standard deviation that is zero or not a
// number: a constant or not-a-number result is no stabilised series); x is
// then left partly transformed and must not be used.
//
// Both work in caller-owned storage (`SplineWork`), which grows to the
// longest series seen and is reused: no allocation per call after that.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace quorvane {

// The console line of a failed factorisation; the caller writes it when
// `spline` returns `not_positive_definite`.
inline constexpr std::string_view spline_not_positive_definite_line =
    ">> SBR SPLINE: MATRIX NOT POSITIVE DEFINITE";

// What `stabit` returns for a series or target without spread.
inline constexpr int stabit_no_spread = -1;

inline constexpr float spline_too_short_flag = -9998.0f;
inline constexpr float spline_not_positive_definite_flag = -9999.0f;

enum class SplineStatus { ok, too_short, not_positive_definite };

struct SplineWork {
  std::vector<double> band;  // Cholesky factor rows and right-hand side
  std::vector<char> signs;   // stabit: '+' or '-' per position
};

// s = smoothed y (same length as y). Throws Stop when y.size() > limit
// (after the too-short test).
SplineStatus spline(std::span<const float> y, std::span<float> s, int period, int limit,
                    SplineWork& work);

// x is replaced by the stabilised series; work (x.size() values) receives the
// spline of the absolute deviations; depth holds the sample depth of each
// value. When not null, `spline_status` receives what the inner spline
// reported, so the caller can write its console line.
int stabit(std::span<float> x, std::span<float> work, std::span<const int> depth, int period,
           int limit, SplineWork& spline_work, SplineStatus* spline_status = nullptr);

}  // namespace quorvane
