/*
 * Pins down the three sorts. `sort` orders values ascending in place. `sort2` orders keys
 * descending and moves a float or int companion the same way. `indexx` writes positions in
 * descending order of the values and leaves the values themselves unchanged. Tie placement is
 * fixed by worked examples, and a random test shows `indexx` places ties exactly as `sort2` does
 * with a companion of positions. Sizes 0 and 1 are no-ops, except that `indexx` writes 0 for one
 * element. A short companion or index throws before anything moves.
 */
#include "numerics/sorting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// Index positions are 0-based; the worked examples give them 1-based, so
// each expected index list below is the example's list minus one.
TEST(Sorting, TieOrdersOfTheWorkedExamples) {
  {
    // Ties do not keep their input order: of four equal values, the first position ends up last.
    std::vector<float> v{5, 5, 5, 5};
    std::vector<int> index(4);
    indexx(v, index);
    EXPECT_EQ(index, (std::vector<int>{1, 2, 3, 0})) << "four equal values: 2, 3, 4, 1";
  }
  {
    std::vector<float> keys{4, 4, 4};
    std::vector<float> companion{1, 2, 3};
    sort2(keys, companion);
    // Three equal keys rotate their companions the same way, 1, 2, 3 becoming 2, 3, 1.
    EXPECT_EQ(companion, (std::vector<float>{2, 3, 1})) << "three equal keys";
    EXPECT_EQ(keys, (std::vector<float>{4, 4, 4}));
  }
  {
    std::vector<float> v{2, 7, 7, 1};
    std::vector<int> index(4);
    indexx(v, index);
    // Both 7s lead, then the 2, then the 1. Here the tied pair keeps its order, while a run of
    // four moved its first member last, so no stable tie order can be assumed.
    EXPECT_EQ(index, (std::vector<int>{1, 2, 0, 3})) << "2, 7, 7, 1 gives 2, 3, 1, 4";
    EXPECT_EQ(v, (std::vector<float>{2, 7, 7, 1})) << "values untouched";
  }
}

TEST(Sorting, DirectionsOfTheThreeSorts) {
  std::vector<float> keys{3, 1, 2};
  std::vector<float> companion{30, 10, 20};
  sort2(keys, companion);
  EXPECT_EQ(keys, (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(companion, (std::vector<float>{30, 20, 10}));

  std::vector<float> v{3, 1, 2};
  std::vector<int> index(3);
  indexx(v, index);
  EXPECT_EQ(index, (std::vector<int>{0, 2, 1})) << "3, 1, 2 gives 1, 3, 2";

  // The same values sorted by `sort` come out ascending, the opposite direction to `sort2` and
  // `indexx`.
  sort(v);
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3}));

  std::vector<float> ikeys{3, 1, 2};
  std::vector<int> icompanion{30, 10, 20};
  sort2(ikeys, icompanion);
  EXPECT_EQ(icompanion, (std::vector<int>{30, 20, 10})) << "integer companion moves alike";
}

TEST(Sorting, ShortArraysAreLeftAlone) {
  std::vector<float> one{7};
  std::vector<float> comp{9};
  std::vector<int> index{42};
  sort(one);
  sort2(one, comp);
  indexx(one, index);
  EXPECT_EQ(one[0], 7);
  EXPECT_EQ(comp[0], 9);
  // A one-element index is written as 0 whatever it held before (42 here).
  EXPECT_EQ(index[0], 0);

  std::vector<float> none;
  std::vector<int> no_index;
  sort(none);
  // An empty span serves as the companion; equal empty lengths do not throw.
  sort2(none, std::span<float>());
  indexx(none, no_index);
  EXPECT_TRUE(none.empty());
}

TEST(Sorting, ShortCompanionOrIndexIsRefused) {
  std::vector<float> keys{3, 1, 2};
  std::vector<float> companion{1, 2};
  std::vector<int> index(2);
  // Both calls check lengths before moving anything, as the unchanged keys show.
  EXPECT_THROW(sort2(keys, companion), std::invalid_argument);
  EXPECT_THROW(indexx(keys, index), std::invalid_argument);
  EXPECT_EQ(keys, (std::vector<float>{3, 1, 2}));
}

// On random data with many ties: `sort` agrees with an ordinary sort,
// `sort2` keeps every pair together in descending key order, and `indexx`
// is the very permutation that `sort2` applies to a companion of positions
// (the same steps, so the same tie placement).
TEST(Sorting, RandomDataWithTies) {
  // A fixed seed makes every run draw the same values. Levels 2 and 5 give dense ties and 1000
  // gives few, and the sizes include neighbours of powers of two.
  std::mt19937 gen(20240611);
  for (int size : {2, 3, 4, 5, 7, 8, 16, 31, 100, 257}) {
    for (int levels : {2, 5, 1000}) {
      std::uniform_int_distribution<int> pick(0, levels - 1);
      std::vector<float> values(static_cast<std::size_t>(size));
      for (float& v : values) v = static_cast<float>(pick(gen));

      std::vector<float> ascending = values;
      sort(ascending);
      std::vector<float> reference = values;
      std::sort(reference.begin(), reference.end());
      EXPECT_EQ(ascending, reference) << "size " << size;

      std::vector<float> keys = values;
      std::vector<int> positions(values.size());
      std::iota(positions.begin(), positions.end(), 0);
      sort2(keys, positions);
      // Descending keys read as ascending when traversed in reverse.
      EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend())) << "size " << size;
      std::vector<int> seen = positions;
      std::sort(seen.begin(), seen.end());
      // After sorting, the positions must be a permutation of 0 to size - 1. Each key must equal
      // the original value at the position now paired with it.
      for (int k = 0; k < size; ++k) {
        EXPECT_EQ(seen[static_cast<std::size_t>(k)], k);
        EXPECT_EQ(keys[static_cast<std::size_t>(k)],
                  values[static_cast<std::size_t>(positions[static_cast<std::size_t>(k)])]);
      }

      std::vector<int> index(values.size());
      indexx(values, index);
      EXPECT_EQ(index, positions) << "size " << size << ", levels " << levels;
    }
  }
}

}  // namespace
}  // namespace quorvane
