#include "methods/screening.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "methods/autoregressive.hpp"
#include "numerics/correlation.hpp"
#include "platform/stop.hpp"

namespace quorvane {
namespace {

float noise(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<float>((state >> 16) & 0x7fff) / 32768.0f - 0.5f;
}

// Chronologies on rows from `first_year`, in found order, with their headers
// numbered as found plus `header_offset`.
struct Chronologies {
  int first_year;
  int rows;
  std::vector<float> values;
  std::vector<int> depth;
  std::vector<YearSpan> spans;  // per header
  std::vector<int> found;
  Chronologies(int first, int n_rows, int n_chrons, int header_offset = 0)
      : first_year(first), rows(n_rows),
        values(static_cast<std::size_t>(n_rows * n_chrons), -9.99f),
        depth(static_cast<std::size_t>(n_rows * n_chrons), -99),
        spans(static_cast<std::size_t>(n_chrons + header_offset)) {
    for (int i = 0; i < n_chrons; ++i) found.push_back(i + header_offset);
  }
  MatrixView<float> plane() { return {values.data(), rows, static_cast<int>(found.size())}; }
  MatrixView<int> depths() { return {depth.data(), rows, static_cast<int>(found.size())}; }
  void set(int chron, int year, float value, int d = 5) {
    plane()(year - first_year, chron) = value;
    depths()(year - first_year, chron) = d;
  }
  // The pass as the run holds it: each chronology over its own years only.
  std::vector<float> packed;
  std::vector<std::size_t> starts;
  ChronologyPlane view() {
    packed.clear();
    starts.clear();
    for (std::size_t j = 0; j < found.size(); ++j) {
      const YearSpan own = spans[static_cast<std::size_t>(found[j])];
      starts.push_back(packed.size());
      for (int year = own.first; year <= own.last; ++year) {
        packed.push_back(plane()(year - first_year, static_cast<int>(j)));
      }
    }
    return {packed, starts, depths(), first_year, spans, found};
  }
};

struct Pool {
  int rows, cols;
  std::vector<float> values;
  std::vector<int> depth;
  std::vector<YearSpan> span;
  std::vector<int> source;
  std::vector<float> dist;
  std::vector<std::string> label;
  LagPool pool;
  Pool(int n_rows, int n_cols)
      : rows(n_rows), cols(n_cols), values(static_cast<std::size_t>(n_rows * n_cols), 3.0f),
        depth(static_cast<std::size_t>(n_rows * n_cols), 3), span(static_cast<std::size_t>(n_cols + 1)),
        source(static_cast<std::size_t>(n_cols)), dist(static_cast<std::size_t>(n_cols)),
        label(static_cast<std::size_t>(n_cols)) {
    pool.values = {values.data(), rows, cols};
    pool.depth = {depth.data(), rows, cols};
    pool.span = span;
    pool.source = source;
    pool.dist = dist;
    pool.label = label;
    for (int c = 0; c < cols; ++c) {
      dist[static_cast<std::size_t>(c)] = 100.0f + static_cast<float>(c);
      label[static_cast<std::size_t>(c)] = "column " + std::to_string(c);
    }
  }
};

TEST(Lagit, TwoLagsOfOneChronology) {
  // A chronology spanning 1700-1990 gives two columns spanning 1700-1989;
  // the t+1 column holds the 1701-1990 values in the rows of 1700-1989.
  Chronologies chron(1650, 400, 1);
  chron.spans[0] = {1700, 1990};
  for (int y = 1700; y <= 1990; ++y) chron.set(0, y, static_cast<float>(y), y % 7);
  Pool pool(400, 3);
  lagit(2, chron.view(), pool.pool);
  ASSERT_EQ(pool.pool.n, 2);
  EXPECT_EQ(pool.span[0], (YearSpan{1700, 1989}));
  EXPECT_EQ(pool.span[1], (YearSpan{1700, 1989}));
  EXPECT_EQ(pool.span[2], (YearSpan{1700, 1989}));
  MatrixView<float> v = pool.pool.values;
  MatrixView<int> d = pool.pool.depth;
  for (int y = 1700; y <= 1989; ++y) {
    ASSERT_EQ(v(y - 1650, 0), static_cast<float>(y));
    ASSERT_EQ(v(y - 1650, 1), static_cast<float>(y + 1));
    ASSERT_EQ(d(y - 1650, 1), (y + 1) % 7);
  }
  EXPECT_EQ(v(1990 - 1650, 0), pool_missing);
  EXPECT_EQ(v(1990 - 1650, 1), pool_missing);
  EXPECT_EQ(v(1699 - 1650, 0), pool_missing);
  EXPECT_EQ(d(1699 - 1650, 1), pool_depth_missing);
  // The column the pool does not use is not touched.
  EXPECT_EQ(v(0, 2), 3.0f);
}

TEST(Lagit, SpansSourcesAndOverallSpan) {
  struct Case {
    int nlag;
    std::vector<YearSpan> expected;
  };
  const Case cases[] = {
      {1, {{1710, 1980}, {1750, 1990}}},
      {-1, {{1710, 1980}, {1750, 1990}}},
      {3, {{1710, 1978}, {1710, 1978}, {1710, 1978}, {1750, 1988}, {1750, 1988}, {1750, 1988}}},
      {-3, {{1710, 1978}, {1710, 1978}, {1710, 1978}, {1750, 1988}, {1750, 1988}, {1750, 1988}}},
      {-2, {{1710, 1979}, {1710, 1979}, {1750, 1989}, {1750, 1989}}},
  };
  for (const Case& c : cases) {
    // Headers 4 and 5 are the ones found (the first four were not).
    Chronologies chron(1700, 300, 2, 4);
    chron.spans[4] = {1710, 1980};
    chron.spans[5] = {1750, 1990};
    for (int y = 1710; y <= 1980; ++y) chron.set(0, y, 1.0f + static_cast<float>(y));
    for (int y = 1750; y <= 1990; ++y) chron.set(1, y, -static_cast<float>(y));
    Pool pool(300, 6);
    lagit(c.nlag, chron.view(), pool.pool);
    const int m = std::abs(c.nlag);
    ASSERT_EQ(pool.pool.n, 2 * m) << c.nlag;
    for (int col = 0; col < 2 * m; ++col) {
      EXPECT_EQ(pool.span[static_cast<std::size_t>(col)], c.expected[static_cast<std::size_t>(col)])
          << c.nlag << " column " << col;
      EXPECT_EQ(pool.source[static_cast<std::size_t>(col)], col < m ? 4 : 5) << c.nlag;
    }
    EXPECT_EQ(pool.span[static_cast<std::size_t>(2 * m)],
              (YearSpan{1710, c.expected.back().last}))
        << c.nlag;
    // The third lag of the second chronology: the value two years on.
    if (m == 3) {
      EXPECT_EQ(pool.pool.values(1800 - 1700, 5), -1802.0f);
    }
  }
}

TEST(Lagit, RefusesWhatThePoolCannotHold) {
  Chronologies chron(1700, 100, 2);
  chron.spans[0] = {1700, 1790};
  chron.spans[1] = {1700, 1790};
  Pool small(100, 3);
  EXPECT_THROW(lagit(2, chron.view(), small.pool), std::invalid_argument);
  Pool enough(100, 6);
  EXPECT_THROW(lagit(0, chron.view(), enough.pool), std::invalid_argument);
  EXPECT_THROW(lagit(4, chron.view(), enough.pool), std::invalid_argument);
}

// The screening set-up: a climate target for 1901-1940, calibration
// 1901-1930 (30 years), and a pool of columns built from it, one chronology
// per column (NLAG 1), rows from 1900.
struct Screening {
  std::vector<float> target = std::vector<float>(40);
  std::vector<float> other = std::vector<float>(40);
  Pool pool{41, 8};
  std::vector<std::string> sites;
  ScreenWork work{8, 40};
  std::vector<float> screen_corr = std::vector<float>(8, -1.0f);
  std::string listing;
  int n = 0;
  Screening() {
    unsigned s1 = 7, s2 = 99;
    for (float& v : target) v = noise(s1);
    for (float& v : other) v = noise(s2);
  }
  float climate(int year) const { return target[static_cast<std::size_t>(year - 1901)]; }
  float unrelated(int year) const { return other[static_cast<std::size_t>(year - 1901)]; }
  // Adds a column over 1901-1940 with values f(year).
  template <class F>
  void add(F f, YearSpan span = {1901, 1940}) {
    for (int y = span.first; y <= span.last; ++y) pool.pool.values(y - 1900, n) = f(y);
    pool.span[static_cast<std::size_t>(n)] = span;
    pool.source[static_cast<std::size_t>(n)] = 10 + n;
    sites.push_back("PK CHRONOLOGY " + std::to_string(n + 1) + "   and more");
    ++n;
  }
  void finish() {
    pool.pool.n = n;
    YearSpan all{9999, -9999};
    for (int c = 0; c < n; ++c) {
      all.first = std::min(all.first, pool.span[static_cast<std::size_t>(c)].first);
      all.last = std::max(all.last, pool.span[static_cast<std::size_t>(c)].last);
    }
    // The pool's rows start in 1900 whatever its columns' spans.
    all.first = std::min(all.first, 1900);
    pool.span[static_cast<std::size_t>(n)] = all;
  }
  void run(ScreenSettings settings, int pass = 1) {
    const ScreenLabels labels{"JJA", "PDSI", sites};
    screen(pool.pool, target, 1901, 1901, 1930, settings, labels, pass, screen_corr, work,
           listing);
  }
  std::vector<int> kept_sources() const {
    return std::vector<int>(pool.source.begin(), pool.source.begin() + pool.pool.n);
  }
};

// Strong columns (k = 0.5: r about 0.94) and moderate ones (k = 4: r about
// 0.43, 0.39, 0.43), positive and negative: target + k * unrelated noise.
// With 30 years the critical r is 0.306 (two-tailed 10%), 0.463 (two-tailed
// 1%) and 0.423 (one-tailed 1%): the moderate columns pass at 90 and fail at
// 99, the strong ones pass everywhere in their own direction, so every
// screening ends in its first round.
void add_four(Screening& s) {
  s.add([&](int y) { return s.climate(y) + 0.5f * s.unrelated(y); });
  s.add([&](int y) { return -(s.climate(y) + 0.5f * s.unrelated(y)); });
  s.add([&](int y) { return s.climate(y) + 4.0f * s.unrelated(y); });
  s.add([&](int y) { return -(s.climate(y) + 4.0f * s.unrelated(y)); });
  s.finish();
}

TEST(Screen, TailsAndLevels) {
  {
    // The moderate columns lie where the table below says they do.
    Screening s;
    std::vector<float> x(30), y(30), w1(30), w2(30);
    for (int t = 0; t < 30; ++t) {
      x[static_cast<std::size_t>(t)] = s.climate(1901 + t) + 4.0f * s.unrelated(1901 + t);
      y[static_cast<std::size_t>(t)] = s.climate(1901 + t);
    }
    for (float r : {pearsn(x, y).r, spear(x, y, w1, w2).rs, robcor1(x, y, w1, w2).r}) {
      EXPECT_GT(r, 0.36f);
      EXPECT_LT(r, 0.44f);
    }
    EXPECT_LT(spear(x, y, w1, w2).rs, 0.423f);
  }
  struct Case {
    const char* what;
    int screen, ntail;
    std::vector<int> kept;  // sources: 10 strong +, 11 strong -, 12 moderate +, 13 moderate -
  };
  const Case cases[] = {
      {"two tails at 90", 90, 2, {10, 11, 12, 13}},
      {"two tails at 99", 99, 2, {10, 11}},
      {"positive tail at 90", 90, 1, {10, 12}},
      {"positive tail at 99", 99, 1, {10}},
      {"negative tail at 90", 90, -1, {11, 13}},
      {"negative tail at 99", 99, -1, {11}},
      {"bare limit -30, negative tail", -30, -1, {11, 13}},
      {"bare limit -30, positive tail", -30, 1, {10, 12}},
      {"bare limit -50, both tails", -50, 2, {10, 11}},
      {"bare limit with no tail set keeps nothing", -30, 0, {}},
  };
  for (const Case& c : cases) {
    Screening s;
    add_four(s);
    s.run({1, 0, c.screen, c.ntail});
    EXPECT_EQ(s.kept_sources(), c.kept) << c.what;
    // One round only: one summary line.
    std::size_t summaries = 0;
    for (std::size_t at = s.listing.find("==> SIGNIFICANT"); at != std::string::npos;
         at = s.listing.find("==> SIGNIFICANT", at + 1)) {
      ++summaries;
    }
    EXPECT_EQ(summaries, 1u) << c.what;
  }
}

TEST(Screen, ScreenCorrIsTheMeanOfTheThree) {
  Screening s;
  add_four(s);
  s.run({1, 0, 90, 2});
  ASSERT_EQ(s.pool.pool.n, 4);
  std::vector<float> x(30), y(30), w1(30), w2(30);
  for (int k = 0; k < 4; ++k) {
    for (int t = 0; t < 30; ++t) {
      // Columns were kept in place: nothing moved.
      x[static_cast<std::size_t>(t)] = s.pool.pool.values(1 + t, k);
      y[static_cast<std::size_t>(t)] = s.climate(1901 + t);
    }
    const float mean =
        (pearsn(x, y).r + spear(x, y, w1, w2).rs + robcor1(x, y, w1, w2).r) / 3.0f;
    EXPECT_FLOAT_EQ(s.screen_corr[static_cast<std::size_t>(k)], mean) << k;
  }
  EXPECT_EQ(s.screen_corr[4], 0.0f);
}

TEST(Screen, PrewhiteningBothSides) {
  // With ARMOD -1 the correlations are those of the AR(1) residuals of both
  // sides over the calibration years.
  Screening s;
  s.add([&](int y) {
    return s.climate(y) + 2.0f * s.unrelated(y) + 0.05f * static_cast<float>(y - 1900);
  });
  s.finish();
  std::vector<float> x(30), y(30), w1(30), w2(30);
  for (int t = 0; t < 30; ++t) {
    x[static_cast<std::size_t>(t)] = s.pool.pool.values(1 + t, 0);
    y[static_cast<std::size_t>(t)] = s.climate(1901 + t);
  }
  ArWork ar;
  ar_coefficients coefficients{};
  armod(x, 1901, 1901, 1930, 1930, 1, coefficients, ar);
  coefficients = {};
  armod(y, 1901, 1901, 1930, 1930, 1, coefficients, ar);
  const float mean = (pearsn(x, y).r + spear(x, y, w1, w2).rs + robcor1(x, y, w1, w2).r) / 3.0f;
  s.run({1, -1, 0, 2});
  ASSERT_EQ(s.pool.pool.n, 1);
  EXPECT_FLOAT_EQ(s.screen_corr[0], mean);
}

TEST(Screen, PerfectCorrelationsPassAtAnyLevel) {
  Screening s;
  s.add([&](int y) { return s.climate(y); });
  s.add([&](int y) { return 3.0f - 2.0f * s.climate(y); });
  s.finish();
  s.run({1, 0, 99, 2});
  EXPECT_EQ(s.kept_sources(), (std::vector<int>{10, 11}));
  EXPECT_EQ(s.listing.find("NaN"), std::string::npos);
}

TEST(Screen, NegativeCorrelationFailsThePositiveTail) {
  // Probability 1.0 whatever its size: the rounds run down to 0 and stop
  // with nothing kept.
  Screening s;
  s.add([&](int y) { return -s.climate(y); });
  s.finish();
  s.run({1, 0, 90, 1});
  EXPECT_EQ(s.pool.pool.n, 0);
  EXPECT_EQ(s.pool.span[0], (YearSpan{9999, -9999}));
  EXPECT_NE(s.listing.find("AT  0.0 % LEVEL +1 TAILED"), std::string::npos);
  EXPECT_EQ(s.listing.find("AT -5.0"), std::string::npos);
}

TEST(Screen, RobustFailureFlagNeverPasses) {
  // More than half of the calibration values equal: the robust correlation
  // cannot be formed (-9.99), while Pearson and Spearman are strongly
  // negative. It would pass a bare limit of -30 on the negative tail, and a
  // halved flag probability would pass any level below 50.
  for (int level : {-30, 40}) {
    Screening s;
    s.add([&](int y) {
      const int t = y - 1901;
      return t < 18 ? 0.0f : -static_cast<float>(t);
    });
    s.finish();
    // The target follows the column closely.
    for (int t = 0; t < 40; ++t) {
      s.target[static_cast<std::size_t>(t)] =
          (t < 18 ? 0.0f : static_cast<float>(t)) + 0.01f * s.other[static_cast<std::size_t>(t)];
    }
    s.run({1, 0, level, -1});
    EXPECT_EQ(s.pool.pool.n, 0) << level;
    EXPECT_NE(s.listing.find(" -9.990 "), std::string::npos) << s.listing;
  }
}

TEST(Screen, RoundsRelaxUntilSomethingPasses) {
  // A column without spread never passes (Pearson 0 with probability 1, no
  // robust correlation); a weak one passes once the level is low enough.
  Screening s;
  s.add([&](int) { return 2.0f; });
  s.add([&](int y) { return s.climate(y) + 12.0f * s.unrelated(y); });
  s.finish();
  s.run({1, 0, 90, 2});
  ASSERT_EQ(s.kept_sources(), (std::vector<int>{11}));
  std::vector<std::string> levels;
  for (std::size_t at = s.listing.find(" AT"); at != std::string::npos;
       at = s.listing.find(" AT", at + 1)) {
    levels.push_back(s.listing.substr(at + 3, 5));
  }
  ASSERT_GE(levels.size(), 2u);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(std::stof(levels[i]), 90.0f - 5.0f * static_cast<float>(i));
  }
  // Every round prints the rows again: two rows per round.
  std::size_t rows = 0;
  for (std::size_t at = s.listing.find("  JJA"); at != std::string::npos;
       at = s.listing.find("  JJA", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 2 * levels.size());
}

TEST(Screen, TableLinesOfThePass) {
  Screening s;
  s.add([&](int y) { return s.climate(y); });
  s.finish();
  s.run({1, 0, 90, 2});
  EXPECT_EQ(
      s.listing,
      "\n"
      " --------------- CORRELATIONS WITH PDSI ---------------------- PEARSON, SPEARMAN, ROBUST "
      "PEARSON ------------------\n"
      " MONTH       TREE-RING SITE                <---     YR  T    --->   <---    YR T+1    --->   "
      "<---    YR T+2    --->\n"
      "  JJA     1 CHRONOLOGY 1   a  1901  1930    1.000*  1.000*  1.000*   0.000_  0.000_  0.000_"
      "   0.000_  0.000_  0.000_\n"
      "\n"
      "   ==> SIGNIFICANT TREE-RING VARIABLES FOUND (ONLY THOSE WITH THREE *):     1  AT 90.0 % "
      "LEVEL  2 TAILED\n"
      "\n");

  Screening later;
  later.add([&](int y) { return later.climate(y); });
  later.finish();
  later.run({1, 0, 90, 1}, 2);
  EXPECT_TRUE(later.listing.empty());
  EXPECT_EQ(later.pool.pool.n, 1);
}

TEST(Screen, PositiveTailSummary) {
  Screening s;
  s.add([&](int y) { return s.climate(y); });
  s.finish();
  s.run({1, 0, 95, 1});
  EXPECT_NE(s.listing.find(":     1  AT 95.0 % LEVEL +1 TAILED\n\n"), std::string::npos)
      << s.listing;
}

TEST(Screen, NegativeNlagKeepsOnlyTheLaterLag) {
  // NLAG -2: the lag t column equals the climate but cannot be kept; the t+1
  // column (next year's ring, here last year's climate) is what is screened.
  Chronologies chron(1900, 41, 1);
  chron.spans[0] = {1900, 1940};
  Screening s;
  for (int y = 1900; y <= 1940; ++y) {
    chron.set(0, y, y == 1900 ? 0.0f : s.climate(y));
  }
  lagit(-2, chron.view(), s.pool.pool);
  s.sites.push_back("PK CHRONOLOGY 1   and more");
  s.pool.label[0] = "lag t";
  s.pool.label[1] = "lag t+1";
  s.run({-2, 0, 0, 2});
  // At level 0 anything with a probability below 1 passes: the t+1 column.
  ASSERT_EQ(s.pool.pool.n, 1);
  EXPECT_EQ(s.pool.label[0], "lag t+1");
  EXPECT_EQ(s.pool.span[0], (YearSpan{1900, 1939}));
  EXPECT_NE(s.listing.find("  1930    0.000_  0.000_  0.000_ "), std::string::npos) << s.listing;
}

TEST(Screen, CompactionCarriesEverythingAlong) {
  // Column 0 (1900-1940) fails, columns 1 (1901-1935) and 2 (1901-1938) are
  // kept: the pool then starts in 1901, one row later.
  Screening s;
  s.add([&](int y) { return y > 1930 ? 5.0f : 2.0f; }, {1900, 1940});
  s.add([&](int y) { return s.climate(y) + (y > 1930 ? 7.0f : 0.0f); }, {1901, 1935});
  s.add([&](int y) { return -s.climate(y); }, {1901, 1938});
  s.finish();
  s.run({1, 0, 99, 2});
  ASSERT_EQ(s.pool.pool.n, 2);
  EXPECT_EQ(s.kept_sources(), (std::vector<int>{11, 12}));
  EXPECT_EQ(s.pool.dist[0], 101.0f);
  EXPECT_EQ(s.pool.dist[1], 102.0f);
  EXPECT_EQ(s.pool.label[0], "column 1");
  EXPECT_EQ(s.pool.label[1], "column 2");
  EXPECT_EQ(s.pool.span[0], (YearSpan{1901, 1935}));
  EXPECT_EQ(s.pool.span[1], (YearSpan{1901, 1938}));
  EXPECT_EQ(s.pool.span[2], (YearSpan{1901, 1938}));
  MatrixView<float> v = s.pool.pool.values;
  // Row 0 is now 1901.
  EXPECT_EQ(v(1910 - 1901, 0), s.climate(1910));
  EXPECT_EQ(v(1935 - 1901, 0), s.climate(1935) + 7.0f);
  EXPECT_EQ(v(1901 - 1901, 1), -s.climate(1901));
  EXPECT_EQ(v(1938 - 1901, 1), -s.climate(1938));
  // Below the pool's last year nothing of the old rows survives.
  for (int r = 1938 - 1901 + 1; r < 41; ++r) {
    EXPECT_EQ(v(r, 0), pool_missing) << r;
    EXPECT_EQ(v(r, 1), pool_missing) << r;
  }
}

TEST(Screen, LimitsStopTheProgram) {
  {
    Pool big(41, 501);
    big.pool.n = 501;
    std::vector<float> target(40), corr(501);
    ScreenWork work(501, 40);
    std::string listing;
    try {
      screen(big.pool, target, 1901, 1901, 1930, {1, 0, 90, 2}, {"JJA", "PDSI", {}}, 1, corr,
             work, listing);
      FAIL() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.console,
                "\n > Error in Sbr Screen: too many series for internal mxss dimension:   501\n");
      EXPECT_FALSE(stop.pause.has_value());
    }
  }
  {
    Screening s;
    s.add([&](int y) { return s.climate(y); });
    s.finish();
    std::vector<float> long_target(601);
    try {
      screen(s.pool.pool, long_target, 1901, 1901, 1930, {1, 0, 90, 2}, {"JJA", "PDSI", {}}, 1,
             s.screen_corr, s.work, s.listing);
      FAIL() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(
          stop.console,
          "\n > Error in Sbr Screen: too many climate years for internal mxp1 dimension:   601\n");
    }
  }
}

TEST(Screen, ColumnsLackingCalibrationYearsAreNotScreened) {
  {
    // The climate starts in 1890 and the calibration in 1895, but the pool's
    // column only in 1901. The climate holds -9.99 in 1890-1900 as well, so
    // correlating the column's fill values with it would find a strong
    // agreement made of nothing but fills.
    Screening s;
    s.add([&](int y) { return s.climate(y); });
    s.finish();
    std::vector<float> climate(51, 0.0f);
    for (int t = 0; t < 40; ++t) climate[static_cast<std::size_t>(t + 11)] = s.target[static_cast<std::size_t>(t)];
    for (int t = 0; t < 11; ++t) climate[static_cast<std::size_t>(t)] = -9.99f;
    screen(s.pool.pool, climate, 1890, 1895, 1930, {1, 0, 90, 2}, {"JJA", "PDSI", s.sites}, 1,
           s.screen_corr, s.work, s.listing);
    EXPECT_EQ(s.pool.pool.n, 0);
    EXPECT_NE(s.listing.find("\n   ==> TREE-RING SERIES     1 CHRONOLOGY 1   a YR T   SPANS  1901  1940 -- "
                             "CALIBRATION YEARS MISSING, NOT SCREENED\n"),
              std::string::npos)
        << s.listing;
    EXPECT_NE(s.listing.find("  1895  1930    0.000_  0.000_  0.000_   0.000_"), std::string::npos) << s.listing;
  }
  {
    // Two lags of two chronologies; the second chronology's t+1 column ends
    // in 1925, before the calibration does: only that column is refused, the
    // others are screened as usual.
    Screening s;
    s.add([&](int y) { return s.climate(y); });
    s.add([&](int y) { return s.climate(y) + 0.5f * s.unrelated(y); });
    s.add([&](int y) { return -s.climate(y); });
    s.add([&](int y) { return s.climate(y); }, {1901, 1925});
    s.finish();
    s.run({2, 0, 90, 2});
    EXPECT_EQ(s.kept_sources(), (std::vector<int>{10, 11, 12}));
    const std::string head =
        "\n"
        "   ==> TREE-RING SERIES     2 CHRONOLOGY 2   a YR T+1 SPANS  1901  1925 -- "
        "CALIBRATION YEARS MISSING, NOT SCREENED\n"
        "\n"
        " --------------- CORRELATIONS WITH PDSI ";
    EXPECT_EQ(s.listing.substr(0, head.size()), head) << s.listing;
    EXPECT_NE(s.listing.find("  JJA     2 CHRONOLOGY 2   a  1901  1930   -1.000* -1.000* -1.000*   0.000_  0.000_  "
                             "0.000_   0.000_  0.000_  0.000_\n"),
              std::string::npos)
        << s.listing;
    // A later pass refuses the column alike, without a line.
    Screening later;
    later.add([&](int y) { return later.climate(y); }, {1901, 1925});
    later.finish();
    later.run({1, 0, 90, 2}, 2);
    EXPECT_EQ(later.pool.pool.n, 0);
    EXPECT_TRUE(later.listing.empty());
  }
}

}  // namespace
}  // namespace quorvane
