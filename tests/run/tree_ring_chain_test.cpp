// The tree-ring chain of a grid point: search, reading, the lag-pool limit,
// scan mode 1, the chronology replicates, filters and prewhitening.
#include "run/tree_ring_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "methods/bootstrap.hpp"
#include "platform/stop.hpp"
#include "tests/run/chronology_fixture.hpp"

namespace quorvane {
namespace {

using testing::ChainFixture;
using testing::Chronology;
using testing::place_north;
using testing::read_value;

// A chronology of `n` distinct-ish index values from `first`.
Chronology chronology(const std::string& code, const std::string& name, int first, int n, double km, int seed = 0) {
  // The values step by 0.013 from 0.4 up to 1.076. Since 7 and 53 share no factor, any 53
  // consecutive years differ; with seed 0, year index 1 gives 0.4 + 0.013 * 7 = 0.491. The id is
  // the first six characters of the name.
  Chronology c;
  c.code = code;
  c.id = name.substr(0, 6);
  c.name = name;
  c.first = first;
  for (int i = 0; i < n; ++i) c.values.push_back(0.4f + 0.013f * static_cast<float>((i * 7 + seed) % 53));
  place_north(c, km);
  return c;
}

TEST(TreeRingChain, ReadsTheChronologiesWithinTheRadiusAlignedOnTheirCommonFirstYear) {
  ChainFixture f;
  // ALPHA and BRAVO lie within the 300 km radius the listing reports, while CHARLIE at 1000 km
  // does not.
  const Chronology a = chronology("AZ", "ALPHA SITE", 1900, 90, 100.0);
  const Chronology b = chronology("NM", "BRAVO SITE", 1920, 60, 200.0, 5);
  const Chronology far = chronology("AZ", "CHARLIE SITE", 1900, 90, 1000.0);
  f.add({a, b, far});
  start_point_chain(f.state);
  ASSERT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::go_on);

  const TreeRingChain& chain = f.state.chain;
  ASSERT_EQ(chain.n_found, 2);
  EXPECT_EQ(chain.found_chrons[0], 0);
  EXPECT_EQ(chain.found_chrons[1], 1);
  // BRAVO starts in 1920, so the common first year is ALPHA's 1900.
  EXPECT_EQ(chain.common_first, 1900);
  ASSERT_EQ(chain.rows, 90);  // 1900-1989
  // The series as read are held over the years their headers promise.
  EXPECT_EQ(chain.matrix_rows, 90);
  EXPECT_EQ(chain.planes, 1);
  // Each chronology is held over its own years only: BRAVO's 60 follow
  // ALPHA's 90.
  ASSERT_EQ(chain.plane_cells, 150u);
  EXPECT_EQ(chain.chron_start[1], 90u);
  // values(plane, chronology) gives a span over that chronology's own years in the given plane.
  const std::span<float> alpha = f.state.chain.values(0, 0);
  const std::span<float> bravo = f.state.chain.values(0, 1);
  ASSERT_EQ(alpha.size(), 90u);
  ASSERT_EQ(bravo.size(), 60u);
  for (std::size_t r = 0; r < 90; ++r) EXPECT_FLOAT_EQ(alpha[r], read_value(a.values[r])) << r;
  for (std::size_t r = 0; r < 60; ++r) EXPECT_FLOAT_EQ(bravo[r], read_value(b.values[r])) << 1920 + r;
  // The labels are the header lines tagged in columns 81-84.
  EXPECT_EQ(chain.series_label[1].substr(80, 4), " red");
  EXPECT_EQ(chain.series_label[1].substr(0, 80), f.state.headers[1].line.substr(0, 80));
  EXPECT_EQ(chain.period_end, 1979);

  const std::string listing = f.listing();
  // The grid point line reports the count found within the radius, not the number of chronologies
  // supplied.
  EXPECT_NE(listing.find("\n GRID POINT:     1  -110.00  35.00      2 SERIES FOUND WITHIN     300 KM\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("\n   ==> FIND AND READ TREE-RING DATA LOCATED WITHIN SEARCH RADIUS:     2\n"), std::string::npos);
  EXPECT_NE(listing.find("\n   ==> NUMBER OF SERIES FOUND AND READ IN:   2\n"), std::string::npos);
}

TEST(TreeRingChain, ScanModeOneEndsThePointWithItsConsoleLine) {
  ChainFixture f;
  f.add({chronology("AZ", "ALPHA SITE", 1900, 90, 100.0), chronology("AZ", "BRAVO SITE", 1900, 90, 150.0)});
  // Scan mode 1 stops each point after its console line, before any replicate is drawn. The seeds
  // therefore stay as constructed even though NBOOT is 10.
  f.state.scan_mode = 1;
  f.state.test.nboot = 10;
  // Two points in turn, each started afresh with start_point_chain.
  for (int point = 0; point < 2; ++point) {
    f.state.point = point;
    f.state.climate.point_number = point + 1;
    start_point_chain(f.state);
    EXPECT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::point_done);
  }
  // Only the first point's line has a blank line before it; nothing is drawn.
  EXPECT_EQ(f.console_out.str(),
            " \n"
            " GRID POINT:     1  -110.00  35.00      2 SERIES FOUND WITHIN     300 KM\n"
            " GRID POINT:     2  -110.00  35.00      2 SERIES FOUND WITHIN     300 KM\n");
  EXPECT_EQ(f.state.rand.s1, RandomSeeds{}.s1);
}

TEST(TreeRingChain, LagPoolLimitStopsBeforeAnyColumnIsBuilt) {
  struct Case {
    int nlag;
    int chronologies;
    bool stops;
    const char* shows;
  };
  // The count is chronologies times |NLAG|, set against a limit of 500. 167 x 3 = 501 stops, while
  // 166 x 3 = 498 and 250 x 2 = 500 go on, so reaching the limit exactly is allowed.
  const Case cases[] = {
      {3, 167, true, "501"},   // 501 lagged columns
      {3, 166, false, ""},     // 498
      {-3, 167, true, "501"},  // counted alike
      {2, 251, true, "502"},
      {2, 250, false, ""},     // exactly 500
      {1, 300, false, ""},     // one lag never stops
  };
  for (const Case& c : cases) {
    ChainFixture f;
    std::vector<Chronology> list;
    for (int i = 0; i < c.chronologies; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "SITE %03d", i);
      // Every site lies at 100 km, so all are found; the seed varies the values.
      list.push_back(chronology("AZ", name, 1950, 30, 100.0, i));
    }
    f.add(list);
    f.state.test.nlag = c.nlag;
    start_point_chain(f.state);
    if (!c.stops) {
      // Below the limit the chain goes on, and every chronology is found.
      EXPECT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::go_on) << c.nlag;
      EXPECT_EQ(f.state.chain.n_found, c.chronologies);
      continue;
    }
    try {
      tree_ring_chain(f.state, *f.console, *f.channels);
      // Reached only when no Stop was thrown.
      ADD_FAILURE() << "no stop for NLAG " << c.nlag << " and " << c.chronologies;
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.kind, Stop::Kind::limit);
      EXPECT_EQ(stop.console,
                std::string("\n > You are trying to process more lagged tree-ring data than allowed:   ") + c.shows +
                    "  vs  500\n"
                    " > The program will not work. Reduce the number of tree-ring series x lags (ntrs x nlags) \n"
                    " > to below the maximum allowable number mxs or get Qo to enlarge the maximum number\n"
                    " > to process. Say PLEASE and buy Qo a beer.\n");
    }
  }
}

TEST(TreeRingChain, ReplicatesFollowTheClimateInFoundOrderFromTheOneStream) {
  ChainFixture f;
  const Chronology a = chronology("AZ", "ALPHA SITE", 1900, 90, 100.0);
  const Chronology b = chronology("AZ", "BRAVO SITE", 1930, 50, 120.0, 11);
  f.add({a, b});
  f.state.test.nboot = 10;
  // The climate has drawn before: the chronologies continue its stream.
  RandomSeeds expected_rand{111, 222, 333};
  f.state.rand = expected_rand;
  start_point_chain(f.state);
  ASSERT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::go_on);
  TreeRingChain& chain = f.state.chain;
  // One observed plane plus one plane per replicate: NBOOT 10 gives 11.
  ASSERT_EQ(chain.planes, 11);

  // The same draws made by hand: chronology by chronology, replicate by
  // replicate.
  bootstrap_setup setup;
  BootstrapWork work;
  const Chronology* sources[] = {&a, &b};
  for (int j = 0; j < 2; ++j) {
    const Chronology& c = *sources[j];
    // observed is the series as read, the input to the bootstrap setup.
    std::vector<float> observed;
    for (float v : c.values) observed.push_back(read_value(v));
    // mesetup and vevozi are called here in the order the chain must use, chronology outer and
    // replicate inner, from the same seeds. Exact equality of every value, and of the final seeds,
    // shows the chain draws nothing else.
    mesetup(observed, 2100, setup, work);
    std::vector<float> replicate(observed.size());
    for (int k = 1; k <= 10; ++k) {
      vevozi(setup, 2100, expected_rand, replicate, work);
      const std::span<float> held = chain.values(k, j);
      ASSERT_EQ(held.size(), replicate.size());
      for (std::size_t i = 0; i < replicate.size(); ++i) {
        ASSERT_EQ(held[i], replicate[i]) << j << " " << k << " " << i;
      }
      // A replicate keeps the rank order in time of the observed series.
      for (std::size_t i = 1; i < replicate.size(); ++i) {
        if (observed[i] != observed[i - 1]) {
          EXPECT_EQ(replicate[i] > replicate[i - 1], observed[i] > observed[i - 1]);
        }
      }
    }
  }
  // The chain's seeds must end where the hand-made draws ended.
  EXPECT_EQ(f.state.rand.s1, expected_rand.s1);
  EXPECT_EQ(f.state.rand.s2, expected_rand.s2);
  EXPECT_EQ(f.state.rand.s3, expected_rand.s3);
}

// A straight line is its own smoothing spline, whatever the stiffness: the
// high-pass leaves zeros, the low-pass the line itself.
TEST(TreeRingChain, FiltersEveryPlaneOfEveryChronology) {
  struct Case {
    int hipass_years;
    int hplp;
    bool zeros;
    const char* listing;
  };
  const Case cases[] = {
      {20, 0, true,
       "\n   ==> SPLINE HI-PASS FILTER THE TREE-RING DATA\n   ==> SPLINE 50% FREQUENCY RESPONSE:   20 YEARS\n"},
      {0, 10, true, "\n   ==> HIGH-PASS FILTER THE TREE-RING DATA\n   ==> SPLINE 50% FREQUENCY RESPONSE:   10 YEARS\n"},
      {0, -10, false, "\n   ==> LOW-PASS FILTER THE TREE-RING DATA\n   ==> SPLINE 50% FREQUENCY RESPONSE:   10 YEARS\n"},
  };
  for (const Case& c : cases) {
    ChainFixture f;
    Chronology line = chronology("AZ", "LINE SITE", 1900, 80, 100.0);
    // The values 0.5, 0.51 and onward rise by 0.01 a year, which makes a straight line.
    for (int i = 0; i < 80; ++i) line.values[static_cast<std::size_t>(i)] = 0.5f + 0.01f * static_cast<float>(i);
    f.add({line});
    // HIPASS_YEARS 20 with HPLP 0 still gives a high-pass, at 20 years. HPLP 10 and -10 choose the
    // high-pass and the low-pass at 10 years.
    f.state.settings.hipass_years = c.hipass_years;
    f.state.test.hplp = c.hplp;
    // The derived flag is set by hand to match HPLP.
    f.state.derived.hplp_active = c.hplp != 0 ? 1 : 0;
    f.state.test.nboot = 10;
    start_point_chain(f.state);
    ASSERT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::go_on);
    // Expected values go through read_value, as the values read from the file do.
    const float expected0 = c.zeros ? 0.0f : read_value(0.5f);
    // Plane 0 is the observed line; the replicates are no line, but every
    // plane is filtered: a high-passed replicate has a mean near zero.
    EXPECT_NEAR(f.state.chain.values(0, 0)[0], expected0, 2e-4f);
    for (int i = 0; i < 80; ++i) {
      const float expected = c.zeros ? 0.0f : read_value(0.5f + 0.01f * static_cast<float>(i));
      EXPECT_NEAR(f.state.chain.values(0, 0)[static_cast<std::size_t>(i)], expected, 2e-4f) << i;
    }
    // Only the high-pass cases check the replicates' means, since a low-passed replicate keeps its
    // own level.
    if (c.zeros) {
      for (int k = 1; k <= 10; ++k) {
        float sum = 0.0f;
        for (int i = 0; i < 80; ++i) sum += f.state.chain.values(k, 0)[static_cast<std::size_t>(i)];
        EXPECT_NEAR(sum / 80.0f, 0.0f, 1e-4f) << k;
      }
    }
    // The listing names the filter and its frequency response in years.
    EXPECT_NE(f.listing().find(c.listing), std::string::npos) << c.listing;
  }
}

TEST(TreeRingChain, PrewhiteningWindowEndsWithTheEarliestLastYear) {
  ChainFixture f;
  // BRAVO's 81 years run 1900-1980, nine years short of ALPHA's.
  f.add({chronology("AZ", "ALPHA SITE", 1900, 90, 100.0), chronology("AZ", "BRAVO SITE", 1900, 81, 150.0, 3)});
  f.state.test_setup.chron_ar_active = 1;
  start_point_chain(f.state);
  ASSERT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::go_on);
  // BRAVO ends in 1980: the window of both is 1700-1980.
  EXPECT_EQ(f.state.test_setup.settings.chron_ar_window.first, 1700);
  EXPECT_EQ(f.state.test_setup.settings.chron_ar_window.last, 1980);
  // The label's tag in columns 81-84 is " wht" here, where the unprewhitened chain's tag was "
  // red".
  EXPECT_EQ(f.state.chain.series_label[0].substr(80, 4), " wht");
  const std::string listing = f.listing();
  const std::size_t heading = listing.find(
      "\n   ==> AUTOREGRESSIVELY PREWHITEN TREE-RING DATA\n\n   CHRON  IFYPW  ILYPW  ORDER  AR COEFFICIENTS (1 -> P)\n");
  ASSERT_NE(heading, std::string::npos) << listing;
  // Each chronology's row gives its number and the window 1700-1980.
  EXPECT_NE(listing.find("\n      1    1700   1980", heading), std::string::npos);
  EXPECT_NE(listing.find("\n      2    1700   1980", heading), std::string::npos);
  // Each residual series is centred on its window.
  for (int j = 0; j < 2; ++j) {
    // Both series are summed over their first 81 years, 1900-1980, the shared window.
    const int n = j == 0 ? 81 : 81;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += f.state.chain.values(0, j)[static_cast<std::size_t>(i)];
    EXPECT_NEAR(sum / n, 0.0, 1e-4) << j;
  }
}

// The reader holds only the years the headers promise, yet a series that
// runs past its header is read whole and refused for the disagreement.
TEST(TreeRingChain, SeriesLongerThanItsHeaderIsRefusedNotOverrun) {
  ChainFixture f;
  f.add({chronology("AZ", "ALPHA SITE", 1900, 90, 100.0)});
  // The header now promises 1950-1989, which is 40 years, while the file still holds 90 years from
  // 1900.
  f.state.headers[0].first_year = 1950;
  start_point_chain(f.state);
  try {
    tree_ring_chain(f.state, *f.console, *f.channels);
    ADD_FAILURE() << "the read did not stop";
  } catch (const Stop& stop) {
    // The disagreement is fatal, not a skipped point.
    EXPECT_EQ(stop.kind, Stop::Kind::fatal);
    EXPECT_NE(stop.console.find(" MISMATCH BETWEEN FIRST AND LAST YEARS OF DATA"), std::string::npos)
        << stop.console;
  }
  // The matrix keeps the header's 40 rows, even though the read went on past them.
  EXPECT_EQ(f.state.chain.matrix_rows, 40);
}

TEST(TreeRingChain, PointThatNoSearchCanServeIsSkipped) {
  struct Case {
    const char* what;
    int mins;
    int minfy;
    const char* message;
  };
  // MINFY 1890 lies before every chronology's first year of 1900, so none qualifies. MINS 3 asks
  // for more chronologies than the two that exist.
  const Case cases[] = {
      {"no header qualifies by years", 1, 1890,
       "\n   ==> GRID POINT     1: FEWER THAN   1 TREE-RING SERIES QUALIFY AT ANY SEARCH RADIUS -- GRID POINT SKIPPED\n"},
      {"fewer than MINS qualify", 3, 1950,
       "\n   ==> GRID POINT     1: FEWER THAN   3 TREE-RING SERIES QUALIFY AT ANY SEARCH RADIUS -- GRID POINT SKIPPED\n"},
  };
  for (const Case& c : cases) {
    ChainFixture f;
    // BRAVO at 9000 km is reached only as the radius widens toward the antipodal distance.
    f.add({chronology("AZ", "ALPHA SITE", 1900, 90, 100.0), chronology("AZ", "BRAVO SITE", 1900, 90, 9000.0)});
    f.state.test.mins = c.mins;
    f.state.test.minfy = c.minfy;
    start_point_chain(f.state);
    // A skip returns point_skipped and writes the same message to the console and the listing.
    EXPECT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::point_skipped) << c.what;
    EXPECT_EQ(f.console_out.str(), c.message) << c.what;
    const std::string listing = f.listing();
    EXPECT_NE(listing.find(c.message), std::string::npos) << c.what;
    // The search gave up at the antipodal distance, not before.
    EXPECT_GE(f.state.chain.search_radius, antipodal_km) << c.what;
  }
}

TEST(TreeRingChain, MissingChronologyFileEndsOnlyThePointInScanMode) {
  // In scan modes 1 and 2 the missing file skips the point with a console message. With scan_mode
  // left as the fixture sets it, checked after the loop, it throws Stop.
  for (int scan_mode : {1, 2}) {
    ChainFixture f;
    f.add({chronology("NM", "ALPHA SITE", 1900, 90, 100.0)});
    // The chronology file is named by the chronology's code, here NM.crns.
    std::filesystem::remove(f.folder() / "NM.crns");
    f.state.scan_mode = scan_mode;
    start_point_chain(f.state);
    EXPECT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::point_skipped);
    EXPECT_NE(f.console_out.str().find("TREE-RING DATA FILE NOT FOUND: NM.crns"), std::string::npos);
  }
  ChainFixture f;
  f.add({chronology("NM", "ALPHA SITE", 1900, 90, 100.0)});
  std::filesystem::remove(f.folder() / "NM.crns");
  start_point_chain(f.state);
  EXPECT_THROW(tree_ring_chain(f.state, *f.console, *f.channels), Stop);
}

}  // namespace
}  // namespace quorvane
