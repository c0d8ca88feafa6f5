// The three heapsorts of the system.
//
// `sort` puts reals into ascending order (medians, percentiles); `sort2`
// puts keys into descending order and moves a companion array with them
// (rank correlations, nest definition); `indexx` gives the positions of
// values from the largest to the smallest without moving them (entry order
// of components, nest order). All three are one heapsort with fixed
// comparisons, so equal keys always land in the same, reproducible places:
// the companion and index outputs of tied keys depend on it.
//
// Fewer than two values leave the arrays as they are (`indexx` still sets
// its index, {0} for one value). Index positions are 0-based.
#pragma once

#include <span>

namespace quorvane {

// values rearranged into ascending order.
void sort(std::span<float> values);

// keys rearranged into descending order; companion[0 .. keys.size()-1]
// receives the same permutation (it must be at least as long as keys,
// otherwise std::invalid_argument).
void sort2(std::span<float> keys, std::span<float> companion);
void sort2(std::span<float> keys, std::span<int> companion);

// index[0 .. values.size()-1] set so that values[index[0]] >= values[index[1]]
// >= ...; index must be at least as long as values (otherwise
// std::invalid_argument); values unchanged.
void indexx(std::span<const float> values, std::span<int> index);

}  // namespace quorvane
