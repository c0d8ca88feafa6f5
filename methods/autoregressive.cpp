/*
 * Fits autoregressive models by the Burg method and applies them to series. `armod` copies the
 * fitting window into caller-owned work storage and has `memcof` run the Burg steps, choosing the
 * order by AICc or taking a fixed one. `albino` then turns the whole series into residuals, using
 * start values back-cast by `bckcst`. `adred` runs the recursion forward from given start values.
 * `memcof` uses burg1 and burg2 as forward and backward prediction errors, and burgm as the
 * previous step's coefficients.
 */
#include "methods/autoregressive.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "numerics/moments.hpp"

namespace quorvane {

namespace {

// Only grows, so storage sized for the longest series seen is kept across calls.
void ensure(std::vector<float>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

// The Burg steps a request allows on a window of n values: ten for the
// criterion, else the order plus one, with the order kept inside the ten
// slots and short enough that every step has at least one forward-backward
// pair to sum.
int allowed_steps(int order_request, int n) {
  if (order_request <= 0) return ar_slots;
  // Example: a request of 12 on a window of 8 gives min(12, 9, 6) = 6, so 7 steps. A window of 2
  // gives order 0 and 0 steps.
  const int order = std::min({order_request, ar_max_order, n - 2});
  return order <= 0 ? 0 : order + 1;
}

}  // namespace

MemcofResult memcof(std::span<float> y, int max_steps, std::span<float> d, int order_request,
                    std::span<float> burg1, std::span<float> burg2, std::span<float> burgm) {
  const int n = static_cast<int>(y.size());
  const bool criterion = order_request <= 0;
  int steps = std::min({max_steps, ar_slots, static_cast<int>(d.size())});
  // In fixed mode step k sums n - k pairs, so capping at n - 1 leaves each step at least one pair.
  if (!criterion) steps = std::min(steps, n - 1);
  MemcofResult result;
  if (n == 0) return result;

  const float nf = static_cast<float>(n);
  float sum = 0.0f;
  for (float v : y) sum += v;
  const float mean = sum / nf;
  for (float& v : y) v -= mean;
  // Called on every return path, so the caller's y comes back uncentred, up to float rounding.
  auto restore = [&] {
    for (float& v : y) v += mean;
  };

  // A window of 3 values or fewer leaves no divisor for the small-sample term
  // even at order 1: order 0.
  if (steps <= 0 || (criterion && n - 3 <= 0)) {
    restore();
    return result;
  }

  float squares = 0.0f;
  for (float v : y) squares += v * v;
  const float p0 = squares / nf;
  // Order-0 criterion: the only parameter is the variance.
  const float aic0 = nf * std::log(p0) + 2.0f;
  float pm = p0;
  float previous = aic0;

  float* f = burg1.data();
  float* b = burg2.data();
  float* a = burgm.data();
  // Step 1 pairs neighbours: f holds y[0..n-2] and b holds y[1..n-1].
  for (int j = 0; j < n - 1; ++j) {
    f[j] = y[j];
    b[j] = y[j + 1];
  }

  for (int k = 1; k <= steps; ++k) {
    float num = 0.0f, den = 0.0f;
    for (int j = 0; j < n - k; ++j) {
      num += f[j] * b[j];
      den += f[j] * f[j] + b[j] * b[j];
    }
    // Reflection coefficient of step k. The prediction error variance pm then shrinks by the
    // factor 1 - d squared.
    d[k - 1] = 2.0f * num / den;
    pm = pm * (1.0f - d[k - 1] * d[k - 1]);
    float aicc = 0.0f;
    if (criterion) {
      // Example: n = 10 and k = 8 give divisor 0, so the criterion is infinite and the step is
      // treated as a rise.
      const int divisor = n - k - 2;
      aicc = divisor > 0 ? nf * std::log(pm) + 2.0f * static_cast<float>(k + 1) +
                               static_cast<float>(2 * (k + 1) * (k + 2)) /
                                   static_cast<float>(divisor)
                         : std::numeric_limits<float>::infinity();
    }
    // Levinson update of the lower coefficients from a, the previous step's set.
    for (int i = 1; i <= k - 1; ++i) d[i - 1] = a[i - 1] - d[k - 1] * a[k - i - 1];

    // At the first rise the previous step is kept. If that step was already worse than order 0,
    // order 0 and explained 0 are reported, but d still holds the restored coefficients.
    if (criterion && k >= 2 && aicc > previous) {
      result.order = k - 1;
      result.explained = 1.0f - pm / p0;
      for (int i = 0; i < k - 1; ++i) d[i] = a[i];
      if (previous > aic0) result = MemcofResult{};
      restore();
      return result;
    }
    // Only when another step follows: a keeps this step's coefficients, and f and b become the
    // next step's errors, one pair shorter.
    if (k < steps) {
      for (int i = 0; i < k; ++i) a[i] = d[i];
      const float ak = a[k - 1];
      for (int j = 0; j < n - k - 1; ++j) {
        f[j] = f[j] - ak * b[j];
        b[j] = b[j + 1] - ak * f[j + 1];
      }
      previous = aicc;
    }
  }

  // The last step is only computed, never kept. Example: a fixed order of 3 runs 4 steps and
  // reports order 3.
  result.order = steps - 1;
  result.explained = 1.0f - pm / p0;
  for (int i = 0; i < steps - 1; ++i) d[i] = a[i];
  restore();
  return result;
}

void bckcst(std::span<float> w, int n, std::span<const float> phi, int nb) {
  const int p = static_cast<int>(phi.size());
  if (p == 0) return;
  // Shifts first, so the backward recursion reads w[i+1..i+p] in place. Filling from nb-1 down
  // lets each value use the ones just made.
  for (int i = n - 1; i >= 0; --i) w[i + nb] = w[i];
  for (int i = nb - 1; i >= 0; --i) {
    float s = 0.0f;
    for (int j = 1; j <= p; ++j) s += phi[j - 1] * w[i + j];
    w[i] = s;
  }
}

void albino(std::span<float> x, std::span<float> work, std::span<const float> phi) {
  const int n = static_cast<int>(x.size());
  const int p = static_cast<int>(phi.size());
  if (n == 0) return;
  float sum = 0.0f;
  for (float v : x) sum += v;
  const float mean = sum / static_cast<float>(n);
  // In `armod`, x is already centred on the window mean; this removes what remains of the
  // whole-series mean.
  for (int t = 0; t < n; ++t) {
    x[t] -= mean;
    work[t] = x[t];
  }
  bckcst(work, n, phi, p);
  for (int t = 0; t < n; ++t) {
    float s = 0.0f;
    // e(t) = x(t) minus the sum of phi_j x(t-j). Back-cast values stand in for the years before
    // x[0].
    for (int j = 1; j <= p; ++j) s += phi[j - 1] * work[t + p - j];
    x[t] = work[t + p] - s;
  }
}

void adred(std::span<float> x, std::span<float> work, std::span<const float> phi,
           std::span<const float> start) {
  const int n = static_cast<int>(x.size());
  const int p = static_cast<int>(phi.size());
  for (int j = 0; j < p; ++j) work[j] = start[j];
  for (int t = 0; t < n; ++t) work[p + t] = x[t];
  for (int t = 0; t < n; ++t) {
    float s = 0.0f;
    for (int j = 1; j <= p; ++j) s += phi[j - 1] * work[p + t - j];
    const float y = work[p + t] + s;
    // Written back, so later steps build on reddened values rather than white ones.
    work[p + t] = y;
    x[t] = y;
  }
}

int armod(std::span<float> x, int first_year, int window_first, int last_year, int window_last,
          int order_request, ar_coefficients& coefficients, ArWork& work) {
  const int n = static_cast<int>(x.size());
  const int ws = std::max(first_year, window_first);
  const int we = std::min({last_year, first_year + n - 1, window_last});
  // Years without overlap give an empty window; then steps is 0 and `memcof` returns order 0 at
  // once.
  const int nw = std::max(0, we - ws + 1);
  const int offset = ws - first_year;
  const int steps = allowed_steps(order_request, nw);

  ensure(work.work, static_cast<std::size_t>(n + ar_slots));
  ensure(work.burg1, static_cast<std::size_t>(nw));
  ensure(work.burg2, static_cast<std::size_t>(nw));
  ensure(work.burgm, static_cast<std::size_t>(ar_slots));
  std::span<float> window(work.work.data(), static_cast<std::size_t>(nw));
  for (int i = 0; i < nw; ++i) window[i] = x[offset + i];

  const Moments m = moment(window);
  const float window_mean = m.mean;
  const float window_variance = m.variance;

  const MemcofResult fit =
      memcof(window, steps, std::span<float>(coefficients.data(), ar_slots), order_request,
             std::span<float>(work.burg1.data(), static_cast<std::size_t>(nw)),
             std::span<float>(work.burg2.data(), static_cast<std::size_t>(nw)),
             std::span<float>(work.burgm.data(), ar_slots));
  const int p = fit.order;

  float variance = window_variance;
  if (p >= 1) {
    for (float& v : x) v -= window_mean;
    // The window copy in work.work is no longer needed and is overwritten by the back-cast and
    // centred series.
    albino(x, std::span<float>(work.work.data(), static_cast<std::size_t>(n + p)),
           std::span<const float>(coefficients.data(), static_cast<std::size_t>(p)));
    variance = fit.explained * window_variance;
  }

  // The residuals are centred on the fitting window, not on the whole series.
  if (nw > 0) {
    float sum = 0.0f;
    for (int i = 0; i < nw; ++i) sum += x[offset + i];
    const float residual_mean = sum / static_cast<float>(nw);
    for (float& v : x) v -= residual_mean;
  }

  coefficients[ar_order_slot] = static_cast<float>(p);
  coefficients[ar_mean_slot] = window_mean;
  coefficients[ar_variance_slot] = variance;
  // The allowed step count, not the chosen order, which is stored in slot 10.
  return steps;
}

}  // namespace quorvane
