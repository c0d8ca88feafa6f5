#include "run/nest_components.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/channels.hpp"
#include "run/state.hpp"

#include "tests/run/nest_fixture.hpp"

namespace quorvane {
namespace {

using testing_nests::PoolFixture;
using testing_nests::wiggle;

const NestPeriods periods_1951_1985{{1951, 1980}, {1981, 1985}};

TEST(DefineNests, SnappedStartsListedThenClipped) {
  // First years 1950, 1947, 1921, 1900: 1947 and 1921 snap to 1950 and 1930.
  PoolFixture fixture(1900, 1990);
  for (int first : {1950, 1947, 1921, 1900}) fixture.add(first, 1990, 0.5f, [](int) { return 1.0f; });
  NestPlan plan;
  std::string listing;
  EXPECT_EQ(define_nests(fixture.view(), periods_1951_1985, plan, listing), 3);
  EXPECT_EQ(listing,
            "\n   ==> DETERMINE THE NUMBER OF NESTED REGRESSION MODELS\n"
            "\n   ==> NUMBER OF NESTED REGRESSION MODELS:   3\n"
            "       / 1950  1990 / 1930  1990 / 1900  1990 /\n");
  // The kept spans end at the later of the two periods' ends.
  ASSERT_EQ(plan.n_nests(), 3);
  EXPECT_EQ(plan.defined[0].span, (YearSpan{1950, 1985}));
  EXPECT_EQ(plan.defined[1].span, (YearSpan{1930, 1985}));
  EXPECT_EQ(plan.defined[2].span, (YearSpan{1900, 1985}));
  EXPECT_EQ(plan.defined[2].number, 3);
}

TEST(DefineNests, OneColumnOrOneChronologyGivesOneNest) {
  struct Case {
    const char* what;
    std::vector<YearSpan> spans;
    int n_found;
    YearSpan expected;
  };
  const Case cases[] = {
      {"a pool of one column", {{1920, 1990}}, 1, {1920, 1985}},
      // Three lags of one chronology: lag t+2 ends two years earlier.
      {"one chronology at three lags", {{1920, 1990}, {1920, 1989}, {1920, 1988}}, 1, {1920, 1985}},
      {"one column ending before the periods end", {{1920, 1983}}, 1, {1920, 1983}},
  };
  for (const Case& c : cases) {
    PoolFixture fixture(1900, 1990);
    for (const YearSpan& s : c.spans) fixture.add(s.first, s.last, 0.4f, [](int) { return 1.0f; });
    fixture.n_found = c.n_found;
    NestPlan plan;
    std::string listing;
    EXPECT_EQ(define_nests(fixture.view(), periods_1951_1985, plan, listing), 1) << c.what;
    ASSERT_EQ(plan.n_nests(), 1) << c.what;
    EXPECT_EQ(plan.defined[0].span, c.expected) << c.what;
  }
}

TEST(DefineNests, HundredNestsPassAndHundredAndOneStop) {
  for (int columns : {100, 101}) {
    // Starts a decade apart: every column starts a nest of its own.
    PoolFixture fixture(1000, 3100);
    for (int i = 0; i < columns; ++i) fixture.add(3000 - 10 * i, 3100, 0.5f, [](int) { return 1.0f; });
    NestPlan plan;
    plan.defined.push_back({{1, 2}, 7});  // what an earlier month left
    std::string listing;
    const int n = define_nests(fixture.view(), {{3001, 3030}, {3031, 3040}}, plan, listing);
    EXPECT_EQ(n, columns);
    // 17 lines of six nests and one of four (or five) follow the count.
    EXPECT_NE(listing.find("NUMBER OF NESTED REGRESSION MODELS: " + std::to_string(columns)),
              std::string::npos);
    if (columns == 100) {
      EXPECT_EQ(plan.n_nests(), 100);
      EXPECT_EQ(plan.defined[99].span, (YearSpan{2010, 3040}));
    } else {
      // Nothing of the 101 nests is kept.
      ASSERT_EQ(plan.n_nests(), 1);
      EXPECT_EQ(plan.defined[0].number, 7);
      const Stop stop = nest_limit_stop(n);
      EXPECT_EQ(stop.kind, Stop::Kind::limit);
      EXPECT_EQ(stop.console,
                "\n> You are trying to process too many nested models:     101  vs    100\n"
                " > The program will not work. One way to fix this is to set the\n"
                " > starting year of the chronologies used to an earlier date in the\n"
                " > parameter file to reduce the number of nested models. Simple, huh?\n");
    }
  }
}

TEST(NestPlan, LaterPassesRunExactlyTheNestsPassOneAccepted) {
  PoolFixture fixture(1900, 1990);
  for (int first : {1950, 1921, 1900}) fixture.add(first, 1990, 0.5f, [](int) { return 1.0f; });
  NestPlan plan;
  std::string listing;
  ASSERT_EQ(define_nests(fixture.view(), periods_1951_1985, plan, listing), 3);

  // Pass 1 runs all three and accepts nests 1 and 3.
  std::span<const PlannedNest> nests = start_pass(plan, 1);
  ASSERT_EQ(nests.size(), 3u);
  EXPECT_EQ(accept_nest(plan, nests[0]), 1);
  EXPECT_EQ(accept_nest(plan, nests[2]), 2);

  // Pass 1 wrote the accepted spans into the first rows of the nest table,
  // so the later passes run them as their nests 1 and 2 (the model lines
  // and boot_stat's nest 1 follow these numbers).
  for (int pass = 2; pass <= 3; ++pass) {
    nests = start_pass(plan, pass);
    EXPECT_EQ(plan.n_accepted, 0);
    ASSERT_EQ(nests.size(), 2u) << "pass " << pass;
    EXPECT_EQ(nests[0].number, 1);
    EXPECT_EQ(nests[0].span, (YearSpan{1950, 1985}));
    EXPECT_EQ(nests[1].number, 2);
    EXPECT_EQ(nests[1].span, (YearSpan{1900, 1985}));
    // A replicate's acceptance is counted but never widens the plan, and a
    // replicate that lacks nest 1 still files nest 2 under its own number.
    EXPECT_EQ(accept_nest(plan, nests[1]), 2);
    EXPECT_EQ(plan.n_accepted, 1);
  }
  EXPECT_EQ(plan.accepted.size(), 2u);

  // Nest 1 rejected in pass 1: nest 2 is the later passes' nest 1.
  start_pass(plan, 1);
  EXPECT_EQ(accept_nest(plan, plan.defined[1]), 1);
  nests = start_pass(plan, 2);
  ASSERT_EQ(nests.size(), 1u);
  EXPECT_EQ(nests[0].number, 1);
  EXPECT_EQ(nests[0].span, (YearSpan{1930, 1985}));
}

// Two predictors whose calibration correlation is 0.8: x1 = 1, 2, 3, 4 and
// x2 = 1, 3, 2, 4 (deviations -1.5 -0.5 0.5 1.5 and -1.5 0.5 -0.5 1.5: cross
// sum 4, sums of squares 5). The correlation matrix [[1, .8], [.8, 1]] has
// the eigenvalues 1.8 and 0.2 with eigenvectors (1, 1)/sqrt 2 and
// (1, -1)/sqrt 2.
PoolFixture two_correlated_predictors() {
  PoolFixture fixture(1950, 1957);
  const float x1[] = {1, 2, 3, 4, 2, 5, 0, 3};
  const float x2[] = {1, 3, 2, 4, 4, 1, 2, 2};
  fixture.add(1950, 1957, 0.6f, [&](int y) { return x1[y - 1950]; }, 3);
  fixture.add(1950, 1957, 0.3f, [&](int y) { return x2[y - 1950]; }, 4);
  return fixture;
}

TEST(NestComponents, ClosedFormEigenpairsScoresAndTable) {
  const PoolFixture fixture = two_correlated_predictors();
  const NestPeriods periods{{1950, 1953}, {1954, 1957}};
  ComponentSettings settings;
  settings.detail_print = true;
  settings.eigen_table = true;
  settings.month = "JJA";
  NestComponents out;
  std::string listing, console;
  nest_components(fixture.view(), periods, {{1950, 1957}, 1}, settings, out, listing, console);

  ASSERT_TRUE(out.usable);
  EXPECT_EQ(out.n_predictors, 2);
  EXPECT_EQ(out.n_pcs, 2);  // min(2 predictors, 4 - 1)
  EXPECT_EQ(out.pc_cutoff, 1);
  EXPECT_NEAR(out.eigenvalues[0], 1.8f, 1e-5f);
  EXPECT_NEAR(out.eigenvalues[1], 0.2f, 1e-5f);
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(out.eigenvectors()(0, 0), h, 1e-5f);
  EXPECT_NEAR(out.eigenvectors()(1, 0), h, 1e-5f);
  EXPECT_NEAR(std::fabs(out.eigenvectors()(0, 1)), h, 1e-5f);

  // Standardised on the calibration mean 2.5 and population sd sqrt(5/4),
  // every nest year scores (z1 + z2)/sqrt 2 on the first component.
  const float x1[] = {1, 2, 3, 4, 2, 5, 0, 3};
  const float x2[] = {1, 3, 2, 4, 4, 1, 2, 2};
  const float sd = std::sqrt(1.25f);
  for (int j = 0; j < 8; ++j) {
    const float z1 = (x1[j] - 2.5f) / sd;
    const float z2 = (x2[j] - 2.5f) / sd;
    EXPECT_NEAR(out.pc_scores()(j, 0), (z1 + z2) * h, 1e-5f) << "year " << 1950 + j;
    EXPECT_NEAR(out.unit_pc_scores()(j, 0), (z1 + z2) * h / std::sqrt(1.8f), 1e-5f);
    EXPECT_EQ(out.predictor_depth()(j, 1), 4);
  }

  // Mean eigenvalue 1: ratios 1.8 and 0.2, 90 and 10 percent, product 0.36.
  EXPECT_EQ(listing,
            "\n   ==> JJA  MODEL    1  1950  1957     8 YEARS   CALIBRATION PERIOD:  1950  1953\n\n"
            "               ORDER   EIGENVALUE   VARIANCE   CUMULATIVE     GUIOT PVP\n"
            "                   1      1.8000     90.0000     90.0000         1.8000\n"
            "                   2      0.2000     10.0000    100.0000         0.3600\n"
            "\n                          EIGENVALUE ORDER CUTOFF CHOSEN:   1\n");
  EXPECT_TRUE(console.empty());
  // The model-line statistics start missing for every nest.
  EXPECT_EQ(out.line_stats.wrsq, -9.99f);
  EXPECT_EQ(out.line_stats.vce, -9.99f);
}

TEST(NestComponents, ReportLinesFollowTheirSwitches) {
  const PoolFixture fixture = two_correlated_predictors();
  const NestPeriods periods{{1950, 1953}, {1954, 1957}};
  ComponentSettings settings;
  settings.month = "JJA";
  NestComponents out;
  std::string listing, console;
  // A replicate pass of a test whose NBOOT is not 10: nothing is listed.
  nest_components(fixture.view(), periods, {{1950, 1957}, 1}, settings, out, listing, console);
  EXPECT_TRUE(listing.empty());
  EXPECT_EQ(out.pc_cutoff, 1);
  // NBOOT 10 in a replicate pass: the model line but not the eigenvalue table.
  settings.detail_print = true;
  nest_components(fixture.view(), periods, {{1950, 1957}, 1}, settings, out, listing, console);
  EXPECT_NE(listing.find("MODEL    1"), std::string::npos);
  EXPECT_EQ(listing.find("EIGENVALUE"), std::string::npos);
}

TEST(NestComponents, EqualEigenvaluesAreAllCandidates) {
  // Uncorrelated predictors over the calibration: deviations (1, -1, 1, -1)
  // and (1, 1, -1, -1) give the identity matrix, every ratio exactly 1.
  PoolFixture fixture(1950, 1955);
  const float a[] = {1, -1, 1, -1, 0, 2};
  const float b[] = {1, 1, -1, -1, 3, 0};
  fixture.add(1950, 1955, 0.5f, [&](int y) { return a[y - 1950]; });
  fixture.add(1950, 1955, 0.5f, [&](int y) { return b[y - 1950]; });
  NestComponents out;
  std::string listing, console;
  nest_components(fixture.view(), {{1950, 1953}, {1954, 1955}}, {{1950, 1955}, 1}, {}, out, listing,
                  console);
  EXPECT_EQ(out.n_pcs, 2);
  EXPECT_EQ(out.pc_cutoff, 2);
}

TEST(NestComponents, ComponentsAreLimitedByTheCalibrationYears) {
  // Five predictors over a calibration of four years: three components.
  PoolFixture fixture(1950, 1959);
  for (int c = 0; c < 5; ++c) {
    fixture.add(1950, 1959, 0.5f, [c](int y) { return wiggle(y, 0.7f * static_cast<float>(c)); });
  }
  NestComponents out;
  std::string listing, console;
  nest_components(fixture.view(), {{1950, 1953}, {1954, 1959}}, {{1950, 1959}, 1}, {}, out, listing,
                  console);
  EXPECT_EQ(out.n_predictors, 5);
  EXPECT_EQ(out.n_pcs, 3);
}

TEST(NestComponents, PredictorsAreTheColumnsCoveringTheNest) {
  // Nest 1900-1985: the column starting in 1950 is not a predictor, nor the
  // one ending in 1984.
  PoolFixture fixture(1900, 1990);
  fixture.add(1900, 1990, 0.5f, [](int y) { return wiggle(y, 0.0f); });
  fixture.add(1950, 1990, 0.5f, [](int y) { return wiggle(y, 1.0f); });
  fixture.add(1890 + 10, 1984, 0.5f, [](int y) { return wiggle(y, 2.0f); });
  fixture.add(1900, 1990, 0.5f, [](int y) { return wiggle(y, 3.0f); });
  NestComponents out;
  std::string listing, console;
  nest_components(fixture.view(), periods_1951_1985, {{1900, 1985}, 3}, {}, out, listing, console);
  EXPECT_EQ(out.n_predictors, 2);
  EXPECT_EQ(out.source_column[0], 0);
  EXPECT_EQ(out.source_column[1], 3);
  EXPECT_EQ(out.model_predictors().rows, 86);
}

TEST(NestComponents, WeightingUsesTheFloorAndRecentresOnTheNest) {
  const PoolFixture base = two_correlated_predictors();
  PoolFixture fixture = base;
  fixture.corr = {0.0f, -0.5f};  // weights 0 -> 0.01 and |-0.5|^2 = 0.25
  ComponentSettings settings;
  settings.wgt = 2.0f;
  NestComponents out;
  std::string listing, console;
  nest_components(fixture.view(), {{1950, 1953}, {1954, 1957}}, {{1950, 1957}, 1}, settings, out,
                  listing, console);
  const float x1[] = {1, 2, 3, 4, 2, 5, 0, 3};
  const float x2[] = {1, 3, 2, 4, 4, 1, 2, 2};
  const float sd = std::sqrt(1.25f);
  const float mean1 = 20.0f / 8.0f, mean2 = 19.0f / 8.0f;  // over the nest years
  for (int j = 0; j < 8; ++j) {
    EXPECT_NEAR(out.model_predictors()(j, 0), 0.01f * (x1[j] - mean1) / sd, 1e-6f);
    EXPECT_NEAR(out.model_predictors()(j, 1), 0.25f * (x2[j] - mean2) / sd, 1e-6f);
  }
  // The weighted matrix w_i w_j r_ij has the trace 0.01^2 + 0.25^2.
  EXPECT_NEAR(out.eigenvalues[0] + out.eigenvalues[1], 0.0001f + 0.0625f, 1e-6f);
}

TEST(NestComponents, IdenticalChronologiesLoseTheirZeroComponent) {
  // Two chronologies of one stand are the same series: their difference is
  // a component of eigenvalue 0, which would divide the unit scores by 0.
  PoolFixture fixture(1950, 1989);
  fixture.add(1950, 1989, 0.5f, [](int y) { return wiggle(y, 0.0f); });
  fixture.add(1950, 1989, 0.5f, [](int y) { return wiggle(y, 0.0f); });
  fixture.add(1950, 1989, 0.4f, [](int y) { return wiggle(y, 1.3f); });
  ComponentSettings settings;
  settings.detail_print = true;
  settings.eigen_table = true;
  settings.month = "JJA";
  NestComponents out;
  std::string listing, console;
  nest_components(fixture.view(), {{1950, 1979}, {1980, 1989}}, {{1950, 1989}, 1}, settings, out,
                  listing, console);
  EXPECT_EQ(out.n_predictors, 3);
  EXPECT_EQ(out.n_pcs, 2);
  EXPECT_NE(listing.find("  ==> COMPONENT   3 DROPPED: EIGENVALUE NOT ABOVE ZERO"), std::string::npos)
      << listing;
  EXPECT_GT(out.eigenvalues[1], 0.01f);
  for (int i = 0; i < out.pc_cutoff; ++i) {
    for (int j = 0; j < out.nest_length; ++j) EXPECT_TRUE(std::isfinite(out.unit_pc_scores()(j, i)));
  }
}

TEST(NestComponents, ConstantPredictorIsDroppedWithALine) {
  PoolFixture fixture(1950, 1969);
  fixture.add(1950, 1969, 0.5f, [](int y) { return wiggle(y, 0.0f); });
  // Constant over the calibration 1950-1959, varying only after it.
  fixture.add(1950, 1969, 0.5f, [](int y) { return y < 1960 ? 1.0f : wiggle(y, 2.0f); });
  fixture.add(1950, 1969, 0.5f, [](int y) { return wiggle(y, 1.0f); });
  ComponentSettings settings;
  settings.detail_print = true;
  NestComponents out;
  std::string listing, console;
  nest_components(fixture.view(), {{1950, 1959}, {1960, 1969}}, {{1950, 1969}, 1}, settings, out,
                  listing, console);
  EXPECT_NE(listing.find("  ==> PREDICTOR   2 DROPPED: NO VARIANCE IN THE CALIBRATION PERIOD\n"),
            std::string::npos);
  ASSERT_EQ(out.n_predictors, 2);
  EXPECT_EQ(out.source_column[0], 0);
  EXPECT_EQ(out.source_column[1], 2);
  EXPECT_EQ(out.n_pcs, 2);
  EXPECT_TRUE(out.usable);
}

TEST(NestComponents, CalibrationOutsideTheNestGivesNoComponents) {
  PoolFixture fixture(1940, 1990);
  fixture.add(1960, 1990, 0.5f, [](int y) { return wiggle(y, 0.0f); });
  ComponentSettings settings;
  settings.detail_print = true;
  NestComponents out;
  std::string listing, console;
  // The calibration starts ten years before the predictor.
  nest_components(fixture.view(), {{1950, 1979}, {1980, 1990}}, {{1960, 1990}, 1}, settings, out,
                  listing, console);
  EXPECT_FALSE(out.usable);
  EXPECT_EQ(out.n_pcs, 0);
  EXPECT_EQ(out.pc_cutoff, 0);
  EXPECT_NE(listing.find("  ==> CALIBRATION PERIOD  1950  1979 NOT WITHIN THE NEST YEARS  1960  1990 -- NO MODEL"),
            std::string::npos);
}

TEST(NestLoop, TooManyNestsAreListedThenStopTheRun) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "quorvane_nest_loop_limit";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    RunState state;
    state.test_setup.settings.calibration = {3001, 3030};
    state.test_setup.settings.verification = {3031, 3040};
    PredictorPool& pool = state.pool;
    pool.rows = 2;
    pool.cols = 101;
    pool.n_lagged = 101;
    pool.lagged_predictors.assign(2 * 101, 1.0f);
    pool.lagged_depth.assign(2 * 101, 1);
    for (int i = 0; i < 101; ++i) pool.lagged_span.push_back({3000 - 10 * i, 3100});
    pool.lagged_span.push_back({2000, 3100});
    pool.screen_corr.assign(101, 0.5f);
    state.chain.n_found = 101;
    Channels channels(folder);
    try {
      begin_nest_loop(state, 1, channels);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.kind, Stop::Kind::limit);
      EXPECT_NE(stop.console.find("too many nested models:     101  vs    100"), std::string::npos);
    }
    channels.close_all();
  }
  // The listing (here channel 11's default file) has the count and the list.
  std::ifstream in(folder / Channels::default_name(listing_channel));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("  ==> NUMBER OF NESTED REGRESSION MODELS: 101\n"), std::string::npos);
  EXPECT_NE(text.str().find("       / 3000  3100 / 2990  3100 /"), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvane
