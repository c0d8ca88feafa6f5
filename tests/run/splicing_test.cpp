#include "run/splicing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "splice_fixture.hpp"

namespace quorvane {
namespace {

using testing_splice::SpliceFixture;

TEST(SplicePass, LaterNestFillsTheEarlyYears) {
  SpliceFixture f;
  f.nests.start_pass(101, 2);
  f.add_nest({1950, 2000}, 5.0f, true);
  f.add_nest({1900, 2000}, 3.0f, true);
  f.run(1, 0);
  const SpliceSummary& s = f.splice.current;
  EXPECT_EQ(s.ifyr, 1900);
  EXPECT_EQ(s.ilyr, 2005);
  EXPECT_EQ(s.tree_ring_length, 101);
  EXPECT_EQ(s.spliced_length, 106);
  EXPECT_EQ(s.n_appended, 5);
  EXPECT_EQ(s.n_before_mask, 2);
  EXPECT_EQ(s.n_accepted, 2);
  EXPECT_EQ(f.splice.nest_mask, (std::vector<int>{1, 1}));
  EXPECT_NE(f.screening.find("Final NestMask:  1 1"), std::string::npos);
  EXPECT_FLOAT_EQ(f.splice.corr(1, 1), 1.0f);
  const std::span<float> crns = f.splice.spliced_column(series_crns);
  const std::span<float> recon = f.splice.stage_column(0);
  struct Row { int year; float crns; };
  for (const Row r : {Row{1900, 3.0f}, Row{1949, 3.0f}, Row{1950, 5.0f}, Row{2000, 5.0f},
                      Row{2001, spliced_missing}, Row{2005, spliced_missing}}) {
    EXPECT_EQ(crns[static_cast<std::size_t>(r.year - 1900)], r.crns) << r.year;
    EXPECT_EQ(f.splice.stage_column(2)[static_cast<std::size_t>(r.year - 1900)], r.crns) << r.year;
  }
  // The appended years carry the observed climate; the spline covers them.
  EXPECT_EQ(recon[101], 1000.0f + 2001.0f);
  EXPECT_EQ(recon[105], 1000.0f + 2005.0f);
  EXPECT_NE(f.splice.stage_column(1)[105], spliced_missing);
  EXPECT_EQ(f.splice.rows, 106);
  // Pass 1 keeps the observed leverage, missing beyond the reconstruction.
  EXPECT_FLOAT_EQ(f.splice.observed_leverage[0], 0.3f);
  EXPECT_FLOAT_EQ(f.splice.observed_leverage[60], 0.5f);
  EXPECT_EQ(f.splice.observed_leverage[101], spliced_missing);
  EXPECT_EQ(f.splice.observed.ifyr, 1900);
}

TEST(SplicePass, DisagreeingNestIsDropped) {
  SpliceFixture f;
  f.nests.start_pass(101, 2);
  f.add_nest({1950, 2000}, 5.0f, true);
  f.add_nest({1900, 2000}, 3.0f, false);
  f.run(1, 0);
  EXPECT_EQ(f.splice.nest_mask, (std::vector<int>{1, 0}));
  EXPECT_NE(f.screening.find("Final NestMask:  1 0"), std::string::npos);
  EXPECT_EQ(f.splice.current.ifyr, 1950);
  EXPECT_EQ(f.splice.current.n_before_mask, 2);
  EXPECT_EQ(f.splice.current.n_accepted, 1);
  EXPECT_EQ(f.splice.current.spliced_length, 56);
  EXPECT_EQ(f.splice.spliced_column(series_crns)[0], 5.0f);
}

TEST(SplicePass, NoAcceptedNestLeavesOnlyMissingValues) {
  SpliceFixture f;
  f.nests.start_pass(101, 2);
  f.add_nest({1900, 2000}, 3.0f, true);
  f.run(1, 0);
  ASSERT_EQ(f.splice.observed_leverage[0], 0.3f);
  // The next grid point accepts nothing in pass 1.
  f.splice.start_month(0);
  f.nests.start_pass(101, 2);
  f.run(1, 0);
  EXPECT_EQ(f.splice.current.n_before_mask, 0);
  for (int y : {0, 50, 105}) {
    EXPECT_EQ(f.splice.observed_leverage[static_cast<std::size_t>(y)], spliced_missing);
    EXPECT_EQ(f.splice.observed_limit[static_cast<std::size_t>(y)], spliced_missing);
    EXPECT_EQ(f.splice.stage_column(0)[static_cast<std::size_t>(y)], spliced_missing);
    EXPECT_EQ(f.splice.spliced_column(series_recon)[static_cast<std::size_t>(y)], spliced_missing);
  }
  EXPECT_TRUE(f.screening.find("Final") == std::string::npos);
}

TEST(SplicePass, ReplicatePassKeepsPassOneState) {
  SpliceFixture f;
  f.splice.start_month(10);
  f.nests.start_pass(101, 2);
  f.add_nest({1950, 2000}, 5.0f, true);
  f.add_nest({1900, 2000}, 3.0f, true);
  f.run(1, 10);
  // Replicate 1 accepts nest 1 only.
  f.nests.start_pass(101, 2);
  f.add_nest({1950, 2000}, 5.0f, true);
  f.run(2, 10);
  EXPECT_EQ(f.splice.current.ifyr, 1950);
  EXPECT_EQ(f.splice.observed.ifyr, 1900);
  EXPECT_EQ(f.splice.observed.spliced_length, 106);
  EXPECT_EQ(f.splice.observed.model_span.size(), 2u);
  EXPECT_FLOAT_EQ(f.splice.observed_leverage[0], 0.3f);
  EXPECT_FLOAT_EQ(f.splice.replicate(f.splice.replicate_leverage, 0, 1), 0.5f);
  EXPECT_EQ(f.splice.replicate(f.splice.replicate_recons, 51, 1), 1000.0f + 2001.0f);
  EXPECT_EQ(f.splice.replicate(f.splice.replicate_recons, 0, 2), -9.99f);  // not run yet
}

// Pass 1 accepts nests 1950-2000, 1930-2000 and 1900-2000 (CRNS 5, 4 and 3
// mark them) and keeps those that agree with nest 1; replicate 1 then has
// only the nests `present` (pass-1 numbers), the others having had no model
// or been rejected there.
TEST(SplicePass, ReplicateLackingANestKeepsTheOthersUnderTheirNumbers) {
  struct Case {
    const char* what;
    bool agree2, agree3;
    std::vector<int> present;
    std::vector<int> mask;
    int ifyr;                      // first year of the replicate, 0 none
    float in_1960, in_1935, in_1910;  // CRNS of the nest in force, 0 none
    bool corr2, corr3;             // the replicate records these correlations
  };
  const Case cases[] = {
      {"middle nest missing: the next nest covers its years", true, true, {1, 3}, {1, 1, 1}, 1900, 5, 3, 3, false, true},
      {"middle nest missing and masked: nest 3 still kept", false, true, {1, 3}, {1, 0, 1}, 1900, 5, 3, 3, false, true},
      {"middle nest missing, nest 3 masked: none in its years", true, false, {1, 3}, {1, 1, 0}, 1950, 5, 0, 0, false, true},
      {"last nest missing: a shorter replicate", true, true, {1, 2}, {1, 1, 1}, 1930, 5, 4, 0, true, false},
      {"nest 1 missing: no correlations, nest 2 covers its years", true, true, {2, 3}, {1, 1, 1}, 1900, 4, 4, 3, false, false},
      {"only a masked nest: no reconstruction", false, true, {2}, {1, 0, 1}, 0, 0, 0, 0, false, false},
  };
  const YearSpan spans[] = {{1950, 2000}, {1930, 2000}, {1900, 2000}};
  const float crns[] = {5.0f, 4.0f, 3.0f};
  const float noise[] = {0.0f, 0.1f, 0.3f};  // each nest its own correlation with nest 1
  for (const Case& c : cases) {
    SpliceFixture f;
    const bool agree[] = {true, c.agree2, c.agree3};
    f.splice.start_month(10);
    f.nests.start_pass(101, 3);
    for (int k = 0; k < 3; ++k) f.add_nest(spans[k], crns[k], agree[k], 0, noise[k]);
    f.run(1, 10);
    ASSERT_EQ(f.splice.nest_mask, c.mask) << c.what;

    f.nests.start_pass(101, 3);
    for (int number : c.present) {
      const std::size_t k = static_cast<std::size_t>(number - 1);
      f.add_nest(spans[k], crns[k], agree[k], number, noise[k]);
    }
    f.run(2, 10);
    EXPECT_EQ(f.splice.current.ifyr, c.ifyr) << c.what;
    const std::span<float> spliced = f.splice.spliced_column(series_crns);
    auto in_force = [&](int year) {
      const int row = year - f.splice.current.ifyr;
      return c.ifyr == 0 || row < 0 ? 0.0f : spliced[static_cast<std::size_t>(row)];
    };
    EXPECT_EQ(in_force(1960), c.in_1960) << c.what;
    EXPECT_EQ(in_force(1935), c.in_1935) << c.what;
    EXPECT_EQ(in_force(1910), c.in_1910) << c.what;
    // The replicate column holds the reconstruction from its first year on;
    // without one nothing is stored (no replicate rows were even needed).
    if (c.ifyr == 0) {
      EXPECT_EQ(f.splice.replicate_rows, 0) << c.what;
    } else {
      EXPECT_FLOAT_EQ(f.splice.replicate(f.splice.replicate_leverage, 0, 1), 0.1f * in_force(c.ifyr)) << c.what;
    }
    // Each correlation under its own nest, the same as in pass 1 (the nests'
    // series do not change); a nest the replicate lacks leaves it missing.
    EXPECT_EQ(f.splice.corr(1, 2), c.corr2 ? f.splice.corr(1, 1) : -9.99f) << c.what;
    EXPECT_EQ(f.splice.corr(2, 2), c.corr3 ? f.splice.corr(2, 1) : -9.99f) << c.what;
    ASSERT_NE(f.splice.corr(1, 1), f.splice.corr(2, 1));
    // Pass 1's state is untouched.
    EXPECT_EQ(f.splice.observed.n_before_mask, 3) << c.what;
    EXPECT_EQ(f.splice.nest_mask, c.mask) << c.what;
  }
}

// Every third year and 1901.
bool deep(int year) { return year % 3 == 0 || year == 1901; }

TEST(SplicePass, StabilisationFailureKeepsTheReconstruction) {
  // One nest over 1900-2000, nothing appended. Each case shapes the
  // reconstruction and its chronology counts, and names the line that says
  // why the reconstruction stays as it was.
  struct Case {
    const char* what;
    float (*recon)(int year);
    float (*crns)(int year);
    const char* line;
  };
  const Case cases[] = {
      {"constant: the spline of its absolute deviations is 0", [](int) { return 2.0f; },
       [](int) { return 5.0f; }, "  100-YR SPLINE <0 FOR VARIANCE STABILIZATION AT YR:    1\n"},
      // The well-replicated years (34 of 101, more than a third) set the
      // target and are all alike: there is no spread to restore.
      {"well-replicated years alike",
       [](int year) { return deep(year) ? 1.0f : 1.0f + std::sin(1.3f * static_cast<float>(year)); },
       [](int year) { return deep(year) ? 5.0f : 2.0f; },
       "  100-YR SPLINE VARIANCE STABILIZATION NOT APPLIED: SERIES WITHOUT VARIANCE\n"},
  };
  for (const Case& c : cases) {
    SpliceFixture f;
    f.settings.stabilize_years = 100;
    f.settings.clim_last = 2000;
    f.nests.start_pass(101, 1);
    f.add_nest({1900, 2000}, 5.0f, true);
    for (int j = 0; j < 101; ++j) {
      f.nests.table(series_recon)(j, 0) = c.recon(1900 + j);
      f.nests.table(series_crns)(j, 0) = c.crns(1900 + j);
    }
    f.run(1, 0);
    EXPECT_EQ(f.splice.current.n_appended, 0) << c.what;
    EXPECT_EQ(f.console, c.line) << c.what;
    EXPECT_EQ(f.listing, f.console) << c.what;
    for (int j : {0, 10, 60, 100}) {
      EXPECT_EQ(f.splice.stage_column(0)[static_cast<std::size_t>(j)], c.recon(1900 + j)) << c.what << " " << j;
    }
  }
}

TEST(SplicePass, SmoothingSplineFailureIsReportedAndLeavesNoValues) {
  // A period of 0 gives the spline no smoothing parameter, so its band
  // matrix cannot be factorised (the run's 20 years always can).
  SpliceFixture f;
  f.settings.smoothing_period = 0;
  f.nests.start_pass(101, 1);
  f.add_nest({1900, 2000}, 5.0f, true);
  f.run(1, 0);
  EXPECT_EQ(f.console, ">> SBR SPLINE: MATRIX NOT POSITIVE DEFINITE\n");
  EXPECT_EQ(f.listing, f.console);
  const std::span<float> smooth = f.splice.stage_column(1);
  EXPECT_EQ(smooth[0], -9999.0f);  // the spline's flag
  for (int y : {1, 50, 105}) EXPECT_EQ(smooth[static_cast<std::size_t>(y)], spliced_missing) << y;
  EXPECT_EQ(f.splice.stage_column(0)[50], f.nests.table(series_recon)(50, 0));
}

}  // namespace
}  // namespace quorvane
