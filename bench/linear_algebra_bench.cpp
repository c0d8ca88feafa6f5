// The eigen decomposition of correlation matrices of the orders a nest
// meets, side by side with LAPACK's ssyev (eigenvalues and vectors, single
// precision) on the same matrices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "numerics/linear_algebra.hpp"

// The Fortran routine takes every argument by pointer.
extern "C" void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda,
                       float* w, float* work, const int* lwork, int* info);

namespace {

// Correlation matrix of n series of 400 years sharing one common signal.
std::vector<float> correlation_matrix(int n) {
  const int years = 400;
  // The fixed seed makes every run build the same matrices; uniform scales the top 24 bits of the
  // state into [-0.5, 0.5).
  std::uint32_t state = 12345;
  auto uniform = [&state]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
  };
  std::vector<double> common(years), x(static_cast<std::size_t>(years) * n);
  for (double& c : common) c = uniform();
  for (int j = 0; j < n; ++j) {
    double mean = 0, ss = 0;
    for (int t = 0; t < years; ++t) {
      double v = common[static_cast<std::size_t>(t)] + uniform();
      x[static_cast<std::size_t>(j) * years + t] = v;
      mean += v;
    }
    // Each series is centred and then scaled to a unit sum of squares, so the dot product of two
    // series is their correlation.
    mean /= years;
    for (int t = 0; t < years; ++t) {
      double& v = x[static_cast<std::size_t>(j) * years + t];
      v -= mean;
      ss += v * v;
    }
    for (int t = 0; t < years; ++t) x[static_cast<std::size_t>(j) * years + t] /= std::sqrt(ss);
  }
  std::vector<float> r(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      for (int t = 0; t < years; ++t) {
        sum += x[static_cast<std::size_t>(i) * years + t] * x[static_cast<std::size_t>(j) * years + t];
      }
      // The matrix is stored column by column, as both routines read it.
      r[static_cast<std::size_t>(j) * n + i] = static_cast<float>(sum);
    }
  }
  return r;
}

void BM_htdql(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> r = correlation_matrix(n);
  std::vector<float> z(r.size()), d(static_cast<std::size_t>(n)), e(static_cast<std::size_t>(n));
  for (auto _ : state) {
    // Restoring z before each call gives every iteration the same input.
    z = r;
    benchmark::DoNotOptimize(quorvane::htdql(n, n, d, e, z));
    benchmark::ClobberMemory();
  }
}

void BM_ssyev(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> r = correlation_matrix(n);
  std::vector<float> z(r.size()), w(static_cast<std::size_t>(n));
  // With lwork = -1 the first call only returns the optimal workspace size in query, sized once
  // outside the timed loop.
  int lwork = -1, info = 0;
  float query = 0;
  ssyev_("V", "L", &n, z.data(), &n, w.data(), &query, &lwork, &info);
  lwork = static_cast<int>(query);
  std::vector<float> work(static_cast<std::size_t>(lwork));
  for (auto _ : state) {
    z = r;
    // "V" asks for eigenvectors as well and "L" reads the lower triangle.
    ssyev_("V", "L", &n, z.data(), &n, w.data(), work.data(), &lwork, &info);
    benchmark::DoNotOptimize(info);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_htdql)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_ssyev)->Arg(10)->Arg(50)->Arg(200);
