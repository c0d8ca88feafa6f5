#include "methods/bootstrap.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "format/format.hpp"
#include "platform/stop.hpp"

namespace quorvane {

namespace {

template <typename T>
void ensure(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

[[noreturn]] void stop_with(const char* format_text, std::initializer_list<Arg> values) {
  throw Stop::numerical(Format(format_text).write(values), std::nullopt);
}

void check_grid(int points, int dimension) {
  if (points < 2 || points > dimension) stop_with("(/1x,'in xintrp nx = ',i10)", {points});
}

// Linear interpolation on a checked grid. For p below 1 the product p d
// rounds to less than d (d a whole number), so k stays inside the grid.
float interpolate(const float* g, int points, float p) {
  if (p <= 0.0f) return g[0];
  if (p >= 1.0f) return g[points - 1];
  const float d = static_cast<float>(points - 1);
  const float pd = p * d;
  const int k = static_cast<int>(pd);
  return g[k] + (pd - static_cast<float>(k)) * (g[k + 1] - g[k]);
}

}  // namespace

float xintrp(std::span<const float> grid, int dimension, float p) {
  const int points = static_cast<int>(grid.size());
  check_grid(points, dimension);
  return interpolate(grid.data(), points, p);
}

TrimmedResult trimmed(std::span<const float> sorted, int bound, float lo, float hi) {
  const int n = static_cast<int>(sorted.size());
  if (n < 1 || n > bound) stop_with("(/1x,'in trimmed nx = ',i14)", {n});
  if (lo < 0.0f || lo > 1.0f) stop_with("(/1x,'in trimmed clo = ',e14.7)", {lo});
  if (hi < 0.0f || hi > 1.0f) stop_with("(/1x,'in trimmed chi = ',e14.7)", {hi});
  if (lo > hi) stop_with("(/1x,'in trimmed clo > chi. see? ',2e14.7)", {lo, hi});

  TrimmedResult result;
  const float np1 = static_cast<float>(n + 1);
  const float first_fraction = 1.0f / np1;
  const float last_fraction = static_cast<float>(n) / np1;
  if (first_fraction > hi || last_fraction < lo) return result;
  const int first = first_fraction >= lo ? 1 : static_cast<int>(np1 * lo) + 1;
  const int last = hi >= last_fraction ? n : static_cast<int>(np1 * hi);
  // Close fractions can fall between two positions and leave none.
  if (last < first) return result;
  float sum = 0.0f;
  for (int i = first; i <= last; ++i) sum += sorted[i - 1];
  result.first = first;
  result.last = last;
  result.mean = sum / static_cast<float>(last - first + 1);
  return result;
}

void sortrx(std::span<const float> data, std::span<int> index) {
  const int n = static_cast<int>(data.size());
  // 1-based views, as the partition steps are written.
  int* ix = index.data() - 1;
  const float* x = data.data() - 1;
  for (int i = 1; i <= n; ++i) ix[i] = i - 1;
  auto value = [&](int position) { return x[ix[position] + 1]; };

  constexpr int small = 9;
  if (n > small) {
    // Each split puts at most half of the part on the stack: 64 levels
    // cover any length an int can hold.
    int left_stack[64], right_stack[64];
    int top = 0;
    int l = 1, r = n;
    while (true) {
      if (r - l + 1 > small) {
        int i = l, j = r;
        const int p = (l + r) / 2;
        int indexp = ix[p];
        float dp = x[indexp + 1];
        if (value(l) > dp) {
          ix[p] = ix[l];
          ix[l] = indexp;
          indexp = ix[p];
          dp = x[indexp + 1];
        }
        if (dp > value(r)) {
          if (value(l) > value(r)) {
            ix[p] = ix[l];
            ix[l] = ix[r];
          } else {
            ix[p] = ix[r];
          }
          ix[r] = indexp;
          indexp = ix[p];
          dp = x[indexp + 1];
        }
        while (true) {
          do ++i; while (value(i) < dp);
          do --j; while (value(j) > dp);
          if (i < j) {
            std::swap(ix[i], ix[j]);
          } else {
            break;
          }
        }
        // The smaller part first, the larger on the stack.
        if (r - j >= i - l) {
          left_stack[top] = j + 1;
          right_stack[top] = r;
          r = i - 1;
        } else {
          left_stack[top] = l;
          right_stack[top] = i - 1;
          l = j + 1;
        }
        ++top;
        continue;
      }
      if (top == 0) break;
      --top;
      l = left_stack[top];
      r = right_stack[top];
    }
  }

  for (int i = 2; i <= n; ++i) {
    const int indexp = ix[i];
    const float dp = x[indexp + 1];
    int p = i - 1;
    while (p > 0 && value(p) > dp) {
      ix[p + 1] = ix[p];
      --p;
    }
    ix[p + 1] = indexp;
  }
}

void mesetup(std::span<const float> x, int dimension, bootstrap_setup& setup,
             BootstrapWork& work) {
  const std::size_t n = x.size();
  setup.order.resize(n);
  ensure(work.quantiles, n);
  ensure(work.uniforms, n);
  ensure(work.grid, n + 1);
  ensure(work.index, n);

  sortrx(x, setup.order);
  float* xs = work.quantiles.data();
  for (std::size_t i = 0; i < n; ++i) xs[i] = x[static_cast<std::size_t>(setup.order[i])];

  // Tails reach beyond the extremes by the trimmed mean of the absolute
  // successive differences in time order.
  const std::size_t nd = n == 0 ? 0 : n - 1;
  float* differences = work.uniforms.data();
  for (std::size_t i = 0; i < nd; ++i) differences[i] = std::fabs(x[i + 1] - x[i]);
  std::span<const float> diff_span(differences, nd);
  std::span<int> diff_order(work.index.data(), nd);
  sortrx(diff_span, diff_order);
  float* sorted_differences = work.grid.data();
  for (std::size_t i = 0; i < nd; ++i) {
    sorted_differences[i] = differences[static_cast<std::size_t>(diff_order[i])];
  }
  const float tm =
      trimmed(std::span<const float>(sorted_differences, nd), dimension, 0.1f, 0.9f).mean;

  setup.lower_limit = xs[0] - tm;
  setup.upper_limit = xs[n - 1] + tm;
  setup.intermediate_points.resize(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    setup.intermediate_points[i] = (xs[i] + xs[i + 1]) * 0.5f;
  }
  setup.desired_means.resize(n);
  float* m = setup.desired_means.data();
  m[0] = 0.75f * xs[0] + 0.25f * xs[1];
  for (std::size_t k = 1; k + 1 < n; ++k) m[k] = 0.25f * xs[k - 1] + 0.5f * xs[k] + 0.25f * xs[k + 1];
  m[n - 1] = 0.25f * xs[n - 2] + 0.75f * xs[n - 1];
}

void replicate_from_uniforms(const bootstrap_setup& setup, int dimension,
                             std::span<const float> uniforms, std::span<float> replicate,
                             BootstrapWork& work) {
  const std::size_t n = setup.order.size();
  // The grid holds one point more than the series: the two limits around
  // the n - 1 intermediate points.
  const int points = static_cast<int>(n) + 1;
  check_grid(points, dimension + 1);
  ensure(work.grid, n + 1);
  ensure(work.quantiles, n);
  ensure(work.index, n);

  float* g = work.grid.data();
  g[0] = setup.lower_limit;
  for (std::size_t i = 0; i + 1 < n; ++i) g[i + 1] = setup.intermediate_points[i];
  g[n] = setup.upper_limit;

  // The inner intervals already have their desired means (the midpoint of
  // two neighbouring intermediate points); the two tails are shifted to
  // theirs.
  const float nf = static_cast<float>(n);
  const float lowest = 1.0f / nf;
  const float highest = (nf - 1.0f) / nf;
  const float z1 = n > 1 ? setup.intermediate_points[0] : setup.lower_limit;
  const float zn = n > 1 ? setup.intermediate_points[n - 2] : setup.upper_limit;
  const float d1 = setup.desired_means[0] - (z1 + setup.lower_limit) * 0.5f;
  const float dn = setup.desired_means[n - 1] - (zn + setup.upper_limit) * 0.5f;

  // The replicate is the quantiles in ascending order, put at the time
  // positions of the series' own ascending order. Quantiles of one grid
  // interval all lie between its two points, so grouping them by interval
  // (a counting pass) leaves them nearly in order; a straight insertion pass
  // then finishes the order in time linear in n, moving only the few
  // tail-shifted values far. Equal quantiles are the same value, so which of
  // them goes first does not show in the replicate.
  ensure(work.sorted, n);
  ensure(work.counts, n + 1);
  float* q = work.quantiles.data();
  int* interval = work.index.data();
  int* start = work.counts.data();
  std::fill(start, start + n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const float u = uniforms[i];
    q[i] = interpolate(g, points, u);
    if (u <= lowest) q[i] += d1;
    if (u > highest) q[i] += dn;
    int k = u <= 0.0f ? 0 : static_cast<int>(u * nf);
    if (k > static_cast<int>(n) - 1) k = static_cast<int>(n) - 1;
    interval[i] = k;
    ++start[k + 1];
  }
  for (std::size_t k = 1; k <= n; ++k) start[k] += start[k - 1];
  float* sorted = work.sorted.data();
  for (std::size_t i = 0; i < n; ++i) sorted[start[interval[i]]++] = q[i];
  for (std::size_t i = 1; i < n; ++i) {
    const float v = sorted[i];
    std::size_t p = i;
    while (p > 0 && sorted[p - 1] > v) {
      sorted[p] = sorted[p - 1];
      --p;
    }
    sorted[p] = v;
  }
  for (std::size_t i = 0; i < n; ++i) {
    replicate[static_cast<std::size_t>(setup.order[i])] = sorted[i];
  }
}

void vevozi(const bootstrap_setup& setup, int dimension, RandomSeeds& rand,
            std::span<float> replicate, BootstrapWork& work) {
  const std::size_t n = setup.order.size();
  ensure(work.uniforms, n);
  float* u = work.uniforms.data();
  for (std::size_t i = 0; i < n; ++i) u[i] = random(rand);
  replicate_from_uniforms(setup, dimension, std::span<const float>(u, n), replicate, work);
}

}  // namespace quorvane
