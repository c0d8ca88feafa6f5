#include "methods/bootstrap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "methods/random.hpp"
#include "platform/stop.hpp"

namespace quorvane {
namespace {

template <typename F>
std::string stop_text(F&& f) {
  try {
    f();
  } catch (const Stop& stop) {
    EXPECT_FALSE(stop.pause.has_value());
    EXPECT_NE(stop.status, 0);
    return stop.console;
  }
  return "no stop";
}

TEST(Random, FirstDrawsFromTheStartSeeds) {
  RandomSeeds seeds;
  EXPECT_NEAR(random(seeds), 0.6247106f, 6e-8);
  EXPECT_EQ(seeds.s1, 17640);
  EXPECT_EQ(seeds.s2, 6870);
  EXPECT_EQ(seeds.s3, 24721);
  EXPECT_NEAR(random(seeds), 0.2369213f, 6e-8);
  EXPECT_NEAR(random(seeds), 0.9090719f, 6e-8);
}

TEST(Random, StaysInsideTheUnitInterval) {
  RandomSeeds seeds;
  double sum = 0;
  for (int i = 0; i < 100000; ++i) {
    const float u = random(seeds);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    sum += u;
  }
  EXPECT_NEAR(sum / 100000, 0.5, 0.005);
}

TEST(Xintrp, Cases) {
  const std::vector<float> g{0, 1, 2};
  struct Case {
    float p, expected;
    const char* shows;
  } cases[] = {
      {0.5f, 1.0f, "middle point"},
      {0.75f, 1.5f, "inside the second interval"},
      {0.0f, 0.0f, "p <= 0 gives the first point"},
      {-0.2f, 0.0f, "below 0 too"},
      {1.0f, 2.0f, "p >= 1 gives the last point"},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(xintrp(g, 2100, c.p), c.expected) << c.shows;
}

TEST(Xintrp, ProbabilityJustBelowOneStaysInTheLastInterval) {
  // The largest uniform below 1 lands just under the last point, for grids
  // of every size up to the run's dimension.
  const float p = std::nextafter(1.0f, 0.0f);
  for (int m : {2, 3, 1025, 1537, 2100}) {
    std::vector<float> g(m);
    for (int i = 0; i < m; ++i) g[i] = static_cast<float>(i);
    const float q = xintrp(g, 2100, p);
    EXPECT_LE(q, static_cast<float>(m - 1)) << m;
    EXPECT_GT(q, static_cast<float>(m - 1) - 0.001f) << m;
  }
}

TEST(Xintrp, GridSizeStops) {
  const std::vector<float> one{1};
  EXPECT_EQ(stop_text([&] { xintrp(one, 2100, 0.5f); }), "\n in xintrp nx =          1\n");
  const std::vector<float> many(2101, 0.0f);
  EXPECT_EQ(stop_text([&] { xintrp(many, 2100, 0.5f); }), "\n in xintrp nx =       2101\n");
}

TEST(Trimmed, Cases) {
  std::vector<float> y(19);
  for (int i = 0; i < 19; ++i) y[i] = static_cast<float>(i + 1);
  struct Case {
    int n;
    float lo, hi;
    int first, last;
    float mean;
    const char* shows;
  } cases[] = {
      {9, 0.1f, 0.9f, 1, 9, 5.0f, "9 or fewer values: the plain mean"},
      {1, 0.1f, 0.9f, 1, 1, 1.0f, "one value"},
      // 20 x 0.1 = 2 -> first 3; 20 x 0.9 = 18 -> last 18; mean of 3..18.
      {19, 0.1f, 0.9f, 3, 18, 10.5f, "both ends trimmed"},
      {4, 0.9f, 0.95f, 0, 0, 0.0f, "n/(n+1) below lo: nothing"},
      {4, 0.0f, 0.1f, 0, 0, 0.0f, "1/(n+1) above hi: nothing"},
      // 4 x 0.3 -> first 2, 4 x 0.45 -> last 1: no position between them.
      {3, 0.3f, 0.45f, 0, 0, 0.0f, "fractions falling between two positions"},
  };
  for (const Case& c : cases) {
    const TrimmedResult r = trimmed(std::span<const float>(y).first(c.n), 2100, c.lo, c.hi);
    EXPECT_EQ(r.first, c.first) << c.shows;
    EXPECT_EQ(r.last, c.last) << c.shows;
    EXPECT_FLOAT_EQ(r.mean, c.mean) << c.shows;
  }
}

TEST(Trimmed, BadArgumentsStop) {
  const std::vector<float> y{1, 2, 3};
  EXPECT_EQ(stop_text([&] { trimmed(std::span<const float>(), 2100, 0.1f, 0.9f); }),
            "\n in trimmed nx =              0\n");
  EXPECT_EQ(stop_text([&] { trimmed(y, 2, 0.1f, 0.9f); }), "\n in trimmed nx =              3\n");
  EXPECT_EQ(stop_text([&] { trimmed(y, 2100, -0.5f, 0.9f); }),
            "\n in trimmed clo = -0.5000000E+00\n");
  EXPECT_EQ(stop_text([&] { trimmed(y, 2100, 0.1f, 1.5f); }),
            "\n in trimmed chi =  0.1500000E+01\n");
  EXPECT_EQ(stop_text([&] { trimmed(y, 2100, 0.6f, 0.4f); }),
            "\n in trimmed clo > chi. see?  0.6000000E+00 0.4000000E+00\n");
}

TEST(Sortrx, TieOrders) {
  // Short data: straight insertion only, equal values keep their order.
  std::vector<float> short_data{2, 1, 2, 1};
  std::vector<int> index(4);
  sortrx(short_data, index);
  EXPECT_EQ(index, (std::vector<int>{1, 3, 0, 2}));
  // Twelve equal values: the partition exchanges positions 2..6 with
  // 11..7 (1-based) and the insertion pass moves nothing.
  std::vector<float> equal(12, 5.0f);
  std::vector<int> index12(12);
  sortrx(equal, index12);
  EXPECT_EQ(index12, (std::vector<int>{0, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 11}));
}

TEST(Sortrx, SortsLongDataAndLeavesItUntouched) {
  RandomSeeds seeds;
  std::vector<float> data(1000);
  for (float& v : data) v = std::floor(random(seeds) * 50.0f);  // many ties
  const std::vector<float> copy = data;
  std::vector<int> index(1000);
  sortrx(data, index);
  EXPECT_EQ(data, copy);
  std::vector<int> seen(1000, 0);
  for (int i = 0; i < 1000; ++i) ++seen[index[i]];
  for (int s : seen) EXPECT_EQ(s, 1);
  for (int i = 1; i < 1000; ++i) EXPECT_LE(data[index[i - 1]], data[index[i]]);
}

TEST(Mesetup, TwoValues) {
  // One intermediate point 2; tm = |1 - 3| = 2; limits -1 and 5;
  // desired means 0.75 + 0.75 = 1.5 and 0.25 + 2.25 = 2.5.
  const std::vector<float> x{3, 1};
  bootstrap_setup setup;
  BootstrapWork work;
  mesetup(x, 2100, setup, work);
  EXPECT_EQ(setup.order, (std::vector<int>{1, 0}));
  EXPECT_EQ(setup.intermediate_points, (std::vector<float>{2.0f}));
  EXPECT_FLOAT_EQ(setup.lower_limit, -1.0f);
  EXPECT_FLOAT_EQ(setup.upper_limit, 5.0f);
  EXPECT_EQ(setup.desired_means, (std::vector<float>{1.5f, 2.5f}));
}

TEST(Mesetup, OneValueStopsInTrimmed) {
  const std::vector<float> x{3};
  bootstrap_setup setup;
  BootstrapWork work;
  EXPECT_EQ(stop_text([&] { mesetup(x, 2100, setup, work); }),
            "\n in trimmed nx =              0\n");
}

TEST(Vevozi, TailShiftsAtTheirBounds) {
  // x = 1, 2, 3, 4: tm = 1, grid 0, 1.5, 2.5, 3.5, 5; desired means
  // m1 = 1.25, m4 = 3.75; d1 = 1.25 - (1.5 + 0)/2 = 0.5,
  // dn = 3.75 - (3.5 + 5)/2 = -0.5. A uniform of exactly 1/n = 0.25 is
  // shifted by d1, one of exactly (n-1)/n = 0.75 is not shifted by dn.
  const std::vector<float> x{1, 2, 3, 4};
  bootstrap_setup setup;
  BootstrapWork work;
  mesetup(x, 2100, setup, work);
  struct Case {
    std::vector<float> u, expected;
    const char* shows;
  } cases[] = {
      // q = 1.5 + 0.5, 3.5, 2.5, 0.6 + 0.5 -> sorted 1.1, 2, 2.5, 3.5
      {{0.25f, 0.75f, 0.5f, 0.1f}, {1.1f, 2.0f, 2.5f, 3.5f}, "u = 1/n shifted, u = (n-1)/n not"},
      // q = 3.5 + 0.6 x 1.5 - 0.5 = 3.9, 0.75 x 4... see below
      {{0.9f, 0.3f, 0.6f, 0.55f}, {1.8f, 2.65f, 2.9f, 3.9f}, "upper tail shifted by dn"},
  };
  // Second row: 0.3 -> 1.2 -> 1.5 + 0.2 x 1 = 1.7? worked out in full:
  // u 0.3: pd = 1.2, k = 1, 1.5 + 0.2 x 1 = 1.7; u 0.6: pd 2.4, 2.5 + 0.4 = 2.9;
  // u 0.55: pd 2.2, 2.5 + 0.2 = 2.7; u 0.9: pd 3.6, 3.5 + 0.6 x 1.5 - 0.5 = 3.9.
  cases[1].expected = {1.7f, 2.7f, 2.9f, 3.9f};
  for (const Case& c : cases) {
    std::vector<float> replicate(4);
    replicate_from_uniforms(setup, 2100, c.u, replicate, work);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(replicate[i], c.expected[i], 1e-6) << c.shows << i;
  }
}

TEST(Vevozi, ReplicatesKeepTheRankOrderOfTheSeries) {
  RandomSeeds seeds;
  std::vector<float> increasing(60), wandering(200);
  for (int i = 0; i < 60; ++i) increasing[i] = 0.1f * i * i;
  for (int i = 0; i < 200; ++i) wandering[i] = std::sin(0.37f * i) * 10.0f + random(seeds);
  BootstrapWork work;
  for (const std::vector<float>* x : {&increasing, &wandering}) {
    const std::size_t n = x->size();
    bootstrap_setup setup;
    mesetup(*x, 2100, setup, work);
    std::vector<float> replicate(n);
    std::vector<int> rank(n);
    for (int k = 0; k < 20; ++k) {
      const RandomSeeds before = seeds;
      vevozi(setup, 2100, seeds, replicate, work);
      // n draws per replicate.
      RandomSeeds check = before;
      for (std::size_t i = 0; i < n; ++i) random(check);
      EXPECT_EQ(check.s1, seeds.s1);
      sortrx(replicate, rank);
      EXPECT_EQ(rank, setup.order) << n << " replicate " << k;
    }
  }
}

TEST(Vevozi, ReplicateIsTheSortedShiftedQuantilesAtTheRankPositions) {
  // Reference built from the steps themselves: each uniform's quantile on
  // the grid (lower limit, intermediate points, upper limit), the tail
  // shifts, a plain sort, then the k-th smallest at the k-th ranked year.
  RandomSeeds seeds;
  for (int n : {2, 3, 10, 317}) {
    std::vector<float> x(n);
    for (float& v : x) v = std::floor(random(seeds) * 40.0f);  // ties in the data
    bootstrap_setup setup;
    BootstrapWork work;
    mesetup(x, 2100, setup, work);
    std::vector<float> grid{setup.lower_limit};
    grid.insert(grid.end(), setup.intermediate_points.begin(), setup.intermediate_points.end());
    grid.push_back(setup.upper_limit);
    const float d1 = setup.desired_means[0] - (grid[1] + grid[0]) * 0.5f;
    const float dn = setup.desired_means[n - 1] - (grid[n - 1] + grid[n]) * 0.5f;
    for (int k = 0; k < 10; ++k) {
      RandomSeeds draw = seeds;
      std::vector<float> q(n);
      for (float& v : q) {
        const float u = random(draw);
        v = xintrp(grid, 2100, u);
        if (u <= 1.0f / n) v += d1;
        if (u > (n - 1.0f) / n) v += dn;
      }
      std::sort(q.begin(), q.end());
      std::vector<float> expected(n), replicate(n);
      for (int i = 0; i < n; ++i) expected[setup.order[i]] = q[i];
      vevozi(setup, 2100, seeds, replicate, work);
      EXPECT_EQ(replicate, expected) << "n " << n << " replicate " << k;
    }
  }
}

TEST(Vevozi, SeriesOfTheDimensionIsReplicatedOneMoreStops) {
  // The grid of a series of n values has n + 1 points: a series as long as
  // the dimension needs the one point more and must be replicated.
  for (const int n : {2100, 2101}) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(i) * 0.01f;
    bootstrap_setup setup;
    BootstrapWork work;
    mesetup(x, 2100, setup, work);
    RandomSeeds seeds;
    std::vector<float> replicate(static_cast<std::size_t>(n));
    if (n == 2101) {
      EXPECT_EQ(stop_text([&] { vevozi(setup, 2100, seeds, replicate, work); }),
                "\n in xintrp nx =       2102\n");
      continue;
    }
    vevozi(setup, 2100, seeds, replicate, work);
    // A strictly increasing series gives a strictly increasing replicate.
    for (int i = 1; i < n; ++i) EXPECT_LT(replicate[i - 1], replicate[i]) << "year " << i;
    // One draw per value.
    RandomSeeds expected;
    for (int i = 0; i < n; ++i) random(expected);
    EXPECT_EQ(seeds.s1, expected.s1);
    EXPECT_EQ(seeds.s3, expected.s3);
  }
}

TEST(Vevozi, StorageIsReusedAcrossReplicates) {
  std::vector<float> x(500);
  for (int i = 0; i < 500; ++i) x[i] = static_cast<float>((i * 31) % 97);
  bootstrap_setup setup;
  BootstrapWork work;
  mesetup(x, 2100, setup, work);
  RandomSeeds seeds;
  std::vector<float> replicate(500);
  vevozi(setup, 2100, seeds, replicate, work);
  const float* u = work.uniforms.data();
  const float* q = work.quantiles.data();
  const float* g = work.grid.data();
  const int* ix = work.index.data();
  for (int k = 0; k < 5; ++k) vevozi(setup, 2100, seeds, replicate, work);
  EXPECT_EQ(work.uniforms.data(), u);
  EXPECT_EQ(work.quantiles.data(), q);
  EXPECT_EQ(work.grid.data(), g);
  EXPECT_EQ(work.index.data(), ix);
}

}  // namespace
}  // namespace quorvane
