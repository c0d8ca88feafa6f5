// A small screened pool for the nest stage tests: columns of values and
// sample depths from a common first year, with their spans and screening
// correlations.
#pragma once

#include <cmath>
#include <vector>

#include "methods/screening.hpp"
#include "run/nest_components.hpp"

namespace quorvane::testing_nests {

struct PoolFixture {
  int first_year = 0;
  int rows = 0;
  std::vector<float> values;
  std::vector<int> depth;
  std::vector<YearSpan> span;
  std::vector<float> corr;
  int n_found = 0;

  PoolFixture(int first, int last) : first_year(first), rows(last - first + 1) {}

  // A column over [from, to]; `f` gives the value of each year.
  template <class F>
  void add(int from, int to, float screen_corr, F f, int cores = 5) {
    values.resize(values.size() + static_cast<std::size_t>(rows), pool_missing);
    depth.resize(depth.size() + static_cast<std::size_t>(rows), pool_depth_missing);
    const std::size_t base = values.size() - static_cast<std::size_t>(rows);
    for (int year = from; year <= to; ++year) {
      values[base + static_cast<std::size_t>(year - first_year)] = f(year);
      depth[base + static_cast<std::size_t>(year - first_year)] = cores;
    }
    span.push_back({from, to});
    corr.push_back(screen_corr);
    ++n_found;
  }

  ScreenedPool view() const {
    const int cols = static_cast<int>(span.size());
    ScreenedPool pool;
    pool.values = MatrixView<const float>(values.data(), rows, cols, rows);
    pool.depth = MatrixView<const int>(depth.data(), rows, cols, rows);
    pool.span = span;
    pool.screen_corr = corr;
    pool.first_year = first_year;
    pool.n_found = n_found;
    return pool;
  }
};

// Deterministic wiggles that are far from collinear with each other.
inline float wiggle(int year, float phase) {
  return std::sin(0.9f * static_cast<float>(year) + phase) +
         0.3f * std::cos(2.3f * static_cast<float>(year) * (1.0f + phase));
}

}  // namespace quorvane::testing_nests
