/*
 * Each function is one heapsort. The build phase sifts positions n/2 down to 1; then each pass
 * moves the heap root to the last heap position ir and shrinks the heap until one element is left.
 * `sort` keeps a max-heap, so values end ascending. `sort2_impl` and `indexx` keep a min-heap, so
 * they end descending: the first moves companion entries with their keys, and the second moves
 * only positions, compared through the values they point to.
 */
#include "numerics/sorting.hpp"

#include <cstddef>
#include <stdexcept>

namespace quorvane {

namespace {

// The heapsort is written with 1-based positions l, ir, i, j so that its
// steps, and with them the places of tied keys, stay those of the classic
// form; at(k) maps a position to the 0-based element.

template <typename Companion>
void sort2_impl(std::span<float> keys, std::span<Companion> companion) {
  const int n = static_cast<int>(keys.size());
  // The length is checked before the size test, so even a single key with an empty companion
  // throws.
  if (companion.size() < keys.size()) throw std::invalid_argument("sort2: companion too short");
  if (n < 2) return;
  float* a = keys.data();
  Companion* c = companion.data();
  auto at = [](int k) { return static_cast<std::size_t>(k - 1); };
  // One above the last parent: the first pre-decrement starts the build at n/2, e.g. n = 5 sifts
  // positions 2, then 1.
  int l = n / 2 + 1;
  int ir = n;
  for (;;) {
    float t;
    Companion tc;
    if (l > 1) {
      --l;
      t = a[at(l)];
      tc = c[at(l)];
    } else {
      // Selection: the root, the smallest key left, goes to position ir just past the shrinking
      // heap, and the old last element then sifts down from the root.
      t = a[at(ir)];
      tc = c[at(ir)];
      a[at(ir)] = a[0];
      c[at(ir)] = c[0];
      if (--ir == 1) {
        a[0] = t;
        c[0] = tc;
        return;
      }
    }
    int i = l;
    int j = l + l;
    while (j <= ir) {
      // Strict comparisons: of two tied children the left is taken, and a tied child never moves
      // above t, which fixes where equal keys land.
      if (j < ir && a[at(j)] > a[at(j + 1)]) ++j;
      if (t > a[at(j)]) {
        a[at(i)] = a[at(j)];
        c[at(i)] = c[at(j)];
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    a[at(i)] = t;
    c[at(i)] = tc;
  }
}

}  // namespace

void sort(std::span<float> values) {
  const int n = static_cast<int>(values.size());
  if (n < 2) return;
  float* a = values.data();
  auto at = [](int k) { return static_cast<std::size_t>(k - 1); };
  int l = n / 2 + 1;
  int ir = n;
  for (;;) {
    float t;
    if (l > 1) {
      --l;
      t = a[at(l)];
    } else {
      t = a[at(ir)];
      a[at(ir)] = a[0];
      if (--ir == 1) {
        a[0] = t;
        return;
      }
    }
    int i = l;
    int j = l + l;
    while (j <= ir) {
      if (j < ir && a[at(j)] < a[at(j + 1)]) ++j;
      if (t < a[at(j)]) {
        a[at(i)] = a[at(j)];
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    a[at(i)] = t;
  }
}

void sort2(std::span<float> keys, std::span<float> companion) { sort2_impl(keys, companion); }

void sort2(std::span<float> keys, std::span<int> companion) { sort2_impl(keys, companion); }

void indexx(std::span<const float> values, std::span<int> index) {
  const int n = static_cast<int>(values.size());
  if (index.size() < values.size()) throw std::invalid_argument("indexx: index too short");
  for (int k = 0; k < n; ++k) index[static_cast<std::size_t>(k)] = k;
  if (n < 2) return;
  const float* v = values.data();
  int* x = index.data();
  auto at = [](int k) { return static_cast<std::size_t>(k - 1); };
  auto value = [v](int position) { return v[static_cast<std::size_t>(position)]; };
  int l = n / 2 + 1;
  int ir = n;
  for (;;) {
    int t;
    if (l > 1) {
      --l;
      t = x[at(l)];
    } else {
      t = x[at(ir)];
      x[at(ir)] = x[0];
      if (--ir == 1) {
        x[0] = t;
        return;
      }
    }
    const float q = value(t);
    int i = l;
    int j = l + l;
    while (j <= ir) {
      if (j < ir && value(x[at(j)]) > value(x[at(j + 1)])) ++j;
      if (q > value(x[at(j)])) {
        x[at(i)] = x[at(j)];
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    x[at(i)] = t;
  }
}

}  // namespace quorvane
