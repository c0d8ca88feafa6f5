// Autoregressive models: fitting, prewhitening, back-casting and reddening.
//
// `armod` fits an AR model to a series over a fitting window (order chosen by
// the corrected Akaike criterion, or fixed), replaces the series by its AR
// residuals and returns the model as `ar_coefficients`. `memcof` does the
// Burg estimation and the order selection; `albino` turns a series into
// residuals with back-cast start values from `bckcst`; `adred` reddens a
// white series from given start values, undoing `albino`.
//
// The model is x(t) = phi1 x(t-1) + ... + phip x(t-p) + e(t) on the centred
// series. Coefficient slots above the order keep what the last Burg step
// left there (or what the caller put there: nothing else writes them).
//
// Orders are bounded so that every slot written exists and every criterion
// value is defined: a fixed order is capped at `ar_max_order` and at the
// window length less 2; in criterion mode a step whose small-sample term
// 2(k+1)(k+2)/(n-k-2) has no positive divisor counts as a rise of the
// criterion (the term grows without bound as the divisor nears zero), and a
// window of 3 values or fewer gives order 0.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace quorvane {

// Ten coefficient slots, the order, the window mean and the window variance
// times the explained fraction (the window variance itself at order 0).
using ar_coefficients = std::array<float, 13>;
inline constexpr int ar_slots = 10;
inline constexpr int ar_order_slot = 10;
inline constexpr int ar_mean_slot = 11;
inline constexpr int ar_variance_slot = 12;
// The largest order whose Burg steps all fit the ten slots (the criterion
// mode never goes beyond it either).
inline constexpr int ar_max_order = 9;

// Caller-owned work storage for `armod`; it grows to the longest series seen.
// After `armod` with an order p >= 1, work[0..p-1] hold the back-cast values
// and work[p..p+n-1] the centred series.
struct ArWork {
  std::vector<float> work;
  std::vector<float> burg1, burg2, burgm;
};

// x holds the years first_year..last_year and is replaced by its residuals;
// the fitting window is max(first_year, window_first)..min(last_year,
// window_last). order_request <= 0 chooses the order by AICc, > 0 fixes it.
// Writes slots 0..K-1 (K the last Burg step) and slots 10-12 of
// `coefficients`. Returns the number of Burg steps allowed (10 in criterion
// mode, the fixed order plus one after capping).
int armod(std::span<float> x, int first_year, int window_first, int last_year, int window_last,
          int order_request, ar_coefficients& coefficients, ArWork& work);

struct MemcofResult {
  int order = 0;
  float explained = 0.0f;  // R squared of the chosen order
};

// Burg coefficients of y (centred during the call, restored on return) with
// at most max_steps steps (capped as above). d needs max_steps slots (at
// most ar_slots are used); burg1 and burg2 need y.size() values, burgm
// max_steps values.
MemcofResult memcof(std::span<float> y, int max_steps, std::span<float> d, int order_request,
                    std::span<float> burg1, std::span<float> burg2, std::span<float> burgm);

// Replaces x by its AR(phi.size()) residuals; work (x.size() + phi.size()
// values) receives the back-cast values followed by the centred series.
void albino(std::span<float> x, std::span<float> work, std::span<const float> phi);

// Shifts w[0..n-1] up by nb places and fills w[0..nb-1] with values of the AR
// model run backwards in time. w needs n + nb values; phi.size() <= n.
void bckcst(std::span<float> w, int n, std::span<const float> phi, int nb);

// Replaces x by the reddened series, started from phi.size() values in time
// order (start.back() is the value just before x[0]). work needs
// phi.size() + x.size() values.
void adred(std::span<float> x, std::span<float> work, std::span<const float> phi,
           std::span<const float> start);

}  // namespace quorvane
