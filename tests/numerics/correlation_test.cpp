#include "numerics/correlation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "numerics/distributions.hpp"

namespace quorvane {
namespace {

constexpr float tight = 2e-6f;

TEST(Pearsn, SmallSeriesWithKnownLines) {
  struct Case {
    const char* what;
    std::vector<float> x, y;
    float r, intercept, slope;
  };
  // x 1..5, y 2, 4, 5, 4, 5: Sxx 10, Syy 6, Sxy 6, so r = 6/sqrt(60),
  // slope 0.6, intercept 4 - 0.6 x 3.
  const Case cases[] = {
      {"exact line", {1, 2, 3, 4, 5}, {3, 5, 7, 9, 11}, 1.0f, 1.0f, 2.0f},
      {"falling line", {1, 2, 3, 4}, {8, 6, 4, 2}, -1.0f, 10.0f, -2.0f},
      {"scatter", {1, 2, 3, 4, 5}, {2, 4, 5, 4, 5}, 0.7745967f, 2.2f, 0.6f},
  };
  for (const Case& c : cases) {
    Pearson p = pearsn(c.x, c.y);
    EXPECT_NEAR(p.r, c.r, tight) << c.what;
    EXPECT_NEAR(p.intercept, c.intercept, 4 * tight) << c.what;
    EXPECT_NEAR(p.slope, c.slope, tight) << c.what;
  }
}

TEST(Pearsn, SeriesWithoutSpreadGiveNoCorrelation) {
  std::vector<float> flat{2, 2, 2, 2};
  std::vector<float> moving{1, 3, 2, 6};
  Pearson a = pearsn(flat, moving);
  EXPECT_EQ(a.r, 0.0f);
  EXPECT_EQ(a.slope, 0.0f);
  EXPECT_EQ(a.intercept, 3.0f) << "the mean of y";
  Pearson b = pearsn(moving, flat);
  EXPECT_EQ(b.r, 0.0f);
  EXPECT_EQ(b.slope, 0.0f);
  EXPECT_EQ(b.intercept, 2.0f);
}

TEST(Crank, MidranksAndTieSums) {
  struct Case {
    const char* what;
    std::vector<float> w;
    std::vector<float> ranks;
    float s;
  };
  const Case cases[] = {
      {"9, 7, 7, 7, 4", {9, 7, 7, 7, 4}, {1, 3, 3, 3, 5}, 24},
      {"no ties", {9, 8, 5}, {1, 2, 3}, 0},
      {"tie at the end", {9, 8, 8}, {1, 2.5f, 2.5f}, 6},
      {"all tied", {4, 4, 4, 4}, {2.5f, 2.5f, 2.5f, 2.5f}, 60},
      {"one value", {4}, {1}, 0},
  };
  for (const Case& c : cases) {
    std::vector<float> w = c.w;
    EXPECT_EQ(crank(w), c.s) << c.what;
    EXPECT_EQ(w, c.ranks) << c.what;
  }
}

TEST(Spear, AgreesWithClosedForms) {
  std::vector<float> w1(8), w2(8);
  {
    // No ties: D = 0 + 1 + 1 + 1 + 1 = 4, rs = 1 - 6 x 4 / 120.
    std::vector<float> x{1, 2, 3, 4, 5}, y{1, 3, 2, 5, 4};
    Spearman s = spear(x, y, w1, w2);
    EXPECT_NEAR(s.rs, 0.8f, tight);
    EXPECT_NEAR(s.t, 0.8f * std::sqrt(3.0f / 0.36f), 1e-5f);
    EXPECT_EQ(s.p, prob(2, s.t, 3, 0));
    EXPECT_EQ(x, (std::vector<float>{1, 2, 3, 4, 5})) << "x untouched";
  }
  {
    // With ties the corrected value is the Pearson correlation of the
    // midranks: x 1, 2, 2, 3 against y 1, 2, 3, 4 gives 3 / sqrt(10).
    std::vector<float> x{1, 2, 2, 3}, y{1, 2, 3, 4};
    Spearman s = spear(x, y, w1, w2);
    EXPECT_NEAR(s.rs, 3.0f / std::sqrt(10.0f), tight);
    EXPECT_NEAR(spear1(x, y).r, 3.0f / std::sqrt(10.0f), tight);
  }
  {
    // D = 1 + 4 + 4 + 1 = 10 = (n^3 - n)/6: rs = 0, floored at 0.001.
    std::vector<float> x{1, 2, 3, 4}, y{2, 4, 1, 3};
    Spearman s = spear(x, y, w1, w2);
    EXPECT_EQ(s.rs, 0.001f);
    EXPECT_NEAR(s.t, 0.001f * std::sqrt(2.0f / (0.999f * 1.001f)), 1e-9f);
    EXPECT_EQ(s.p, prob(2, s.t, 2, 0));
  }
}

TEST(Spear, DegenerateOrdersGiveDefinedValues) {
  std::vector<float> w1(6), w2(6);
  struct Case {
    const char* what;
    std::vector<float> x, y;
    float rs, t, p;
  };
  const Case cases[] = {
      {"perfect order", {1, 2, 3, 4, 5}, {2, 4, 6, 8, 10}, 1.0f, 999.0f, 0.0f},
      {"perfect reversal", {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, -1.0f, -999.0f, 0.0f},
      {"perfect order with ties", {1, 2, 2, 3, 3, 7}, {1, 2, 2, 3, 3, 7}, 1.0f, 999.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Spearman s = spear(c.x, c.y, w1, w2);
    EXPECT_EQ(s.rs, c.rs) << c.what;
    EXPECT_EQ(s.t, c.t) << c.what;
    EXPECT_EQ(s.p, c.p) << c.what;
  }
  // One series without spread: its ranks carry no order, rs counts as 0.
  std::vector<float> flat{3, 3, 3, 3, 3}, y{1, 5, 2, 4, 3};
  Spearman s = spear(flat, y, w1, w2);
  EXPECT_EQ(s.rs, 0.001f);
  EXPECT_TRUE(std::isfinite(s.t));
  EXPECT_TRUE(std::isfinite(s.p));
}

// The same three floats, bit for bit (a NaN or a signed zero included).
void expect_same_bits(const Spearman& a, const Spearman& b, const std::string& what) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.rs), std::bit_cast<std::uint32_t>(b.rs)) << what;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.t), std::bit_cast<std::uint32_t>(b.t)) << what;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.p), std::bit_cast<std::uint32_t>(b.p)) << what;
}

TEST(RankTarget, MidranksFromTheLargestInTheSeriesOrder) {
  // y = 1, 2, 2, 3: 3 ranks 1, the two 2s share (2 + 3) / 2, 1 ranks 4; one
  // tie of two gives 2^3 - 2 = 6.
  const std::vector<float> y{1, 2, 2, 3};
  std::vector<float> w1(4), w2(4);
  SpearmanRanks ranks;
  rank_target(y, ranks, w1, w2);
  EXPECT_EQ(ranks.ranks, (std::vector<float>{4, 2.5f, 2.5f, 1}));
  EXPECT_EQ(ranks.ties, 6.0f);
  EXPECT_TRUE(ranks.exact);
  EXPECT_EQ(y, (std::vector<float>{1, 2, 2, 3})) << "y untouched";
}

TEST(Spear, KnownTargetRanksGiveThePlainResultToTheBit) {
  const float nan = std::nanf("");
  const float missing = -9.99f;
  struct Case {
    const char* what;
    std::vector<float> x, y;
  };
  const std::vector<Case> cases = {
      {"no ties", {1, 2, 3, 4, 5}, {1, 3, 2, 5, 4}},
      {"ties in x", {1, 2, 2, 3}, {1, 2, 3, 4}},
      {"ties in y", {1, 2, 3, 4, 5, 6}, {2, 2, 1, 5, 5, 5}},
      {"ties in both, split across pairs", {3, 1, 3, 2, 1, 3, 2}, {1, 1, 2, 2, 3, 3, 1}},
      {"x without spread", {3, 3, 3, 3, 3}, {1, 5, 2, 4, 3}},
      {"y without spread", {1, 5, 2, 4, 3}, {3, 3, 3, 3, 3}},
      {"perfect order with ties", {1, 2, 2, 3, 3, 7}, {1, 2, 2, 3, 3, 7}},
      {"perfect reversal", {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      {"signed zeros are one tie", {0.0f, -0.0f, 1, 2, -0.0f}, {-0.0f, 0.0f, 0.0f, 3, 1}},
      {"runs of the absent value", {missing, missing, missing, 0.5f, 1.2f, 0.3f, missing},
       {0.2f, -1.1f, 0.4f, 0.4f, 2.0f, -0.3f, 0.9f}},
      {"NaN in x", {nan, 1, 2, 3, 2}, {4, 1, 2, 3, 5}},
      {"NaN in y: ranked again", {4, 1, 2, 3, 5}, {nan, 1, 2, 3, 2}},
      {"two values", {1, 2}, {2, 1}},
      {"one value", {1}, {1}},
  };
  std::vector<float> w1(8), w2(8);
  SpearmanRanks ranks;
  for (const Case& c : cases) {
    rank_target(c.y, ranks, w1, w2);
    const Spearman fast = spear(c.x, c.y, ranks, w1, w2);
    expect_same_bits(fast, spear(c.x, c.y, w1, w2), c.what);
  }

  // Many columns against one target, as in the screening: small whole
  // numbers give ties on both sides at every length, up to lengths past the
  // one from which the ranks are found afresh.
  std::mt19937 generator(20231);
  std::uniform_int_distribution<int> level(0, 6);
  for (std::size_t n = 3; n <= 200; n += 7) {
    std::vector<float> y(n), x(n), v1(n), v2(n);
    for (float& v : y) v = static_cast<float>(level(generator));
    rank_target(y, ranks, v1, v2);
    EXPECT_EQ(ranks.exact, n <= 161) << n;
    for (int column = 0; column < 5; ++column) {
      for (float& v : x) v = static_cast<float>(level(generator)) * 0.5f;
      expect_same_bits(spear(x, y, ranks, v1, v2), spear(x, y, v1, v2),
                       "length " + std::to_string(n));
    }
  }
}

TEST(Spear, KnownTargetRanksMustFitTheSeries) {
  std::vector<float> x{1, 2, 3}, y{3, 1, 2}, w1(3), w2(3), short_work(2);
  SpearmanRanks ranks;
  rank_target(std::vector<float>{1, 2}, ranks, w1, w2);
  EXPECT_THROW(spear(x, y, ranks, w1, w2), std::invalid_argument);
  EXPECT_THROW(rank_target(y, ranks, short_work, w2), std::invalid_argument);
}

TEST(Median, OddEvenAndDeviations) {
  std::vector<float> odd{5, 1, 4, 2, 3};
  EXPECT_EQ(mdian1(odd), 3.0f);
  EXPECT_EQ(odd, (std::vector<float>{1, 2, 3, 4, 5})) << "left sorted";
  std::vector<float> even{4, 1, 3, 2};
  EXPECT_EQ(mdian1(even), 2.5f);
  // |x - 5| of 1..9: 4, 3, 2, 1, 0, 1, 2, 3, 4, median 2; about 0: median 5.
  std::vector<float> x{9, 1, 8, 2, 7, 3, 6, 4, 5};
  std::vector<float> work(9);
  EXPECT_EQ(xmad(x, 5.0f, work), 2.0f);
  EXPECT_EQ(xmad(x, 0.0f, work), 5.0f);
  EXPECT_EQ(x[0], 9.0f) << "x untouched";
}

// Biweight location and scale of a symmetric sample: the location stays at
// the median (the weights cancel), and the scale is the midvariance formula
// about that centre, evaluated here in double.
TEST(Xbiwt, SymmetricSampleAgainstTheFormula) {
  std::vector<float> x{9, 1, 8, 2, 7, 3, 6, 4, 5, 0, 10};
  const double centre = 5, mad = 3;  // deviations 0,1,1,2,2,3,3,4,4,5,5
  double numerator = 0, denominator = 0;
  for (int k = 0; k <= 10; ++k) {
    double d = k - centre, v = d / (9 * mad);
    numerator += d * d * std::pow(1 - v * v, 4);
    denominator += (1 - v * v) * (1 - 5 * v * v);
  }
  const double scale = 11 / std::sqrt(10.0) * std::sqrt(numerator) / denominator;
  Biweight b = xbiwt(x);
  EXPECT_NEAR(b.location, 5.0f, 1e-5f);
  EXPECT_NEAR(b.first_location, 5.0f, 1e-5f);
  EXPECT_NEAR(b.scale, scale, 1e-5 * scale);
  EXPECT_NEAR(b.first_scale, scale, 1e-5 * scale);
  EXPECT_TRUE(std::is_sorted(x.begin(), x.end())) << "input left sorted";
}

TEST(Xbiwt, OutlierIsDiscounted) {
  // The value 1000 lies beyond 6 MAD of every centre: the location is the
  // biweight of the rest, 1..9 symmetric about 5, not the mean 104.5.
  std::vector<float> x{1, 2, 3, 4, 5, 6, 7, 8, 9, 1000};
  Biweight b = xbiwt(x);
  EXPECT_NEAR(b.location, 5.0f, 0.6f);
  EXPECT_LT(b.scale, 10.0f);
}

// A MAD at or below 0.0001 comes back unchanged as the scale, which lets the
// MAD that xbiwt finds in its sorted input be checked against xmad on
// random samples with ties, odd and even sizes.
TEST(Xbiwt, NarrowSamplesReturnMedianAndMad) {
  std::mt19937 gen(7);
  for (int n : {1, 2, 3, 4, 5, 10, 11, 64, 99}) {
    for (int levels : {3, 50}) {
      std::uniform_int_distribution<int> pick(0, levels - 1);
      std::vector<float> x(static_cast<std::size_t>(n));
      for (float& v : x) v = 1.0f + 1e-6f * static_cast<float>(pick(gen));
      std::vector<float> copy = x, work(x.size());
      float median = mdian1(copy);
      float mad = xmad(x, median, work);
      ASSERT_LE(mad, 0.0001f);
      Biweight b = xbiwt(x);
      EXPECT_EQ(b.location, median) << "n " << n;
      EXPECT_EQ(b.first_location, median);
      EXPECT_EQ(b.scale, mad) << "n " << n << " levels " << levels;
      EXPECT_EQ(b.first_scale, mad);
    }
  }
  // More than half the values equal: MAD 0.
  std::vector<float> tied{4, 4, 4, 1, 9};
  Biweight b = xbiwt(tied);
  EXPECT_EQ(b.location, 4.0f);
  EXPECT_EQ(b.scale, 0.0f);
}

TEST(Robcor1, KnownRelations) {
  std::vector<float> x{3, 1, 4, 1.5f, 5, 9, 2, 6, 5.5f, 3.5f, 8, 9.5f};
  std::vector<float> w1(x.size()), w2(x.size());
  {
    Robust r = robcor1(x, x, w1, w2);
    EXPECT_EQ(r.r, 1.0f) << "the difference series has no spread";
    EXPECT_FLOAT_EQ(r.slope, 1.0f);
    EXPECT_NEAR(r.intercept, 0.0f, 1e-5f);
    EXPECT_NEAR(r.standard_error, 0.0f, 1e-5f);
  }
  {
    // The biweight is affine equivariant: y = 2x + 3 has scale 2 Sx and
    // location 2 Lx + 3, its scaled difference from x is constant.
    std::vector<float> y(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) y[j] = 2 * x[j] + 3;
    Robust r = robcor1(x, y, w1, w2);
    EXPECT_NEAR(r.r, 1.0f, 1e-6f);
    EXPECT_NEAR(r.slope, 2.0f, 1e-5f);
    EXPECT_NEAR(r.intercept, 3.0f, 1e-4f);
    EXPECT_NEAR(r.standard_error, 0.0f, 1e-4f);
  }
  {
    std::vector<float> y(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) y[j] = -x[j];
    EXPECT_EQ(robcor1(x, y, w1, w2).r, -1.0f);
  }
  EXPECT_EQ(x[0], 3.0f) << "x untouched";
}

TEST(Robcor1, DegenerateSeriesGiveTheFlag) {
  std::vector<float> tied{4, 4, 4, 1, 9}, y{1, 2, 3, 4, 5};
  std::vector<float> w1(5), w2(5);
  for (const Robust& r : {robcor1(tied, y, w1, w2), robcor1(y, tied, w1, w2)}) {
    EXPECT_EQ(r.r, -9.99f);
    EXPECT_EQ(r.intercept, -9.99f);
    EXPECT_EQ(r.slope, -9.99f);
    EXPECT_EQ(r.standard_error, -9.99f);
  }
}

TEST(Robcor1, ShortWorkArraysAreRefused) {
  std::vector<float> x{1, 2, 3}, w1(2), w2(3);
  EXPECT_THROW(robcor1(x, x, w1, w2), std::invalid_argument);
  EXPECT_THROW(spear(x, x, w1, w2), std::invalid_argument);
}

TEST(Crossr, MatrixLocationsAndListing) {
  // Column-major, leading dimension 6 over 5 rows: x, 2x + 3, -x.
  const int ld = 6, n = 5, m = 3;
  std::vector<float> data(static_cast<std::size_t>(ld * m), 77.0f);
  const float x[] = {1, 2, 4, 7, 11};
  for (int i = 0; i < n; ++i) {
    data[static_cast<std::size_t>(i)] = x[i];
    data[static_cast<std::size_t>(ld + i)] = 2 * x[i] + 3;
    data[static_cast<std::size_t>(2 * ld + i)] = -x[i];
  }
  std::vector<float> corr(9), location(3), scale(3);
  std::string listing = crossr(data, ld, n, m, 1, corr, location, scale);
  const float expected[] = {1, 1, -1, 1, 1, -1, -1, -1, 1};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(corr[static_cast<std::size_t>(k)], expected[k], 1e-6f) << k;
  std::vector<float> copy(x, x + n);
  Biweight b = xbiwt(copy);
  EXPECT_EQ(location[0], b.location);
  EXPECT_EQ(scale[0], b.scale);
  EXPECT_NEAR(location[1], 2 * b.location + 3, 1e-5f);
  EXPECT_NEAR(scale[2], b.scale, 1e-6f);
  EXPECT_EQ(listing,
            "\n"
            "                  ROBUST TREE-RING CORRELATION MATRIX\n"
            "\n"
            "         1     2     3\n"
            "    1  1.00  1.00 -1.00\n"
            "    2  1.00  1.00 -1.00\n"
            "    3 -1.00 -1.00  1.00\n");
  EXPECT_EQ(crossr(data, ld, n, m, 0, corr, location, scale), "") << "no print flag, no listing";
}

TEST(Biwgt, MessagesAndResults) {
  std::vector<float> none;
  BiweightMean a = biwgt(none, 9);
  EXPECT_EQ(a.location, -999.0f);
  EXPECT_EQ(a.message, "FATAL ERROR: N IS ZERO OR NEGATIVE");

  std::vector<float> one{3};
  BiweightMean b = biwgt(one, 9);
  EXPECT_EQ(b.scale, -999.0f);
  EXPECT_EQ(b.variance_ratio, -999.0f);
  EXPECT_EQ(b.message, "WARNING ERROR: N = 1, NO MEAN OR VARIANCE COMPUTED");

  std::vector<float> tied{2, 2, 2, 2, 8, 9};
  BiweightMean c = biwgt(tied, 9);
  EXPECT_EQ(c.message, "fatal error: mad .le. 0");
  EXPECT_EQ(c.location, 2.0f);

  // Five values 1..5: MAD 1 about the median 3, scale 1.5 MAD.
  std::vector<float> few{5, 1, 4, 2, 3};
  BiweightMean d = biwgt(few, 9);
  EXPECT_EQ(d.message, "");
  EXPECT_EQ(d.location, 3.0f);
  EXPECT_EQ(d.scale, 1.5f);
  EXPECT_NEAR(d.standard_error, 1.5f / std::sqrt(5.0f), tight);

  // A symmetric sample: the first Newton step moves nothing, and the
  // midvariance about 5 follows the formula (here in double).
  std::vector<float> sym{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const double mad = 3;
  double sum1 = 0, sum2 = 0;
  for (int k = 0; k <= 10; ++k) {
    double dev = k - 5.0, u = dev / (9 * mad);
    sum1 += dev * dev * std::pow(1 - u * u, 4);
    sum2 += (1 - u * u) * (1 - 5 * u * u);
  }
  const double scale = std::sqrt(11 * sum1 / (sum2 * (sum2 - 1)));
  BiweightMean e = biwgt(sym, 6);
  EXPECT_NEAR(e.location, 5.0f, 1e-5f);
  EXPECT_EQ(e.iterations, 1);
  EXPECT_NEAR(e.scale, scale, 1e-5 * scale);
  EXPECT_NEAR(e.variance_ratio, 11.0 / (scale * scale), 1e-4);
}

}  // namespace
}  // namespace quorvane
