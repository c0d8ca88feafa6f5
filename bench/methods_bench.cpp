// Timing of the series methods: the spline and the bootstrap replicate
// should cost the same per value at n = 200 and n = 2000; armod on the
// 500-value series of a long chronology. Each is set beside a plain
// reference: a tridiagonal solve of the same length (Thomas algorithm) for
// the spline, a std::sort of n values for the replicate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "methods/autoregressive.hpp"
#include "methods/bootstrap.hpp"
#include "methods/random.hpp"
#include "methods/spline.hpp"

namespace {

using namespace quorvane;

std::vector<float> series(int n) {
  RandomSeeds seeds;
  std::vector<float> x(n);
  float previous = 0.0f;
  for (float& v : x) {
    previous = 0.6f * previous + random(seeds) - 0.5f;
    v = previous + 10.0f;
  }
  return x;
}

void BM_spline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> y = series(n), s(n);
  SplineWork work;
  for (auto _ : state) {
    spline(y, s, 20, 2100, work);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_spline)->Arg(200)->Arg(2000);

void BM_thomas_reference(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> y = series(n);
  std::vector<double> c(n), d(n);
  for (auto _ : state) {
    c[0] = 0.25;
    d[0] = y[0] / 4.0;
    for (int i = 1; i < n; ++i) {
      const double m = 1.0 / (4.0 - c[i - 1]);
      c[i] = m;
      d[i] = (y[i] - d[i - 1]) * m;
    }
    for (int i = n - 2; i >= 0; --i) d[i] -= c[i] * d[i + 1];
    benchmark::DoNotOptimize(d.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_thomas_reference)->Arg(200)->Arg(2000);

void BM_vevozi(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> x = series(n), replicate(n);
  bootstrap_setup setup;
  BootstrapWork work;
  mesetup(x, 2101, setup, work);
  RandomSeeds seeds;
  for (auto _ : state) {
    vevozi(setup, 2101, seeds, replicate, work);
    benchmark::DoNotOptimize(replicate.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_vevozi)->Arg(200)->Arg(500)->Arg(2000);

void BM_sort_reference(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RandomSeeds seeds;
  std::vector<float> u(n);
  for (auto _ : state) {
    for (float& v : u) v = random(seeds);
    std::sort(u.begin(), u.end());
    benchmark::DoNotOptimize(u.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_sort_reference)->Arg(200)->Arg(500)->Arg(2000);

void BM_armod(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> x = series(n);
  std::vector<float> copy(n);
  ar_coefficients c{};
  ArWork work;
  for (auto _ : state) {
    std::copy(x.begin(), x.end(), copy.begin());
    armod(copy, 1, 1, n, n, 0, c, work);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_armod)->Arg(500);

}  // namespace
