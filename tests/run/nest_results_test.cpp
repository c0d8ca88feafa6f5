/*
 * Tests the fixed-column statistic lines and how accepted and failed nests are stored. Formatted
 * lines are compared character by character with strings built from their column widths.
 * mod1_summary is checked for replacing values that fail their tests with summary_missing.
 * NestFixture builds one accepted verdict, starts the tables and the plan, and store() hands
 * everything to store_accepted_nest; the tests then read the tables, the replicate statistics and
 * the ModelOutput strings. nest_failure runs through a table of failure kinds and passes, and the
 * test counts the lines each output receives.
 */
#include "run/nest_results.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane {
namespace {

// Each field gets its own digit pattern, so a value printed in the wrong column shows up in the
// string comparison rather than passing by coincidence.
ModelLine sample_line() {
  ModelLine l;
  l.first = 7;
  l.lat = 35.25f;
  l.lon = -110.75f;
  l.mon = "JJA";
  l.mod = 2;
  l.ifyr = 1600;
  l.ilyr = 2000;
  l.dis = 450;
  l.nsr = 80;
  l.ntr = 12;
  l.eig = 5;
  l.ev1 = 3;
  l.ord = 2;
  // The six white values fill the first six of the fourteen reals in model_stat_line, ahead of ar1
  // at 0.215.
  l.white = {0.512f, 0.498f, 0.401f, 0.388f, 0.377f, 0.366f};
  l.ar1 = 0.215f;
  l.crsq = 0.623f;
  l.cvre = 0.601f;
  l.vr2 = 0.455f;
  l.vrr = 0.441f;
  l.vre = 0.432f;
  l.vce = 0.421f;
  l.rmse = 1.234f;
  // nyv appears only in summary_stat_line, between cvre and vr2; model_stat_line leaves it out
  // entirely.
  l.nyv = 30;
  return l;
}

TEST(ModelStatLines, FieldsInTheirColumns) {
  const ModelLine l = sample_line();
  // I6 F7.2 F8.2 2x a3 i5 3i6 5i5, then the fourteen reals.
  const std::string head = std::string("     7") + "  35.25" + " -110.75" + "  JJA" + "    2" +
                           "  1600  2000   450" + "   80   12    5    3    2";
  // The reals have widths of 7 or 8 characters depending on the field, and rmse takes 10, so the
  // expected string is built in the same groups as the columns.
  EXPECT_EQ(model_stat_line(l), head + "  0.512" + "   0.498" + "  0.401  0.388" +
                                    "   0.377   0.366" + "  0.215  0.623" + "   0.601" +
                                    "  0.455  0.441" + "   0.432   0.421" + "     1.234\n");
  // NUM first, then the calibration values, NYV and the verification values.
  EXPECT_EQ(summary_stat_line(3, l), "     3" + head + "  0.623" + "   0.601" + "   30" +
                                         "  0.455  0.441" + "   0.432   0.421" + "     1.234\n");
}

TEST(ModelStatLines, Mod1ShowsNaNForFailedValues) {
  // VRE -5.0 is not above zero; VR2 0.04 over 30 years has r = 0.2,
  // t = 0.2 / sqrt(0.96 / 28) = 1.08, one-tailed p about 0.14 >= 0.10.
  NestStatRow stats{0.5f, 0.4f, 30.0f, 0.04f, 0.03f, -5.0f, 0.2f, 0.0f, 0.0f, 1.5f};
  // Reading the assertions, position 0 of the row is CRSQ, position 3 is VR2 and position 5 is
  // VRE; the second argument is the verification length in years.
  const ModelSummary s = mod1_summary(stats, 30);
  EXPECT_EQ(s.vre, summary_missing);
  EXPECT_EQ(s.vr2, summary_missing);
  EXPECT_EQ(s.crsq, 0.5f);
  // Latitude and longitude take 6 and 8 columns, each value 8 and RMSE 10. summary_missing prints
  // as a left-aligned NaN padded to the same 8 columns as a number.
  EXPECT_EQ(mod1_stat_line(35.25f, -110.75f, s),
            std::string(" 35.25 -110.75") + "   0.500" + "   0.400" + "NaN     " + "NaN     " +
                "   0.200" + "     1.500\n");
  // r squared 0.25 over 30 years: t = 0.5 / sqrt(0.75 / 28) = 3.06, significant.
  stats[3] = 0.25f;
  // Only stats[3] changes, so VRE stays at -5 and still fails; this assertion isolates the VR2
  // significance test.
  EXPECT_EQ(mod1_summary(stats, 30).vr2, 0.25f);
  // A verification of two years has no t: never significant.
  EXPECT_EQ(mod1_summary(stats, 2).vr2, summary_missing);
}

// A synthetic nest of 10 years (1991-2000), calibrated on 1991-2000.
struct NestFixture {
  NestResults results;
  NestPlan plan;
  // verdict.recon is given recon, and the tests read the rescaled values back from recon itself
  // after store(), so the store writes through to this vector.
  std::vector<float> recon, cores, leverage;
  NestFacts facts;
  NestVerdict verdict;
  ModelLineContext context;
  PassContext pass;
  ModelOutput out;

  // Sets up one nest covering 1991 to 1990 + n, calibrated and verified on all n years starting at
  // row 0. Every core count is 4, and every leverage is 0 except row 1.
  NestFixture(int number, std::vector<float> values) : recon(std::move(values)) {
    const int n = static_cast<int>(recon.size());
    cores.assign(static_cast<std::size_t>(n), 4.0f);
    leverage.assign(static_cast<std::size_t>(n), 0.0f);
    // A leverage of 0.21 gives SeriesAndLines a second prediction-interval value; the test expects
    // a factor of 1.1 there, and 1.1 squared is 1 + 0.21.
    leverage[1] = 0.21f;
    facts.number = number;
    facts.nest = {1991, 1990 + n};
    facts.ntr = 3;
    facts.eig = 2;
    facts.ev1 = 1;
    facts.calib_length = n;
    facts.verif_length = n;
    facts.calib_row = 0;
    facts.nest_cores = cores;
    facts.leverage = leverage;
    verdict.outcome = NestVerdict::Outcome::accepted;
    verdict.nord = 2;
    // The tests read these values back: 0.6 as CRSQ in test_stat and replicate slot 0, and 2.0 as
    // RMSE in the rmse series, the prediction interval and replicate slot 6.
    verdict.final = {0.6f, 0.5f, 2.0f, 0.4f, 0.3f, 0.2f, 0.1f};
    // Mean 100 and sd 10 are the rescaling targets for SCALE 2, and for SCALE 1 on any nest other
    // than number 1.
    verdict.climate_mean = 100.0f;
    verdict.climate_sd = 10.0f;
    verdict.recon = recon;
    context = {7, 1, 35.25f, -110.75f, "JJA", 450, 80, 0.215f};
    // The tables and the plan are both started before the first store; the bootstrap tests start
    // the plan again with pass 2 or 3.
    results.tables.start_pass(n, 3);
    start_pass(plan, 1);
  }
  // The planned nest is built from facts.nest and facts.number, so changing facts.number also
  // changes which nest the store files the result under.
  void store() { store_accepted_nest(results, plan, {facts.nest, facts.number}, facts, verdict, context, pass, out); }
};

// The fixture calibrates on every year, so this reads back the calibration statistics of a whole
// rescaled series.
MeanSd calib_of(std::span<const float> x) { return mnsd(x, 0); }

TEST(StoreAcceptedNest, ScalingTargets) {
  const std::vector<float> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    const char* what;
    int scale;
    int number;
    float mean, sd;  // expected calibration mean and sd after rescaling
  };
  const MeanSd own = calib_of(values);  // 5.5 and sqrt(55/6)
  const Case cases[] = {
      {"SCALE 1, nest 1 keeps its values", 1, 1, own.mean, own.standard_deviation},
      {"SCALE 2 takes the climate", 2, 1, 100.0f, 10.0f},
      {"SCALE 1 without nest 1 takes the climate", 1, 2, 100.0f, 10.0f},
  };
  // Each case builds a fresh fixture, so the tables hold exactly one accepted nest.
  for (const Case& c : cases) {
    NestFixture f(c.number, values);
    f.pass.scale = c.scale;
    f.store();
    const MeanSd m = calib_of(f.recon);
    EXPECT_NEAR(m.mean, c.mean, 1e-4f) << c.what;
    EXPECT_NEAR(m.standard_deviation, c.sd, 1e-4f) << c.what;
    EXPECT_EQ(f.results.tables.n_accepted(), 1) << c.what;
    // Row 0, column 0 of the recon table must equal the rescaled first value, which shows the
    // table is filled after rescaling.
    EXPECT_EQ(f.results.tables.table(series_recon)(0, 0), f.recon[0]) << c.what;
  }
}

std::vector<float> ramp(int n) {
  std::vector<float> v;
  for (int i = 1; i <= n; ++i) v.push_back(static_cast<float>(i));
  return v;
}

TEST(StoreAcceptedNest, SeriesAndLines) {
  NestFixture f(1, ramp(50));  // order 2 calibrated on 50 years
  f.pass.scale = 1;
  f.pass.n_points = 1;
  f.store();
  NestTables& t = f.results.tables;
  EXPECT_FLOAT_EQ(t.table(series_extrap)(0, 0), 0.12f);
  // Leverage 0: PREDINT is 1.64 x RMSE; leverage 0.21: 1.64 x RMSE x 1.1.
  EXPECT_FLOAT_EQ(t.table(series_predint)(0, 0), 1.64f * 2.0f);
  EXPECT_NEAR(t.table(series_predint)(1, 0), 1.64f * 2.0f * 1.1f, 1e-5f);
  // series_crns holds 3, the same as facts.ntr, while series_cores holds the per-year core count
  // of 4 set by the fixture.
  EXPECT_EQ(t.table(series_crns)(5, 0), 3.0f);
  EXPECT_EQ(t.table(series_cores)(5, 0), 4.0f);
  // The final RMSE of 2.0 is repeated down to the last of the 50 rows.
  EXPECT_EQ(t.table(series_rmse)(49, 0), 2.0f);
  // Column 1 belongs to a second nest; it stays nest_series_missing when only one nest has been
  // stored.
  EXPECT_EQ(t.table(series_recon)(0, 1), nest_series_missing);  // no second nest
  // Fifty years starting in 1991 end in 1990 + 50 = 2040.
  EXPECT_EQ(t.last_nest_span, (YearSpan{1991, 2040}));
  EXPECT_EQ(t.nest_stats[0][2], 50.0f);  // NYV
  // Pass 1, first accepted nest: mod_stat, mod2_stat (also on the console),
  // mod1_stat; no boot_stat line.
  EXPECT_EQ(std::count(f.out.mod_stat.begin(), f.out.mod_stat.end(), '\n'), 1);
  EXPECT_EQ(f.out.mod2_stat, f.out.console);
  EXPECT_EQ(f.out.mod2_stat.substr(0, 12), "     1     7");
  // Expected length: 6 + 8 columns of position, five values of 8, RMSE in 10 and the newline, 65
  // characters in all.
  EXPECT_EQ(f.out.mod1_stat.size(), 6u + 8u + 5 * 8u + 10u + 1u);
  EXPECT_TRUE(f.out.boot_stat.empty());
  // test_stat keeps the final CRSQ of 0.6 for this first nest.
  EXPECT_FLOAT_EQ(f.results.test_stat(0, 0, 1), 0.6f);

  // A second accepted nest: a mod_stat line only.
  f.out = {};
  f.facts.number = 2;
  // recon is replaced and handed to verdict again because the first store already rescaled the old
  // values.
  f.recon = ramp(50);
  f.verdict.recon = f.recon;
  f.store();
  EXPECT_EQ(std::count(f.out.mod_stat.begin(), f.out.mod_stat.end(), '\n'), 1);
  EXPECT_TRUE(f.out.mod1_stat.empty());
  EXPECT_TRUE(f.out.console.empty());
  // Columns 0 to 25 hold the first four fields (6 + 7 + 8 + 5), so the 5-wide MOD field starts at
  // column 26.
  EXPECT_EQ(f.out.mod_stat.substr(26, 5), "    2");  // MOD shows the nest number
}

TEST(StoreAcceptedNest, BootstrapPassKeepsReplicateStatistics) {
  NestFixture f(1, ramp(20));
  f.pass.kboot = 3;
  f.pass.nboot = 10;
  f.pass.scale = 2;
  // Clearing for 10 replications sets every entry to statistic_missing before the store.
  f.results.replicate_stats.clear(10);
  // Pass 3 makes this replicate 2, so the boot_stat line starts with 2 and the statistics are
  // filed under replicate index 2.
  start_pass(f.plan, 3);
  f.store();
  // B1: the replicate number in place of GPT; no pass-1 lines.
  EXPECT_EQ(f.out.boot_stat.substr(0, 6), "     2");
  EXPECT_TRUE(f.out.mod_stat.empty());
  EXPECT_TRUE(f.out.mod1_stat.empty());
  EXPECT_EQ(f.results.replicate_stats.at(2, 0, 1), 0.6f);  // CRSQ
  EXPECT_EQ(f.results.replicate_stats.at(2, 6, 1), 2.0f);  // RMSE
  // Replicate 1 is never stored in this test, so its entry stays missing.
  EXPECT_EQ(f.results.replicate_stats.at(1, 0, 1), statistic_missing);
  // A new month clears every value.
  f.results.replicate_stats.clear(10);
  EXPECT_EQ(f.results.replicate_stats.at(2, 0, 1), statistic_missing);
}

TEST(StoreAcceptedNest, ReplicateLackingAMiddleNestFilesTheNextUnderItsOwnNumber) {
  NestFixture f(1, ramp(20));
  // accept_nest records nests 1 to 3 during pass 1, so start_pass for pass 2 returns all three.
  for (int k = 1; k <= 3; ++k) accept_nest(f.plan, {f.facts.nest, k});  // pass 1 accepts three
  f.pass.kboot = 2;
  f.pass.nboot = 10;
  f.pass.scale = 2;
  f.results.replicate_stats.clear(10);
  const std::span<const PlannedNest> nests = start_pass(f.plan, 2);
  ASSERT_EQ(nests.size(), 3u);
  // The tables are started again for the new pass, which has 20 years.
  f.results.tables.start_pass(20, 3);
  // Replicate 1 has no nest 2 (no model, or rejected).
  for (const std::size_t i : {0u, 2u}) {
    f.facts.number = nests[i].number;
    // Each stored nest gets a CRSQ of 0.1 times its number, so the slot it lands in can be
    // recognised: 0.1 for nest 1, 0.3 for nest 3.
    f.verdict.final.crsq = 0.1f * static_cast<float>(nests[i].number);
    f.recon = ramp(20);
    f.verdict.recon = f.recon;
    f.store();
  }
  const NestTables& t = f.results.tables;
  EXPECT_EQ(t.n_accepted(), 2);
  // The tables keep the planned numbers of the stored nests, 1 and 3, not their positions 1 and 2.
  EXPECT_EQ(t.accepted_number, (std::vector<int>{1, 3}));
  EXPECT_FLOAT_EQ(f.results.replicate_stats.at(1, 0, 1), 0.1f);
  // Nest 2's slot stays missing, and nest 3's value is not moved down into it.
  EXPECT_EQ(f.results.replicate_stats.at(1, 0, 2), statistic_missing);
  EXPECT_FLOAT_EQ(f.results.replicate_stats.at(1, 0, 3), 0.3f);
}

TEST(NestFailure, LinesByKindAndPass) {
  struct Case {
    const char* what;
    NestFailure kind;
    int kboot, nboot, n_nests;
    bool detail;
    int mod_stat, mod1_stat, mod2_stat, boot_stat, console_lines;
  };
  // The last five numbers are the expected line counts in mod_stat, mod1_stat, mod2_stat,
  // boot_stat and the console.
  const Case cases[] = {
      {"no model, pass 1", NestFailure::no_model, 1, 0, 2, true, 1, 1, 1, 0, 1},
      {"no model, bootstrap pass", NestFailure::no_model, 2, 100, 2, false, 0, 0, 0, 1, 3},
      {"no model, NBOOT 10 pass 2", NestFailure::no_model, 2, 10, 2, true, 1, 1, 1, 1, 4},
      {"rejected, pass 1", NestFailure::rejected, 1, 0, 2, true, 1, 1, 0, 0, 1},
      {"rejected, bootstrap pass, one nest", NestFailure::rejected, 2, 100, 1, false, 0, 0, 0, 1, 3},
      {"rejected, bootstrap pass, two nests", NestFailure::rejected, 2, 100, 2, false, 0, 0, 0, 0, 0},
  };
  auto lines = [](const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); };
  for (const Case& c : cases) {
    NestResults results;
    results.summary.crsq = 0.7f;
    NestFacts facts;
    // facts.number equals the nest count, so each call is for the last nest; true marks it as the
    // last, as the closing checks show by passing false.
    facts.number = c.n_nests;
    facts.nest = {1700, 2000};
    ModelLineContext context{7, 1, 35.25f, -110.75f, "JJA", 450, 80, 0.215f};
    PassContext pass;
    pass.kboot = c.kboot;
    pass.nboot = c.nboot;
    pass.detail_print = c.detail;
    ModelOutput out;
    nest_failure(c.kind, results, facts, WhiteStats{}, 0, 9, true, c.n_nests, context, pass, out);
    EXPECT_EQ(lines(out.mod_stat), c.mod_stat) << c.what;
    EXPECT_EQ(lines(out.mod1_stat), c.mod1_stat) << c.what;
    EXPECT_EQ(lines(out.mod2_stat), c.mod2_stat) << c.what;
    EXPECT_EQ(lines(out.boot_stat), c.boot_stat) << c.what;
    EXPECT_EQ(lines(out.console), c.console_lines) << c.what;
    // Every failure kind overwrites the 0.7 placed in summary.crsq with -9.99.
    EXPECT_EQ(results.summary.crsq, -9.99f) << c.what;
  }

  // The exact lines of a pass-1 nest without model.
  NestResults results;
  NestFacts facts;
  facts.number = 1;
  facts.nest = {1700, 2000};
  facts.ntr = 4;
  // The context's second value, 3, leads the mod2_stat line, ahead of 7.
  ModelLineContext context{7, 3, 35.25f, -110.75f, "JJA", 450, 80, 0.215f};
  PassContext pass;
  pass.detail_print = true;
  ModelOutput out;
  nest_failure(NestFailure::no_model, results, facts, WhiteStats{}, 0, 9, true, 1, context, pass, out);
  const std::string cols = std::string("  35.25") + " -110.75" + "  JJA" + "    1" +
                           "  1700  2000   450" + "   80";
  // The 9 passed to nest_failure fills the integer column after 80 and is followed by three zeros.
  // Every statistic prints as -9.990, except 0.215 from the context, which keeps its column.
  EXPECT_EQ(out.mod_stat, "     7" + cols + "    9    0    0    0" +
                              " -9.990  -9.990 -9.990 -9.990  -9.990  -9.990" +
                              "  0.215 -9.990  -9.990 -9.990 -9.990  -9.990  -9.990\n");
  EXPECT_EQ(out.mod1_stat, std::string(" 35.25 -110.75") + "  -9.990  -9.990  -9.990  -9.990  -9.990\n");
  // The fields fill 80 columns; the text starts at column 78 over the last three.
  const std::string f3 = "     3     7" + cols + "    4    0    0    0";
  // The substr below relies on the fields filling exactly 80 columns, so that the message overlays
  // the last three fields.
  ASSERT_EQ(f3.size(), 80u);
  EXPECT_EQ(out.mod2_stat, f3.substr(0, 77) + "--- NO VARIANCE CALIBRATED, NORD = 0 ---\n");
  EXPECT_EQ(out.console, out.mod2_stat);

  // Not the last nest, or a nest already accepted: no line.
  ModelOutput none;
  nest_failure(NestFailure::no_model, results, facts, WhiteStats{}, 0, 9, false, 2, context, pass, none);
  // Recording a model span marks a nest as already accepted, so the rejected call below writes
  // nothing.
  results.tables.model_span.push_back({1800, 2000});
  nest_failure(NestFailure::rejected, results, facts, WhiteStats{}, 0, 9, true, 2, context, pass, none);
  EXPECT_TRUE(none.mod_stat.empty() && none.console.empty());
}

}  // namespace
}  // namespace quorvane
