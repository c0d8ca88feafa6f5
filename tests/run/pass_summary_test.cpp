#include "run/pass_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "splice_fixture.hpp"
#include "stage_fixture.hpp"

namespace quorvane {
namespace {

using testing::StageFixture;

TEST(Percentiles, PositionsInSinglePrecision) {
  struct Case {
    int n, m1, m2, i05, i95;
  } cases[] = {
      {1, 1, 1, 1, 1},       {2, 1, 2, 1, 2},        {10, 5, 6, 1, 10},      {20, 10, 11, 1, 19},
      {50, 25, 26, 2, 48},   {100, 50, 51, 4, 95},   {300, 150, 151, 14, 285},
  };
  for (const Case& c : cases) {
    const PercentilePositions p = percentile_positions(c.n);
    EXPECT_EQ(p.m1, c.m1) << c.n;
    EXPECT_EQ(p.m2, c.m2) << c.n;
    EXPECT_EQ(p.i05, c.i05) << c.n;
    EXPECT_EQ(p.i95, c.i95) << c.n;
  }
}

TEST(Percentiles, HundredValuesGiveTheFourthAndNinetyFifth) {
  std::vector<float> v(100);
  for (int k = 0; k < 100; ++k) v[static_cast<std::size_t>(k)] = static_cast<float>((k * 37) % 100 + 1);  // 1..100 shuffled
  const Percentiles p = percentiles(v);
  EXPECT_FLOAT_EQ(p.median, 50.5f);
  EXPECT_FLOAT_EQ(p.lower, 4.0f);
  EXPECT_FLOAT_EQ(p.upper, 95.0f);
  std::vector<float> ten{10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  const Percentiles q = percentiles(ten);  // mean of the 5th and 6th, smallest, largest
  EXPECT_FLOAT_EQ(q.median, 5.5f);
  EXPECT_FLOAT_EQ(q.lower, 1.0f);
  EXPECT_FLOAT_EQ(q.upper, 10.0f);
}

// Pass 1 accepted three nests from 1700, 1720 and 1750 to 1799 and dropped
// the second; a later pass (the last) left other spans behind in `current`.
Splicing three_nests(int nboot) {
  Splicing s;
  s.rows = 100;
  s.replicate_rows = 100;
  s.start_month(nboot);
  s.nest_mask = {1, 0, 1};
  s.nest1_length = 28.0f;
  s.observed.n_before_mask = 3;
  s.observed.n_accepted = 2;
  s.observed.model_span = {{1750, 1799}, {1700, 1799}};
  s.observed.ifyr = 1700;
  s.observed.ilyr = 1799;
  s.observed.spliced_length = 100;
  s.observed.tree_ring_length = 100;
  s.current = s.observed;
  s.current.model_span = {{1790, 1799}};
  s.current.n_accepted = 1;
  s.corr(1, 1) = 0.8f;
  s.corr(2, 1) = 0.3f;
  s.observed_leverage.assign(100, 0.1f);
  s.observed_limit.assign(100, 0.2f);
  s.observed_halfwidth.assign(100, 0.3f);
  return s;
}

class PassSummary : public StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    setup.listing_name = "PDSI_JJA_00500_001_90cl_0.00wgt_";
    setup.variant_tag = "noAR_";
    in.point_number = 5;
    in.latitude = 35.6f;
    in.longitude = -110.77f;
    in.setup = &setup;
    channels->open_new(listing_channel, "listing.txt");
  }
  std::vector<std::string> file(int channel, const std::string& name) {
    channels->close(channel);
    return lines_of(read(name));
  }
  // The parametric limits of r for a nest 1 of n years, from Fisher's z.
  static std::string limits(double r, double n = 28.0) {
    const double z = std::atanh(r);
    const double se = 1.0 / std::sqrt(n - 3.0);
    return format_real(r, 9, 3) + format_real(std::tanh(z - 1.64 * se), 9, 3) +
           format_real(std::tanh(z + 1.64 * se), 9, 3);
  }
  TestSetup setup;
  PassSummaryInputs in;
  ReconTable table;
  ReplicateStats stats;
};

TEST_F(PassSummary, ParametricSectionsFollowOneAnotherAndUsePassOne) {
  Splicing splice = three_nests(0);
  stats.clear(0);
  write_pass_summary(splice, stats, in, table, *channels);
  in.point_number = 6;
  write_pass_summary(splice, stats, in, table, *channels);

  const std::vector<std::string> corr = file(nest_corr_channel, "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_nest_corr_param.txt");
  const std::vector<std::string> section{
      "",
      " " + std::string(99, '='),
      "",
      " Grid point:     5",
      "",
      "  Correlations Between First And Subsequent Nests",
      "                         Parametric Limits",
      "         Nest    Actual   05% CL   95% CL",
      "        2 vs 1" + limits(0.8f),
      "        3 vs 1" + limits(0.3f),
  };
  ASSERT_EQ(corr.size(), 2 * section.size());
  for (std::size_t k = 0; k < section.size(); ++k) EXPECT_EQ(corr[k], section[k]) << k;
  EXPECT_EQ(corr[section.size() + 3], " Grid point:     6");

  const std::vector<std::string> listing = file(listing_channel, "listing.txt");
  const std::vector<std::string> expected{
      "",
      "  ==> CORRELATIONS BETWEEN FIRST AND SUBSEQUENT NESTS",
      "",
      "                             PARAMETRIC LIMITS",
      "             NEST    ACTUAL    5% CL   95% CL",
      "            2 vs 1" + limits(0.8f),
      "            3 vs 1" + limits(0.3f),
      "",
      "   ==> FINAL NESTMASK:  1 0 1",
      "",
      "   ==> FINAL NUMBER OF NESTED REGRESSION MODELS:   2",
      "       / 1750  1799 / 1700  1799 /",
  };
  ASSERT_GE(listing.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(listing[k], expected[k]) << k;
}

TEST_F(PassSummary, FisherLimitsAreMissingWhereTheyDoNotExist) {
  struct Case {
    const char* what;
    float r, nest1_length;
    bool defined;
  };
  const Case cases[] = {
      {"r = 1: z is infinite", 1.0f, 28.0f, false},
      {"r = -1", -1.0f, 28.0f, false},
      {"nest 1 of 3 years: se is infinite", 0.8f, 3.0f, false},
      {"nest 1 of 2 years: se is not a number", 0.8f, 2.0f, false},
      {"nest 1 of 4 years: se = 1", 0.8f, 4.0f, true},
      {"r just below 1", 0.999f, 28.0f, true},
  };
  stats.clear(0);
  for (const Case& c : cases) {
    Splicing splice = three_nests(0);
    splice.corr(1, 1) = c.r;
    splice.nest1_length = c.nest1_length;
    write_pass_summary(splice, stats, in, table, *channels);
  }
  const std::vector<std::string> corr = file(nest_corr_channel, "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_nest_corr_param.txt");
  const std::vector<std::string> listing = file(listing_channel, "listing.txt");
  ASSERT_EQ(corr.size(), 10 * std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const std::string values = c.defined ? limits(c.r, c.nest1_length) : format_real(c.r, 9, 3) + "   -9.990   -9.990";
    EXPECT_EQ(corr[10 * k + 8], "        2 vs 1" + values) << c.what;
    EXPECT_NE(std::find(listing.begin(), listing.end(), "            2 vs 1" + values), listing.end()) << c.what;
  }
}

// A month of three nests run through the storing, splicing and summary
// stages, whose replicates 3 and 7 lack nest 2 (it had no model there, or
// was rejected). Replicate r gives nest k a CRSQ of 0.1 k + 0.012 r.
TEST_F(PassSummary, ReplicatesLackingAMiddleNestCountOnlyRealValues) {
  const int nboot = 10;
  NestPlan plan;
  plan.defined = {{{1950, 2000}, 1}, {{1930, 2000}, 2}, {{1900, 2000}, 3}};
  NestResults results;
  results.replicate_stats.clear(nboot);
  testing_splice::SpliceFixture f;
  Splicing& splice = f.splice;
  splice.start_month(nboot);
  f.settings.nboot = nboot;
  std::vector<float> recon(101), cores(101, 4.0f), leverage(101, 0.1f);
  ModelLineContext context{5, 1, 35.6f, -110.77f, "JJA", 400, 30, 0.2f};
  for (int kboot = 1; kboot <= nboot + 1; ++kboot) {
    const int r = kboot - 1;
    const std::span<const PlannedNest> nests = start_pass(plan, kboot);
    results.tables.start_pass(101, static_cast<int>(nests.size()));
    PassContext pass;
    pass.kboot = kboot;
    pass.nboot = nboot;
    pass.scale = 2;
    pass.n_points = 1;
    for (const PlannedNest& nest : nests) {
      if ((r == 3 || r == 7) && nest.number == 2) continue;
      const int length = nest.span.length();
      const float blur = nest.number == 1 ? 0.0f : 0.1f * static_cast<float>(nest.number) + 0.02f * static_cast<float>(r);
      for (int j = 0; j < length; ++j) {
        const float year = static_cast<float>(nest.span.first + j);
        recon[static_cast<std::size_t>(j)] = std::sin(0.7f * year) + blur * std::cos(1.9f * year);
      }
      NestFacts facts;
      facts.number = nest.number;
      facts.nest = nest.span;
      facts.ntr = 3;
      facts.eig = 2;
      facts.ev1 = 1;
      facts.calib_length = 50;
      facts.verif_length = 50;
      facts.calib_row = 1951 - nest.span.first;
      facts.nest_cores = std::span<const float>(cores).first(static_cast<std::size_t>(length));
      facts.leverage = std::span<const float>(leverage).first(static_cast<std::size_t>(length));
      NestVerdict verdict;
      verdict.outcome = NestVerdict::Outcome::accepted;
      verdict.nord = 1;
      verdict.final = {0.1f * static_cast<float>(nest.number) + 0.012f * static_cast<float>(r), 0.5f, 2.0f,
                       0.4f, 0.3f, 0.2f, 0.1f};
      verdict.climate_sd = 1.0f;
      verdict.recon = std::span<float>(recon).first(static_cast<std::size_t>(length));
      ModelOutput out;
      store_accepted_nest(results, plan, nest, facts, verdict, context, pass, out);
    }
    f.settings.kboot = kboot;
    splice_pass(results.tables, splice, f.settings, f.screening, f.console, f.listing);
  }
  ASSERT_EQ(splice.nest_mask, (std::vector<int>{1, 1, 1}));
  in.nboot = nboot;
  write_pass_summary(splice, results.replicate_stats, in, table, *channels);

  // boot_stats, the longest nest first: CRSQ median and limits.
  // Nest 3, N = 10: 0.312 .. 0.420, median of the 5th and 6th (0.360, 0.372).
  // Nest 2, N = 8 (no replicates 3 and 7): 0.212 0.224 0.248 0.260 0.272
  // 0.296 0.308 0.320; median of the 4th and 5th, limits at int(0.4 - 0.5)
  // raised to 1 and int(7.6 + 0.5) = 8.
  // Nest 1, N = 10: 0.112 .. 0.220.
  const std::vector<std::string> boot = file(boot_stats_channel, Channels::default_name(boot_stats_channel));
  ASSERT_EQ(boot.size(), 3u);
  EXPECT_EQ(boot[0].substr(0, 63), "     5  35.60 -110.77     3  1900  2000   0.366   0.312   0.420");
  EXPECT_EQ(boot[1].substr(0, 63), "     5  35.60 -110.77     2  1930  2000   0.266   0.212   0.320");
  EXPECT_EQ(boot[2].substr(0, 63), "     5  35.60 -110.77     1  1950  2000   0.166   0.112   0.220");
  // The table: each year the values of the nest in force in the observed data.
  EXPECT_NEAR(table.at(1910 - 1900, 23), 0.366f, 1e-5f);
  EXPECT_NEAR(table.at(1935 - 1900, 23), 0.266f, 1e-5f);
  EXPECT_NEAR(table.at(1935 - 1900, 24), 0.212f, 1e-5f);
  EXPECT_NEAR(table.at(1960 - 1900, 23), 0.166f, 1e-5f);

  // The replicate file shows the missing code where nest 2 was lacking.
  const std::vector<std::string> crsq = file(crsq_boot_channel, Channels::default_name(crsq_boot_channel));
  ASSERT_EQ(crsq.size(), 3u);
  std::string nest2 = "     5  35.60 -110.77     2  1930  2000";
  for (int r = 1; r <= nboot; ++r) {
    nest2 += r == 3 || r == 7 ? std::string("   -9.990") : format_real(0.2 + 0.012 * r, 9, 3);
  }
  EXPECT_EQ(crsq[1], nest2);

  // Correlations with nest 1: nest 2's from the eight replicates that have
  // it, nest 3's from all ten.
  auto bootstrap_limits = [&](int k, std::vector<int> replicates) {
    std::vector<double> v;
    for (int r : replicates) v.push_back(splice.corr(k, r + 1));
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return format_real(0.5 * (v[n / 2 - 1] + v[n / 2]), 9, 3) + format_real(v[0], 9, 3) + format_real(v[n - 1], 9, 3);
  };
  EXPECT_EQ(splice.corr(1, 4), -9.99f);
  EXPECT_EQ(splice.corr(1, 8), -9.99f);
  const std::vector<std::string> corr = file(nest_corr_channel, "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_nest_corr_boots.txt");
  ASSERT_EQ(corr.size(), 10u);
  EXPECT_EQ(corr[8], "    2 vs 1" + limits(splice.corr(1, 1), 51.0) + bootstrap_limits(1, {1, 2, 4, 5, 6, 8, 9, 10}));
  EXPECT_EQ(corr[9], "    3 vs 1" + limits(splice.corr(2, 1), 51.0) + bootstrap_limits(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(PassSummary, BootstrapMediansOfTheKeptNestsOwnReplicates) {
  const int nboot = 10;
  Splicing splice = three_nests(nboot);
  stats.clear(nboot);
  for (int r = 1; r <= nboot; ++r) {
    for (int s = 0; s < replicate_stat_count; ++s) {
      stats.at(r, s, 1) = static_cast<float>(s) + 0.01f * static_cast<float>(r);
      stats.at(r, s, 2) = 99.0f;  // the dropped nest: never read
      stats.at(r, s, 3) = static_cast<float>(s) + 0.5f + 0.01f * static_cast<float>(r);
    }
    splice.corr(1, r + 1) = 0.5f + 0.01f * static_cast<float>(r);
  }
  stats.at(10, 0, 3) = -9.99f;    // replicate 10 never wrote CRSQ of that nest
  splice.corr(1, 11) = -9.99f;    // nor the correlation of nest 2
  // Leverage: replicate r has r / 100 in every year it reached. Replicate 10
  // is 90 years long and so starts in 1710; replicate 9 has no value in 1750.
  for (int r = 1; r <= nboot; ++r) {
    const int length = r == 10 ? 90 : 100;
    for (int y = 0; y < length; ++y) {
      splice.replicate(splice.replicate_recons, y, r) = 1.0f;
      splice.replicate(splice.replicate_leverage, y, r) = r == 10 && y < 5 ? 5.0f : 0.01f * static_cast<float>(r);
      splice.replicate(splice.replicate_limit, y, r) = 1.0f;
    }
  }
  splice.replicate(splice.replicate_leverage, 50, 9) = -9.99f;
  in.nboot = nboot;
  write_pass_summary(splice, stats, in, table, *channels);

  const std::vector<std::string> corr = file(nest_corr_channel, "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_nest_corr_boots.txt");
  // Nest 2 against nest 1: nine replicate values 0.51..0.59, median 0.55.
  EXPECT_EQ(corr[8], "    2 vs 1" + limits(0.8f) + format_real(0.55, 9, 3) + format_real(0.51, 9, 3) +
                         format_real(0.59, 9, 3));

  // boot_stats: the longest kept nest first, each with its own replicates.
  const std::vector<std::string> boot = file(boot_stats_channel, Channels::default_name(boot_stats_channel));
  ASSERT_EQ(boot.size(), 2u);
  std::string nest2 = "     5  35.60 -110.77     2  1700  1799";
  // CRSQ of the nest kept second (stored as nest 3): 0.51..0.59 (N = 9).
  nest2 += format_real(0.55, 8, 3) + format_real(0.51, 8, 3) + format_real(0.59, 8, 3);
  // CVRE: ten values 1.51..1.60.
  nest2 += format_real(1.555, 8, 3) + format_real(1.51, 8, 3) + format_real(1.60, 8, 3);
  EXPECT_EQ(boot[0].substr(0, nest2.size()), nest2);
  EXPECT_EQ(boot[1].substr(0, 39), "     5  35.60 -110.77     1  1750  1799");
  EXPECT_EQ(boot[1].find("99.000"), std::string::npos);

  // One line per kept nest on each replicate file, the replicates in order.
  const std::vector<std::string> vrsq = file(crsq_boot_channel + 1, Channels::default_name(crsq_boot_channel + 1));
  ASSERT_EQ(vrsq.size(), 2u);
  std::string values;
  for (int r = 1; r <= nboot; ++r) values += format_real(2.5 + 0.01 * r, 9, 3);
  EXPECT_EQ(vrsq[0], "     5  35.60 -110.77     2  1700  1799" + values);

  // In the table the years of both nests hold nest 1's values.
  EXPECT_NEAR(table.at(0, 23), 0.55f, 1e-6f);
  EXPECT_NEAR(table.at(49, 26), 1.555f, 1e-6f);
  EXPECT_NEAR(table.at(50, 23), 0.055f, 1e-6f);
  EXPECT_NEAR(table.at(99, 43), 6.10f, 1e-6f);

  // Leverage by year. 1700-1709: replicate 10 has not started (9 values).
  EXPECT_FLOAT_EQ(table.at(0, 44), 0.1f);
  EXPECT_FLOAT_EQ(table.at(0, 45), 0.2f);
  EXPECT_NEAR(table.at(0, 46), 0.05f, 1e-6f);
  EXPECT_NEAR(table.at(0, 48), 0.09f, 1e-6f);
  // From 1710 its first five years (5.0) are the largest of ten.
  EXPECT_NEAR(table.at(10, 48), 5.0f, 1e-6f);
  EXPECT_NEAR(table.at(15, 48), 0.10f, 1e-6f);
  // 1750: replicate 9 missing, nine values left.
  EXPECT_NEAR(table.at(50, 46), 0.05f, 1e-6f);
  EXPECT_NEAR(table.at(50, 48), 0.10f, 1e-6f);
  EXPECT_NEAR(table.at(50, 49), 1.0f, 1e-6f);
}

TEST_F(PassSummary, YearWithoutReplicateLeverageIsMissing) {
  const int nboot = 10;
  Splicing splice = three_nests(nboot);
  stats.clear(nboot);
  for (int r = 1; r <= nboot; ++r) {
    for (int y = 0; y < 100; ++y) {
      splice.replicate(splice.replicate_recons, y, r) = 1.0f;
      splice.replicate(splice.replicate_leverage, y, r) = y == 3 ? -9.99f : 0.5f;
    }
  }
  in.nboot = nboot;
  write_pass_summary(splice, stats, in, table, *channels);
  for (int c = 46; c <= 48; ++c) EXPECT_FLOAT_EQ(table.at(3, c), table_missing) << c;
  EXPECT_FLOAT_EQ(table.at(4, 46), 0.5f);
  // No replicate statistics at all: missing in the table, -9.99 in the file.
  EXPECT_FLOAT_EQ(table.at(0, 23), table_missing);
  const std::vector<std::string> boot = file(boot_stats_channel, Channels::default_name(boot_stats_channel));
  EXPECT_EQ(boot[0].substr(39, 8), "  -9.990");
}

}  // namespace
}  // namespace quorvane
