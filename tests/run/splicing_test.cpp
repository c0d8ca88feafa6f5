#include "run/splicing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Nest 1 covers 1950-2000, nest 2 1900-2000; the climate 1895-2005 with the
// periods ending in 2000, so 2001-2005 are appended.
struct SpliceFixture {
  NestTables nests;
  Splicing splice;
  SpliceSettings settings;
  std::vector<float> climate;
  std::string screening, console, listing;

  SpliceFixture() {
    for (int year = 1895; year <= 2005; ++year) climate.push_back(1000.0f + static_cast<float>(year));
    settings.min_nest_corr = 0.5f;
    settings.point_number = 7;
    settings.calibration = {1951, 2000};
    settings.clim_first = 1895;
    settings.clim_last = 2005;
    settings.period_end = 2000;
    settings.observed_climate = climate;
    splice.start_month(0);
  }
  // Nest values: a signal of the year, or (agree false) one that does not
  // follow nest 1 over nest 1's years.
  void add_nest(YearSpan span, float crns, bool agree) {
    const int n = static_cast<int>(nests.model_span.size());
    for (int j = 0; j < span.length(); ++j) {
      const int year = span.first + j;
      const float signal = std::sin(0.7f * static_cast<float>(year));
      nests.table(series_recon)(j, n) = agree ? signal : ((year % 2) ? 1.0f : -1.0f) * std::cos(0.3f * static_cast<float>(year));
      nests.table(series_crns)(j, n) = crns;
      nests.table(series_leverage)(j, n) = 0.1f * crns;
      nests.table(series_extrap)(j, n) = 0.01f * crns;
    }
    nests.model_span.push_back(span);
    nests.nest_stats.push_back({});
    nests.last_nest_span = span;
  }
  void run(int kboot, int nboot) {
    settings.kboot = kboot;
    settings.nboot = nboot;
    splice_pass(nests, splice, settings, screening, console, listing);
  }
};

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
