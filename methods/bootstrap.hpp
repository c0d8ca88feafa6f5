// Maximum entropy bootstrap of a time series.
//
// `mesetup` prepares one series once (`bootstrap_setup`); each `vevozi` then
// draws one replicate of it that keeps the series' rank order in time and
// follows the maximum entropy density of its values (uniform between the
// midpoints of the sorted values, with tails stretched by the trimmed mean
// of the absolute successive differences and shifted to keep the desired
// means). Each replicate advances the random state by n draws.
//
// `sortrx` is the ascending index sort whose tie order decides which of two
// equal values receives the smaller replicate value; `trimmed` is the
// trimmed mean of sorted data; `xintrp` the linear quantile interpolation.
// Arguments outside their domain stop the program with the routine's
// message (Stop, no pause): `trimmed` with no data or more than its bound or
// bad fractions, `xintrp` with fewer than 2 grid points or more than its
// dimension. The `dimension` of `mesetup` and `vevozi` is the most values a
// series may have; their grid of n + 1 points has room for dimension + 1,
// so a series of 2 up to `dimension` values is replicated.
#pragma once

#include <span>
#include <vector>

#include "methods/random.hpp"

namespace quorvane {

struct bootstrap_setup {
  std::vector<int> order;                  // 0-based positions of x, ascending value
  float lower_limit = 0.0f;
  float upper_limit = 0.0f;
  std::vector<float> desired_means;        // n values
  std::vector<float> intermediate_points;  // n - 1 values
};

// Caller-owned scratch; grows to the longest series seen and is reused.
struct BootstrapWork {
  std::vector<float> uniforms;   // also the successive differences of mesetup
  std::vector<float> quantiles;  // also the sorted values of mesetup
  std::vector<float> grid;       // also the sorted differences of mesetup
  std::vector<float> sorted;     // the quantiles in ascending order
  std::vector<int> index;
  std::vector<int> counts;
};

void mesetup(std::span<const float> x, int dimension, bootstrap_setup& setup,
             BootstrapWork& work);

// One replicate of the prepared series (replicate.size() must be its n).
void vevozi(const bootstrap_setup& setup, int dimension, RandomSeeds& rand,
            std::span<float> replicate, BootstrapWork& work);

// The replicate for the given uniforms (one per value, in [0, 1)): what
// `vevozi` does after its draws.
void replicate_from_uniforms(const bootstrap_setup& setup, int dimension,
                             std::span<const float> uniforms, std::span<float> replicate,
                             BootstrapWork& work);

// index[i] (0-based) such that data[index[0]] <= data[index[1]] <= ...
void sortrx(std::span<const float> data, std::span<int> index);

struct TrimmedResult {
  int first = 0;  // 1-based first and last positions used; 0 and 0 when
  int last = 0;   // the fractions leave nothing
  float mean = 0.0f;
};
TrimmedResult trimmed(std::span<const float> sorted, int bound, float lo, float hi);

// Quantile of probability p on the grid g (grid.size() points, equal
// probability between neighbours).
float xintrp(std::span<const float> grid, int dimension, float p);

}  // namespace quorvane
