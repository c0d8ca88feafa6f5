/*
 * These tests cover four parts of the nest methods. nestedmodels turns the year spans of predictor
 * columns into nest spans and a column order. linkit splices a table of per-nest reconstructions
 * into one series and realigns the table. acf returns autocorrelations, partial autocorrelations
 * and Bartlett bands, checked by hand and against an independent Yule-Walker solver. rectify and
 * rectboot correlate nest 1 with every later nest over nest 1's years, and rectify also writes a
 * keep mask and a fixed-column screening listing. The ThreeNests fixture and reference_pearson are
 * shared by the rectify and rectboot tests.
 */
#include "methods/nests.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "numerics/distributions.hpp"

namespace quorvane {
namespace {

// Each case gives the column spans in input order, the nest spans expected in nest order, and the
// expected column order by decreasing first year; its text states the rule under test.
TEST(NestedModels, StartsEndsAndOrder) {
  struct Case {
    const char* what;
    std::vector<YearSpan> columns;
    std::vector<YearSpan> nests;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      {"1947 and 1921 snap to 1950 and 1930",
       {{1950, 1990}, {1947, 1990}, {1921, 1990}, {1900, 1990}},
       {{1950, 1990}, {1930, 1990}, {1900, 1990}},
       {0, 1, 2, 3}},
      {"two columns five years apart leave one nest",
       {{1950, 1990}, {1945, 1990}},
       {{1950, 1990}},
       {0, 1}},
      {"1944 snaps to 1950, no removal", {{1950, 1990}, {1944, 1990}, {1900, 1990}},
       {{1950, 1990}, {1900, 1990}}, {0, 1, 2}},
      {"one column", {{1800, 1985}}, {{1800, 1985}}, {0}},
      {"order follows decreasing first year",
       {{1900, 1990}, {1950, 1990}, {1921, 1990}, {1947, 1990}},
       {{1950, 1990}, {1930, 1990}, {1900, 1990}},
       {1, 3, 2, 0}},
      {"end years: smallest last year reaching back; a lone last column ends with the one before",
       {{1950, 1980}, {1930, 1990}, {1900, 1995}},
       {{1950, 1980}, {1930, 1990}, {1900, 1990}},
       {0, 1, 2}},
      {"a decade year within ten of the newest is removed and the rest move up",
       {{1955, 1990}, {1950, 1992}, {1900, 1993}},
       {{1955, 1990}, {1900, 1990}},
       {0, 1, 2}},
      {"a snap past the newest start serves nest 1 only",
       {{1947, 1990}, {1942, 1988}, {1900, 1993}},
       {{1947, 1988}, {1900, 1988}},
       {0, 1, 2}},
      {"ties with the newest are not snapped", {{1950, 1990}, {1950, 1991}, {1900, 1992}},
       {{1950, 1990}, {1900, 1990}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.columns.size();
    // Seeded with {-5,-5} so the check below can see that every slot past the last nest is written
    // as {0,0} rather than left alone.
    std::vector<YearSpan> nests(n, YearSpan{-5, -5});
    std::vector<int> order(n, -1);
    // The workspace is sized to the column count, the same n as the nest and order outputs.
    NestDefinitionWork work(static_cast<int>(n));
    const int n_nests = nestedmodels(c.columns, nests, order, work);
    ASSERT_EQ(n_nests, static_cast<int>(c.nests.size())) << c.what;
    for (std::size_t k = 0; k < n; ++k) {
      // Slots from n_nests up to n must hold {0,0}; with four columns and three nests, slot 3 is
      // checked against {0,0}.
      const YearSpan expected = k < c.nests.size() ? c.nests[k] : YearSpan{0, 0};
      EXPECT_EQ(nests[k], expected) << c.what << " nest " << k;
    }
    // The order is checked only when the first two columns start in different years, since equal
    // starts leave their relative order unfixed; the one-column case is skipped as well.
    if (n > 1 && c.columns[0].first != c.columns[1].first) {
      EXPECT_EQ(order, c.order) << c.what;
    }
  }
}

// The nest output has one slot for two columns, so nestedmodels must throw rather than write past
// it.
TEST(NestedModels, RefusesShortTables) {
  const std::vector<YearSpan> columns = {{1950, 1990}, {1900, 1990}};
  std::vector<YearSpan> nests(1);
  std::vector<int> order(2);
  NestDefinitionWork work(2);
  EXPECT_THROW(nestedmodels(columns, nests, order, work), std::invalid_argument);
}

TEST(Linkit, LowerNestsWinAndTableIsAligned) {
  // Nest 1 1950-1990 holds +year, nest 2 1800-1990 holds -year.
  const std::vector<YearSpan> spans = {{1950, 1990}, {1800, 1990}};
  std::vector<float> data(2 * 200, 7.0f);
  // The table has 200 rows and two columns, all preset to 7.0; on input, row r of each column is
  // year first+r of that column's own nest.
  MatrixView<float> table(data.data(), 200, 2);
  for (int y = 1950; y <= 1990; ++y) table(y - 1950, 0) = static_cast<float>(y);
  for (int y = 1800; y <= 1990; ++y) table(y - 1800, 1) = -static_cast<float>(y);
  // The spliced series covers 1800..1990, 191 years, starting at the earliest nest's first year.
  std::vector<float> spliced(191, 0.0f);
  linkit(table, spliced, spans);
  for (int y = 1800; y <= 1990; ++y) {
    const float expected = y < 1950 ? -static_cast<float>(y) : static_cast<float>(y);
    ASSERT_EQ(spliced[static_cast<std::size_t>(y - 1800)], expected) << y;
  }
  // linkit also shifts column 0 in place so that row r means year 1800+r: rows 0..149 (1800..1949)
  // become spliced_missing, and 1950 moves from row 0 to row 150.
  for (int r = 0; r < 150; ++r) EXPECT_EQ(table(r, 0), spliced_missing) << r;
  for (int y = 1950; y <= 1990; ++y) EXPECT_EQ(table(y - 1800, 0), static_cast<float>(y)) << y;
}

TEST(Linkit, UncoveredYearsAreMissing) {
  // The two spans leave 1911..1949 covered by no nest.
  const std::vector<YearSpan> spans = {{1950, 1960}, {1900, 1910}};
  std::vector<float> data(2 * 61, 0.0f);
  MatrixView<float> table(data.data(), 61, 2);
  for (int j = 0; j < 11; ++j) {
    table(j, 0) = 1.0f;
    table(j, 1) = 2.0f;
  }
  // Preset to 5.0 so the uncovered years must be written as spliced_missing, not merely skipped.
  std::vector<float> spliced(61, 5.0f);
  linkit(table, spliced, spans);
  for (int y = 1900; y <= 1960; ++y) {
    const float expected = y <= 1910 ? 2.0f : (y >= 1950 ? 1.0f : spliced_missing);
    EXPECT_EQ(spliced[static_cast<std::size_t>(y - 1900)], expected) << y;
  }
}

// Partial autocorrelations from the Yule-Walker equations of each order,
// solved by Gaussian elimination in double precision: an independent check of
// the Durbin-Levinson recursion.
std::vector<double> yule_walker_pacf(const std::vector<double>& ac, int orders) {
  // For each order k it solves the k-by-k Toeplitz system R phi = (ac[0..k-1]) and keeps the last
  // coefficient phi_kk; ac[0] is lag 1, so ac needs at least `orders` entries.
  std::vector<double> result;
  for (int k = 1; k <= orders; ++k) {
    std::vector<std::vector<double>> a(static_cast<std::size_t>(k),
                                       std::vector<double>(static_cast<std::size_t>(k + 1)));
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < k; ++j) {
        // The diagonal holds lag 0 (1.0) and off-diagonal entry (i,j) holds lag |i-j|, stored at
        // index |i-j|-1.
        a[i][j] = i == j ? 1.0 : ac[static_cast<std::size_t>(std::abs(i - j) - 1)];
      }
      a[i][k] = ac[static_cast<std::size_t>(i)];
    }
    // Forward elimination without pivoting; the Toeplitz autocorrelation matrix has a unit
    // diagonal.
    for (int p = 0; p < k; ++p) {
      for (int i = p + 1; i < k; ++i) {
        const double f = a[i][p] / a[p][p];
        for (int j = p; j <= k; ++j) a[i][j] -= f * a[p][j];
      }
    }
    std::vector<double> phi(static_cast<std::size_t>(k));
    // Back-substitution from the last row upward fills phi.
    for (int i = k - 1; i >= 0; --i) {
      double s = a[i][k];
      for (int j = i + 1; j < k; ++j) s -= a[i][j] * phi[j];
      phi[i] = s / a[i][i];
    }
    result.push_back(phi[static_cast<std::size_t>(k - 1)]);
  }
  return result;
}

TEST(Acf, AlternatingSeriesByHand) {
  // z = 1, -1, ... (mean 0, s 1): ac(k) = (n - k)(-1)^k / n.
  std::vector<float> x = {3, 1, 3, 1, 3, 1, 3, 1, 3, 1};
  const std::vector<float> original = x;
  std::vector<float> ac(3), pac(3), bands(3);
  // A maximum lag of 2 fills three lags, so each output needs one entry more than that argument.
  acf(x, 2, ac, pac, bands);
  // For lag 1: (10 - 1)(-1)/10 = -0.9.
  EXPECT_NEAR(ac[0], -0.9f, 1e-6f);
  EXPECT_NEAR(ac[1], 0.8f, 1e-6f);
  EXPECT_NEAR(ac[2], -0.7f, 1e-6f);
  // pac(2) = (0.8 - 0.81) / (1 - 0.81).
  EXPECT_NEAR(pac[0], -0.9f, 1e-6f);
  EXPECT_NEAR(pac[1], -0.01f / 0.19f, 1e-5f);
  // Bartlett: 2/sqrt(10), 2 sqrt(1 + 2 * 0.81)/sqrt(10), 2 sqrt(1 + 2 (0.81 + 0.64))/sqrt(10).
  EXPECT_NEAR(bands[0], 2.0 / std::sqrt(10.0), 1e-6);
  EXPECT_NEAR(bands[1], 2.0 * std::sqrt(2.62) / std::sqrt(10.0), 1e-5);
  EXPECT_NEAR(bands[2], 2.0 * std::sqrt(3.9) / std::sqrt(10.0), 1e-5);
  // acf must leave the input series exactly as it was.
  EXPECT_EQ(x, original);
}

TEST(Acf, ElevenLagsAgreeWithYuleWalker) {
  std::vector<float> x(60);
  // A fixed seed makes the linear congruential noise, and so the expected values, the same on
  // every run.
  unsigned state = 12345;
  float previous = 0;
  for (float& v : x) {
    state = state * 1103515245u + 12345u;
    // Fifteen bits of the state are scaled to [-0.5, 0.5).
    const float noise = static_cast<float>((state >> 16) & 0x7fff) / 32768.0f - 0.5f;
    // An AR(1) recursion with coefficient 0.6 gives a positively autocorrelated series; the offset
    // of 10 gives it a nonzero mean.
    previous = 0.6f * previous + noise;
    v = 10.0f + previous;
  }
  const std::vector<float> original = x;
  std::vector<float> ac(11, -7), pac(11, -7), bands(11, -7);
  acf(x, 10, ac, pac, bands);
  std::vector<double> acd(ac.begin(), ac.end());
  // Double-precision reference partial autocorrelations built from acf's own float
  // autocorrelations.
  const std::vector<double> reference = yule_walker_pacf(acd, 11);
  for (std::size_t k = 0; k < 11; ++k) EXPECT_NEAR(pac[k], reference[k], 2e-5) << k;
  // Here the series may come back differing only by rounding, up to 2e-6.
  for (std::size_t k = 0; k < 60; ++k) EXPECT_NEAR(x[k], original[k], 2e-6f) << k;
}

TEST(Acf, SeriesWithoutSpreadIsLeftAlone) {
  // A constant series has zero spread: ac and pac must come back as 0 instead of the -7 they were
  // preset to.
  std::vector<float> x(12, 4.5f);
  std::vector<float> ac(11, -7), pac(11, -7), bands(11, -7);
  acf(x, 10, ac, pac, bands);
  for (std::size_t k = 0; k < 11; ++k) {
    EXPECT_EQ(ac[k], 0.0f);
    EXPECT_EQ(pac[k], 0.0f);
  }
  EXPECT_EQ(x, std::vector<float>(12, 4.5f));
}

// A double-precision Pearson correlation over a.size() pairs, used as the independent reference
// for rectboot and the listing rows.
double reference_pearson(const std::vector<float>& a, const std::vector<float>& b) {
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= static_cast<double>(a.size());
  mb /= static_cast<double>(a.size());
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

// Three nests ending in 1959: nest 1 from 1950 (ten years), nest 2 from 1940
// agreeing with it, nest 3 from 1930 running against it.
struct ThreeNests {
  // Column k of recon puts row 0 at nest k's first year, so 1950..1959 sits at rows 0..9, 10..19
  // and 20..29 of columns 0, 1 and 2.
  std::vector<YearSpan> spans = {{1950, 1959}, {1940, 1959}, {1930, 1959}};
  std::vector<float> data = std::vector<float>(3 * 30, 0.0f);
  MatrixView<float> recon{data.data(), 30, 3};
  std::vector<float> x1, x2, x3;  // each at nest 1's years
  ThreeNests() {
    // Alternating values give a negative lag-1 autocorrelation, so R1 = R2 = 0.
    const float nest1[10] = {1.0f, -1.2f, 0.9f, -0.8f, 1.1f, -1.0f, 1.3f, -0.7f, 0.8f, -1.1f};
    for (int j = 0; j < 10; ++j) {
      const float v = nest1[j];
      // Nest 2 is nest 1 shifted by +0.3 every third year and -0.2 otherwise, so the two correlate
      // strongly.
      const float w = v + (j % 3 == 0 ? 0.3f : -0.2f);
      x1.push_back(v);
      x2.push_back(w);
      // Nest 3 negates nest 1 and adds -0.6, 0 or +0.6, so its correlation with nest 1 is
      // negative.
      x3.push_back(-v + 0.6f * static_cast<float>((j * 5) % 3 - 1));
      recon(j, 0) = v;
      recon(10 + j, 1) = w;
      recon(20 + j, 2) = x3.back();
    }
    // Years before 1950 get values unlike the overlap, so reading rows off the common years would
    // change the correlations.
    for (int j = 0; j < 10; ++j) recon(j, 1) = 0.5f * static_cast<float>(j);
    for (int j = 0; j < 20; ++j) recon(j, 2) = 2.0f;
  }
};

TEST(Rectify, MaskAndScreeningFileLines) {
  ThreeNests nests;
  // Preset to 9 so every entry must be overwritten.
  std::vector<int> mask(3, 9);
  std::vector<float> work(20);
  std::string listing;
  rectify(nests.recon, nests.spans, mask, 0.5f, 12, work, listing);
  // Nest 1 is always kept; nest 2 passes the 0.5 threshold and nest 3, with a negative
  // correlation, does not.
  EXPECT_EQ(mask, (std::vector<int>{1, 1, 0}));

  // Neff = (1 - 0)/(1 + 0) * 10 = 10 with both lag-1 autocorrelations negative.
  const double r2 = reference_pearson(nests.x1, nests.x2);
  const double r3 = reference_pearson(nests.x1, nests.x3);
  const Format row("(i5,' vs',i2,i8,i7,f12.3,a1,i10,2f8.3,i7,f10.3,f11.6)");
  auto row_text = [&](int k, int first, double r, const char* mark) {
    const float rf = static_cast<float>(r);
    // With Neff 10 the t statistic has 10 - 2 = 8 degrees of freedom.
    const float t = rf / std::sqrt((1.0f - rf * rf) / 8.0f);
    // The R1 and R2 columns print as zero and the probability comes from prob with the same t and
    // 8 degrees of freedom.
    return row.write({k, 1, first, 1959, rf, mark, 10, 0.0f, 0.0f, 10, t, prob(2, t, 8, 0)});
  };
  const std::string expected =
      "\n"
      " Grid point:    12   First NestMask:  1 1 1\n"
      " Correlation threshold between nest #1 and the rest:  0.50\n"
      " Correlations of nest #1 with all the rest:\n"
      "     Nest     Nest Period    Correlation    Nyrs     R1      R2    Neff    T-Stat     Prob\n" +
      row_text(2, 1940, r2, "*") + row_text(3, 1930, r3, " ") +
      " Grid point:    12   Final NestMask:  1 1 0\n";
  EXPECT_EQ(listing, expected);
}

TEST(Rectify, CorrelationEqualToThresholdIsKept) {
  ThreeNests nests;
  std::vector<float> corr(2);
  std::vector<float> work(20);
  // rectboot supplies the exact float correlation that rectify itself computes, so the threshold
  // below equals it bit for bit.
  rectboot(nests.recon, nests.spans, corr, work);
  std::vector<int> mask(3);
  std::string listing;
  rectify(nests.recon, nests.spans, mask, corr[0], 1, work, listing);
  EXPECT_EQ(mask[1], 1);
  // The mark follows the f12.3 correlation, in column 38 of the row.
  const std::size_t row = listing.find("\n    2 vs 1");
  ASSERT_NE(row, std::string::npos);
  // The row starts one character past the newline, and column 38 is zero-based offset 37.
  EXPECT_EQ(listing[row + 1 + 37], '*') << listing;
}

TEST(Rectify, PerfectAgreementIsSignificant) {
  // Nest 2 equal to nest 1 over its years: r = 1, t infinite, probability 0.
  std::vector<YearSpan> spans = {{1950, 1959}, {1940, 1959}};
  std::vector<float> data(2 * 20, 0.0f);
  MatrixView<float> recon(data.data(), 20, 2);
  for (int j = 0; j < 10; ++j) {
    recon(j, 0) = static_cast<float>(j * j % 7);
    recon(10 + j, 1) = recon(j, 0);
    // The 1940s rows lie outside nest 1's years and must not enter the correlation.
    recon(j, 1) = 1.0f;
  }
  std::vector<int> mask(2);
  std::vector<float> work(20);
  std::string listing;
  // r = 1 passes the 0.9 threshold even though t divides by 1 - r^2 = 0.
  rectify(recon, spans, mask, 0.9f, 3, work, listing);
  EXPECT_EQ(mask[1], 1);
  EXPECT_EQ(listing.find("nan"), std::string::npos);
  EXPECT_EQ(listing.find("NaN"), std::string::npos);
  EXPECT_NE(listing.find("   0.000000\n"), std::string::npos) << listing;
}

TEST(Rectify, NoDegreesOfFreedomGiveNoProbability) {
  // Nest 1 is one smooth wave over 50 years (lag-1 autocorrelation 0.99);
  // nest 2 follows it with a little added. The smoother nest 2 is, the
  // fewer effective years remain: Neff - 2 degrees of freedom of 0 or below
  // have no t distribution, so the probability is not a number, whatever
  // its correlation; the mask still follows the correlation alone.
  struct Case {
    const char* what;
    float alternating;  // amplitude of a (-1)^t term added to nest 2
    float slow;         // amplitude of a smooth cosine added to nest 2
    int neff;
    bool defined;
  };
  const Case cases[] = {
      {"smooth: Neff 0", 0.0f, 0.3f, 0, false},
      {"Neff 1", 0.1f, 0.0f, 1, false},
      {"Neff 2, no degree of freedom", 0.15f, 0.0f, 2, false},
      {"Neff 4, two degrees of freedom", 0.2f, 0.0f, 4, true},
  };
  const double pi = 3.14159265358979;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<YearSpan> spans = {{1931, 1980}, {1901, 1980}};
    std::vector<float> data(2 * 80, 0.0f);
    MatrixView<float> recon(data.data(), 80, 2);
    for (int j = 0; j < 50; ++j) {
      // One full sine period over the 50 years 1931..1980 gives a lag-1 autocorrelation near 1.
      const double angle = 2.0 * pi * j / 49.0;
      recon(j, 0) = static_cast<float>(std::sin(angle));
      // Nest 2 starts in 1901, so its 1931..1980 values sit at rows 30..79.
      recon(30 + j, 1) = static_cast<float>(std::sin(angle) + c.slow * std::cos(angle) +
                                            c.alternating * (j % 2 == 0 ? 1.0 : -1.0));
    }
    // The same rows are checked at a passing and a failing threshold, so the mask depends on the
    // correlation alone and not on whether the probability is defined.
    for (float threshold : {0.5f, 0.999f}) {
      std::vector<int> mask(2);
      std::vector<float> work(100);
      std::string listing;
      rectify(recon, spans, mask, threshold, 1, work, listing);
      EXPECT_EQ(mask[1], threshold == 0.5f ? 1 : 0) << listing;
      const std::size_t at = listing.find("\n    2 vs 1");
      ASSERT_NE(at, std::string::npos) << listing;
      // The row runs from just after the newline up to the next newline.
      const std::string row = listing.substr(at + 1, listing.find('\n', at + 1) - at - 1);
      // Neff is the i7 field in columns 65-71, the probability the f11.6 field in 82-92.
      EXPECT_EQ(std::stoi(row.substr(64, 7)), c.neff) << row;
      const std::string p = row.substr(81, 11);
      if (c.defined) {
        EXPECT_GT(std::stod(p), 0.0) << row;
        EXPECT_LT(std::stod(p), 1.0) << row;
      } else {
        EXPECT_EQ(p, "        NaN") << row;
      }
    }
  }
}

TEST(Rectify, MaskLinesWrapAfterThirtyNests) {
  std::vector<YearSpan> spans;
  // Nest k starts 10k years before 1950 and every nest ends in 1969, so 32 nests need more than
  // one mask line.
  for (int k = 0; k < 32; ++k) spans.push_back({1950 - 10 * k, 1969});
  // The longest nest, starting in 1640, has 20 + 10*31 = 330 years, which sets the row count.
  const int rows = 20 + 10 * 31;
  std::vector<float> data(static_cast<std::size_t>(32 * rows), 0.0f);
  MatrixView<float> recon(data.data(), rows, 32);
  for (int k = 0; k < 32; ++k) {
    for (int j = 0; j < spans[static_cast<std::size_t>(k)].length(); ++j) {
      recon(j, k) = static_cast<float>((j * 7) % 11);
    }
  }
  std::vector<int> mask(32);
  std::vector<float> work(40);
  std::string listing;
  // A threshold of 0 is passed; only the first mask line and its wrap are checked.
  rectify(recon, spans, mask, 0.0f, 5, work, listing);
  std::string flags;
  for (int k = 0; k < 30; ++k) flags += " 1";
  // Thirty flags fill the first mask line; the last two go on a continuation line indented 37
  // spaces, under the first flag.
  const std::string expected_first = "\n Grid point:     5   First NestMask: " + flags + "\n" +
                                     std::string(37, ' ') + " 1 1\n";
  EXPECT_EQ(listing.substr(0, expected_first.size()), expected_first);
}

TEST(Rectboot, CorrelationsOverNestOnesYears) {
  ThreeNests nests;
  std::vector<float> corr(2, -5.0f);
  std::vector<float> work(20);
  rectboot(nests.recon, nests.spans, corr, work);
  // One correlation per nest after the first, taken over nest 1's years 1950..1959.
  EXPECT_NEAR(corr[0], reference_pearson(nests.x1, nests.x2), 2e-6);
  EXPECT_NEAR(corr[1], reference_pearson(nests.x1, nests.x3), 2e-6);

  // A nest ending before nest 1 does enters with -99.999 in the years it lacks.
  std::vector<YearSpan> short_spans = {{1950, 1959}, {1940, 1956}};
  rectboot(nests.recon, short_spans, corr, work);
  std::vector<float> x2 = nests.x2;
  // Years 1957..1959 lie past the shorter nest's end and enter the reference as ordinary
  // aligned_missing values.
  for (int j = 7; j < 10; ++j) x2[static_cast<std::size_t>(j)] = aligned_missing;
  EXPECT_NEAR(corr[0], reference_pearson(nests.x1, x2), 2e-6);

  std::vector<float> untouched(2, -5.0f);
  // With nest 1 alone there is nothing to correlate, and the outputs keep their -5.0.
  rectboot(nests.recon, std::span<const YearSpan>(nests.spans).first(1), untouched, work);
  EXPECT_EQ(untouched, (std::vector<float>{-5.0f, -5.0f}));
}

}  // namespace
}  // namespace quorvane
