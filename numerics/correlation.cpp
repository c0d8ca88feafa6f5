#include "numerics/correlation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "format/format.hpp"
#include "numerics/distributions.hpp"
#include "numerics/sorting.hpp"

namespace quorvane {

namespace {

// Weights of the biweight location and scale, in units of the MAD.
constexpr float D6 = 6.0f;
constexpr float D9 = 9.0f;
constexpr int biweight_steps = 11;

// Below this MAD a series counts as constant for the biweight.
constexpr float least_mad = 0.0001f;

// t and p reported for a rank correlation of exactly +-1, whose t is
// infinite: the same cap that the variance test puts on its F.
constexpr float infinite_t = 999.0f;

constexpr float biwgt_missing = -999.0f;
constexpr float biwgt_tolerance = 0.001f;
// The Newton steps of the biweight mean normally settle in a handful of
// steps; the cap only keeps a pathological series from looping for ever.
constexpr int biwgt_max_iterations = 100;

constexpr const char* biwgt_no_values = "FATAL ERROR: N IS ZERO OR NEGATIVE";
constexpr const char* biwgt_one_value = "WARNING ERROR: N = 1, NO MEAN OR VARIANCE COMPUTED";
constexpr const char* biwgt_no_mad = "fatal error: mad .le. 0";

constexpr const char* crossr_heading = "(/T19,'ROBUST TREE-RING CORRELATION MATRIX')";
constexpr const char* crossr_columns = "(/4X,10I6)";
constexpr const char* crossr_row = "(2X,I3,10F6.2)";

void require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

float median_of_sorted(std::span<const float> a) {
  const std::size_t n = a.size();
  if (n == 0) return 0.0f;
  if (n % 2 == 1) return a[(n + 1) / 2 - 1];
  return (a[n / 2 - 1] + a[n / 2]) * 0.5f;
}

// Median of |x - centre| of an ascending series, without a work array: the
// deviations fall on each side of the centre in order, so the two middle
// ones are found by merging the two sides outward from the centre.
float sorted_mad(std::span<const float> x, float centre) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(x.size());
  if (n == 0) return 0.0f;
  std::ptrdiff_t hi = std::lower_bound(x.begin(), x.end(), centre) - x.begin();
  std::ptrdiff_t lo = hi - 1;
  auto next = [&]() {
    if (lo < 0) return std::fabs(x[static_cast<std::size_t>(hi++)] - centre);
    if (hi >= n) return std::fabs(x[static_cast<std::size_t>(lo--)] - centre);
    float below = std::fabs(x[static_cast<std::size_t>(lo)] - centre);
    float above = std::fabs(x[static_cast<std::size_t>(hi)] - centre);
    if (below <= above) {
      --lo;
      return below;
    }
    ++hi;
    return above;
  };
  // Positions (1-based) of the middle deviations: m for odd n, m and m+1 for even.
  const std::ptrdiff_t m = (n % 2 == 1) ? (n + 1) / 2 : n / 2;
  float d = 0.0f;
  for (std::ptrdiff_t k = 0; k < m; ++k) d = next();
  if (n % 2 == 1) return d;
  return (d + next()) * 0.5f;
}

// Up to this length every partial sum of squared rank differences is a
// multiple of 1/4 no greater than n (n - 1)^2 <= 2^22, which single precision
// holds exactly: the sum is then the same in whatever order it is taken.
constexpr std::size_t exact_rank_sum_length = 161;

// Ranks x from the largest down, each value followed by its position: w1
// ends as the ranks in that order, w2 as the positions (whole numbers, exact
// in single precision). The heapsort moves the keys as it would with any
// companion, so the ranks and the tie sum returned are those `rank_pairs`
// gives x.
float rank_with_positions(std::span<const float> x, std::span<float> w1, std::span<float> w2) {
  std::copy(x.begin(), x.end(), w1.begin());
  for (std::size_t j = 0; j < x.size(); ++j) w2[j] = static_cast<float>(j);
  sort2(w1, w2);
  return crank(w1);
}

// rs, t and p from the sum of squared rank differences d and the tie sums.
Spearman spearman_of(std::size_t n, float d, float sf, float sg) {
  const float en = static_cast<float>(n);
  const float en3n = en * en * en - en;
  const float fac = (1.0f - sf / en3n) * (1.0f - sg / en3n);

  Spearman out;
  // All values of one series tied: the ranks carry no order, so the
  // correlation counts as zero.
  float rs = 0.0f;
  if (fac > 0.0f) rs = (1.0f - (6.0f / en3n) * (d + (sf + sg) / 12.0f)) / std::sqrt(fac);
  if (std::fabs(rs) < 0.001f) rs = rs >= 0.0f ? 0.001f : -0.001f;

  float spread = (1.0f - rs) * (1.0f + rs);
  if (!(spread > 0.0f)) {
    // A perfect rank order: t is infinite and no chance could produce it.
    // Rounding may carry rs a hair past 1, which is brought back.
    out.rs = rs > 0.0f ? 1.0f : -1.0f;
    out.t = rs > 0.0f ? infinite_t : -infinite_t;
    out.p = 0.0f;
    return out;
  }
  out.rs = rs;
  out.t = rs * std::sqrt((en - 2.0f) / spread);
  out.p = prob(2, out.t, static_cast<int>(n) - 2, 0);
  return out;
}

// Ranks x and y from the largest down, each pair kept together: work1 and
// work2 end as the ranks of x and y, and sf, sg are their tie sums.
void rank_pairs(std::span<const float> x, std::span<const float> y, std::span<float> work1,
                std::span<float> work2, float& sf, float& sg) {
  std::copy(x.begin(), x.end(), work1.begin());
  std::copy(y.begin(), y.end(), work2.begin());
  sort2(work1, work2);
  sf = crank(work1);
  sort2(work2, work1);
  sg = crank(work2);
}

}  // namespace

Pearson pearsn(std::span<const float> x, std::span<const float> y) {
  require(y.size() == x.size(), "pearsn: series of different lengths");
  Pearson out;
  const std::size_t n = x.size();
  if (n == 0) return out;
  const float en = static_cast<float>(n);
  float ax = 0, ay = 0;
  for (std::size_t j = 0; j < n; ++j) {
    ax += x[j];
    ay += y[j];
  }
  ax /= en;
  ay /= en;
  float sxx = 0, syy = 0, sxy = 0;
  for (std::size_t j = 0; j < n; ++j) {
    float xt = x[j] - ax;
    float yt = y[j] - ay;
    sxx += xt * xt;
    syy += yt * yt;
    sxy += xt * yt;
  }
  float denominator = std::sqrt(sxx * syy);
  if (denominator == 0.0f) {
    // A series without spread has no linear relation to measure: report none,
    // and the flat line through the mean of y.
    out.r = 0.0f;
    out.slope = 0.0f;
    out.intercept = ay;
    return out;
  }
  out.r = sxy / denominator;
  out.slope = out.r * std::sqrt(syy / (en - 1.0f)) / std::sqrt(sxx / (en - 1.0f));
  out.intercept = ay - out.slope * ax;
  return out;
}

float crank(std::span<float> w) {
  const int n = static_cast<int>(w.size());
  auto at = [&w](int k) -> float& { return w[static_cast<std::size_t>(k - 1)]; };
  float s = 0.0f;
  int j = 1;
  while (j < n) {
    if (at(j + 1) != at(j)) {
      at(j) = static_cast<float>(j);
      ++j;
    } else {
      int jt = j + 1;
      while (jt <= n && at(jt) == at(j)) ++jt;
      float rank = 0.5f * static_cast<float>(j + jt - 1);
      for (int ji = j; ji <= jt - 1; ++ji) at(ji) = rank;
      float t = static_cast<float>(jt - j);
      s += t * t * t - t;
      j = jt;
    }
  }
  if (j == n) at(n) = static_cast<float>(n);
  return s;
}

Spearman spear(std::span<const float> x, std::span<const float> y, std::span<float> work1,
               std::span<float> work2) {
  const std::size_t n = x.size();
  require(y.size() == n, "spear: series of different lengths");
  require(work1.size() >= n && work2.size() >= n, "spear: work arrays too short");
  std::span<float> w1 = work1.first(n);
  std::span<float> w2 = work2.first(n);
  float sf = 0, sg = 0;
  rank_pairs(x, y, w1, w2, sf, sg);

  float d = 0.0f;
  for (std::size_t j = 0; j < n; ++j) {
    float diff = w1[j] - w2[j];
    d += diff * diff;
  }
  return spearman_of(n, d, sf, sg);
}

void rank_target(std::span<const float> y, SpearmanRanks& out, std::span<float> work1,
                 std::span<float> work2) {
  const std::size_t n = y.size();
  require(work1.size() >= n && work2.size() >= n, "rank_target: work arrays too short");
  std::span<float> w1 = work1.first(n);
  std::span<float> w2 = work2.first(n);
  out.ties = rank_with_positions(y, w1, w2);
  out.ranks.resize(n);
  for (std::size_t k = 0; k < n; ++k) out.ranks[static_cast<std::size_t>(w2[k])] = w1[k];
  // Every ordering of y is the same descending run of values, so its ranks
  // and tie sum do not depend on the companion it was sorted with; a NaN
  // would land wherever the heapsort's steps put it.
  const bool ordered = std::none_of(y.begin(), y.end(), [](float v) { return std::isnan(v); });
  out.exact = ordered && n <= exact_rank_sum_length;
}

Spearman spear(std::span<const float> x, std::span<const float> y, const SpearmanRanks& y_ranks,
               std::span<float> work1, std::span<float> work2) {
  const std::size_t n = x.size();
  require(y.size() == n && y_ranks.ranks.size() == n, "spear: series of different lengths");
  require(work1.size() >= n && work2.size() >= n, "spear: work arrays too short");
  if (!y_ranks.exact) return spear(x, y, work1, work2);
  std::span<float> w1 = work1.first(n);
  std::span<float> w2 = work2.first(n);
  const float sf = rank_with_positions(x, w1, w2);
  float d = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    float diff = w1[k] - y_ranks.ranks[static_cast<std::size_t>(w2[k])];
    d += diff * diff;
  }
  return spearman_of(n, d, sf, y_ranks.ties);
}

float mdian1(std::span<float> x) {
  sort(x);
  return median_of_sorted(x);
}

float xmad(std::span<const float> x, float centre, std::span<float> work) {
  const std::size_t n = x.size();
  require(work.size() >= n, "xmad: work array too short");
  std::span<float> deviations = work.first(n);
  for (std::size_t j = 0; j < n; ++j) deviations[j] = std::fabs(x[j] - centre);
  sort(deviations);
  return median_of_sorted(deviations);
}

Biweight xbiwt(std::span<float> x) {
  Biweight out;
  const std::size_t n = x.size();
  if (n == 0) return out;
  const float median = mdian1(x);
  const float mad = sorted_mad(x, median);
  if (mad <= least_mad) {
    out.location = out.first_location = median;
    out.scale = out.first_scale = mad;
    return out;
  }
  const float en = static_cast<float>(n);
  const float factor = en / std::sqrt(en - 1.0f);
  const float location_unit = D6 * mad;
  const float scale_unit = D9 * mad;
  float centre = median;
  for (int step = 1; step <= biweight_steps; ++step) {
    float numerator = 0, denominator = 0, weights = 0, weighted = 0;
    for (float value : x) {
      float d = value - centre;
      float u = d / location_unit;
      float v = d / scale_unit;
      if (std::fabs(v) < 1.0f) {
        float v2 = v * v;
        float one = 1.0f - v2;
        float one2 = one * one;
        numerator += d * d * one2 * one2;
        denominator += one * (1.0f - 5.0f * v2);
      }
      if (std::fabs(u) < 1.0f) {
        float one = 1.0f - u * u;
        float w = one * one;
        weights += w;
        weighted += w * d;
      }
    }
    float location = weighted / weights + centre;
    float scale = factor * std::sqrt(numerator) / std::fabs(denominator);
    if (step == 1) {
      out.first_location = location;
      out.first_scale = scale;
    }
    out.location = location;
    out.scale = scale;
    centre = location;
  }
  return out;
}

Robust robcor1(std::span<const float> x, std::span<const float> y, std::span<float> work1,
               std::span<float> work2) {
  const std::size_t n = x.size();
  require(y.size() == n, "robcor1: series of different lengths");
  require(work1.size() >= n && work2.size() >= n, "robcor1: work arrays too short");
  std::span<float> w2 = work2.first(n);
  std::copy(y.begin(), y.end(), w2.begin());
  return robcor1(x, y, xbiwt(w2), work1, work2);
}

Robust robcor1(std::span<const float> x, std::span<const float> y, const Biweight& by,
               std::span<float> work1, std::span<float> work2) {
  Robust out;
  const std::size_t n = x.size();
  require(y.size() == n, "robcor1: series of different lengths");
  require(work1.size() >= n && work2.size() >= n, "robcor1: work arrays too short");
  std::span<float> w1 = work1.first(n);
  std::span<float> w2 = work2.first(n);
  std::copy(x.begin(), x.end(), w1.begin());
  Biweight bx = xbiwt(w1);
  if (bx.scale == 0.0f || by.scale == 0.0f) return out;

  for (std::size_t j = 0; j < n; ++j) {
    float xs = x[j] / bx.scale;
    float ys = y[j] / by.scale;
    w1[j] = xs + ys;
    w2[j] = xs - ys;
  }
  float sum_scale = xbiwt(w1).scale;
  float difference_scale = xbiwt(w2).scale;
  float plus = sum_scale * sum_scale;
  float minus = difference_scale * difference_scale;
  // Both combinations without spread leave no correlation to speak of.
  if (plus + minus == 0.0f) return out;

  out.r = (plus - minus) / (plus + minus);
  out.slope = out.r * by.scale / bx.scale;
  out.intercept = by.location - out.slope * bx.location;
  float ss = 0.0f;
  for (std::size_t j = 0; j < n; ++j) {
    float e = y[j] - (out.slope * x[j] + out.intercept);
    ss += e * e;
  }
  out.standard_error = std::sqrt(ss / (static_cast<float>(n) - 2.0f));
  return out;
}

std::string crossr(std::span<const float> data, int ld, int n, int m, int print_flag,
                   std::span<float> corr, std::span<float> location, std::span<float> scale) {
  require(n >= 0 && m >= 0 && ld >= n, "crossr: bad matrix shape");
  const std::size_t rows = static_cast<std::size_t>(n);
  const std::size_t cols = static_cast<std::size_t>(m);
  const std::size_t lead = static_cast<std::size_t>(ld);
  require(cols == 0 || data.size() >= lead * (cols - 1) + rows, "crossr: data too short");
  require(corr.size() >= cols * cols && location.size() >= cols && scale.size() >= cols,
          "crossr: outputs too short");
  std::vector<float> work1(rows), work2(rows);
  auto column = [&](std::size_t j) { return data.subspan(j * lead, rows); };

  for (std::size_t i = 0; i < cols; ++i) {
    for (std::size_t j = i; j < cols; ++j) {
      float r = robcor1(column(i), column(j), work1, work2).r;
      corr[i + j * cols] = r;
      corr[j + i * cols] = r;
    }
  }

  std::string listing;
  if (print_flag > 0) {
    const Format heading(crossr_heading);
    const Format numbers(crossr_columns);
    const Format row(crossr_row);
    heading.write_to(listing, {});
    std::vector<int> labels;
    for (std::size_t first = 0; first < cols; first += 10) {
      const std::size_t count = std::min<std::size_t>(10, cols - first);
      labels.clear();
      for (std::size_t j = 0; j < count; ++j) labels.push_back(static_cast<int>(first + j + 1));
      const Arg label_args[] = {Arg(std::span<const int>(labels))};
      numbers.write_to(listing, label_args);
      for (std::size_t i = 0; i < cols; ++i) {
        // The matrix is symmetric, so row i of the block is read down column i.
        std::span<const float> values(corr.data() + i * cols + first, count);
        const Arg row_args[] = {Arg(static_cast<int>(i + 1)), Arg(values)};
        row.write_to(listing, row_args);
      }
    }
  }

  for (std::size_t j = 0; j < cols; ++j) {
    std::span<const float> c = column(j);
    std::copy(c.begin(), c.end(), work1.begin());
    Biweight b = xbiwt(work1);
    location[j] = b.location;
    scale[j] = b.scale;
  }
  return listing;
}

Pearson spear1(std::span<const float> x, std::span<const float> y) {
  require(y.size() == x.size(), "spear1: series of different lengths");
  std::vector<float> rx(x.size()), ry(y.size());
  float sf = 0, sg = 0;
  rank_pairs(x, y, rx, ry, sf, sg);
  return pearsn(rx, ry);
}

BiweightMean biwgt(std::span<float> x, float tuning) {
  BiweightMean out;
  const std::size_t n = x.size();
  if (n == 0) {
    out.location = biwgt_missing;
    out.message = biwgt_no_values;
    return out;
  }
  if (n == 1) {
    out.scale = biwgt_missing;
    out.variance_ratio = biwgt_missing;
    out.message = biwgt_one_value;
    return out;
  }
  const float en = static_cast<float>(n);
  const float median = mdian1(x);
  float mean = 0;
  for (float v : x) mean += v;
  mean /= en;
  float variance = 0;
  for (float v : x) variance += (v - mean) * (v - mean);
  variance /= en - 1.0f;
  const float mad = sorted_mad(x, median);
  if (mad <= 0.0f) {
    out.location = median;
    out.message = biwgt_no_mad;
    return out;
  }
  float centre = median;
  float scale = 0;
  if (n < 6) {
    scale = 1.5f * mad;
  } else {
    const float unit = tuning * mad;
    for (;;) {
      float numerator = 0, denominator = 0;
      for (float v : x) {
        float u = (v - centre) / unit;
        if (std::fabs(u) < 1.0f) {
          float u2 = u * u;
          float one = 1.0f - u2;
          numerator += u * one * one;
          denominator += one * (1.0f - 5.0f * u2);
        }
      }
      if (denominator == 0.0f) break;
      float change = unit * numerator / denominator;
      centre += change;
      ++out.iterations;
      if (std::fabs(change) <= biwgt_tolerance || out.iterations >= biwgt_max_iterations) break;
    }
    const float midvariance_unit = D9 * mad;
    float sum1 = 0, sum2 = 0;
    for (float v : x) {
      float d = v - centre;
      float u = d / midvariance_unit;
      if (std::fabs(u) < 1.0f) {
        float u2 = u * u;
        float one = 1.0f - u2;
        float one2 = one * one;
        sum1 += d * d * one2 * one2;
        sum2 += one * (1.0f - 5.0f * u2);
      }
    }
    scale = std::sqrt(en * sum1 / (sum2 * (sum2 - 1.0f)));
  }
  out.location = centre;
  out.scale = scale;
  out.variance_ratio = variance / (scale * scale);
  out.standard_error = scale / std::sqrt(en);
  return out;
}

}  // namespace quorvane
