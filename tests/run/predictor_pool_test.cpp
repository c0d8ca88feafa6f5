// The predictor pool of a month and pass: the climate target, the lagged
// pool, its screening and compaction, the scan-mode-2 listing and the
// no-ring retry with its bound.
#include "run/predictor_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "input/chronology_search.hpp"
#include "run/tree_ring_chain.hpp"
#include "tests/run/chronology_fixture.hpp"

namespace quorvane {
namespace {

using testing::ChainFixture;
using testing::Chronology;
using testing::place_north;
using testing::read_value;

// Month index 12 is the season whose banner reads JJA in these tests, and most tests screen it in
// pass 0.
constexpr int season = 12;

// Index values of 1940-1985 with no two neighbours equal.
std::vector<float> ring_values() {
  std::vector<float> v;
  // 17 and 41 share no factor, so neighbouring values always differ by a nonzero step of 0.011 ×
  // (17 mod 41). For example, i = 0, 1, 2 and 3 give 0.6, 0.787, 0.974 and 0.71. All values stay
  // within 0.6 to 1.04.
  for (int i = 0; i < 46; ++i) v.push_back(0.6f + 0.011f * static_cast<float>((i * 17) % 41));
  return v;
}

// The id is the first six characters of the name, so "CHARLIE SITE" becomes "CHARLI", as the
// scan-mode-2 listing expects. Each site starts in 1940 and is placed km due north of the grid
// point.
Chronology site(const std::string& name, double km, std::vector<float> values) {
  Chronology c;
  c.id = name.substr(0, 6);
  c.name = name;
  c.first = 1940;
  c.values = std::move(values);
  place_north(c, km);
  return c;
}

// The climate of 1950-1979 as an exact linear function of a chronology's
// rings (of the year itself, or of the next year with lead 1): its three
// correlations with that chronology are +1 (slope > 0) or -1 (slope < 0).
std::vector<float> target_from(const std::vector<float>& rings, float slope, int lead = 0) {
  std::vector<float> t;
  for (int year = 1950; year <= 1979; ++year) {
    // Year 1950 reads ring row 10 + lead. Year 1979 with lead 2 reads row 41, which is inside the
    // 46 rows. The rings go through read_value, the same helper the expectations use.
    t.push_back(slope * read_value(rings[static_cast<std::size_t>(year - 1940 + lead)]));
  }
  return t;
}

// Adding a constant leaves each correlation unchanged, so a shifted copy still correlates +1 with
// a target built from the original.
std::vector<float> shifted(std::vector<float> v, float by) {
  for (float& x : v) x += by;
  return v;
}
std::vector<float> mirrored(std::vector<float> v) {
  // 1.5 - x reverses the sign of every correlation, so a mirrored site scores -1 against a target
  // of positive slope. Its values stay positive, between 0.46 and 0.9.
  for (float& x : v) x = 1.5f - x;
  return v;
}

// The order is: start the point, run the search chain, then write the month's banner.
// predictor_pool expects all three to be done before it is called.
void prepare(ChainFixture& f) {
  start_point_chain(f.state);
  ASSERT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::go_on);
  begin_month(f.state, season, *f.channels);
}

TEST(PredictorPool, KeepsOnlyTheColumnsEveryMeasureFindsAndCompactsTheirSources) {
  ChainFixture f;
  const std::vector<float> rings = ring_values();
  // ALPHA and CHARLIE follow the climate, BRAVO (the farthest) opposes it.
  f.add({site("ALPHA SITE", 100.0, rings), site("BRAVO SITE", 250.0, mirrored(rings)),
         site("CHARLIE SITE", 200.0, shifted(rings, 0.5f))});
  // NTAIL 1 is set in both places the code reads it. A one-tailed test at 90% keeps only positive
  // correlations, which is why BRAVO's -1 is dropped.
  f.state.test.ntail = 1;
  f.state.test_setup.settings.ntail = 1;
  f.set_climate(1950, target_from(rings, 1.0f));
  prepare(f);
  ASSERT_EQ(predictor_pool(f.state, season, 0, *f.console, *f.channels), PoolOutcome::models);

  const PredictorPool& pool = f.state.pool;
  const TreeRingChain& chain = f.state.chain;
  ASSERT_EQ(pool.n_lagged, 2);
  // NSR counts the columns screened before compaction, that is chronologies found times |NLAG|.
  // Here that is 3 × 1. In the negative-NLAG test it is 1 × 2 or 1 × 3.
  EXPECT_EQ(pool.nsr, 3);
  // The compaction carries each column's source, distance and label along.
  EXPECT_EQ(pool.lagged_source[0], 0);
  EXPECT_EQ(pool.lagged_source[1], 2);
  EXPECT_EQ(pool.screen_dist[1], chain.found_dist[2]);
  // The label holds the site name at columns 52-63 and the lag tag at columns 82-89.
  EXPECT_EQ(pool.series_label[1].substr(52, 12), "CHARLIE SITE");
  EXPECT_EQ(pool.series_label[1].substr(82, 8), " lag t 0");
  // The farthest kept column, not the farthest chronology found.
  EXPECT_EQ(pool.max_dist, chain.found_dist[2]);
  EXPECT_LT(pool.max_dist, chain.found_dist[1]);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(pool.screen_corr[static_cast<std::size_t>(k)], 1.0f, 1e-5f);
  EXPECT_EQ(pool.lagged_span[1], (YearSpan{1940, 1985}));
  EXPECT_EQ(pool.lagged_span[2], (YearSpan{1940, 1985}));
  // Predictors are stored column after column, pool.rows values each. Column 1 (CHARLIE) therefore
  // starts at pool.rows, and its row r is the year 1940 + r.
  for (int r = 0; r < 46; ++r) {
    EXPECT_FLOAT_EQ(pool.lagged_predictors[static_cast<std::size_t>(pool.rows + r)],
                    read_value(rings[static_cast<std::size_t>(r)] + 0.5f));
  }
  // The banner and the screening table of pass 1 are in the listing.
  const std::string listing = f.listing();
  EXPECT_NE(listing.find("\n   ==> SCREEN TREE RINGS FOR CORRELATION WITH PDSI -- JJA -- YEAR T ONLY IS CONSIDERED -- * PASS\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("SIGNIFICANT TREE-RING VARIABLES FOUND (ONLY THOSE WITH THREE *):     2  AT 90.0 % LEVEL +1 TAILED"),
            std::string::npos);
}

TEST(PredictorPool, BannerNamesTheLagsOfNlag) {
  // NLAG 1 and -1 both consider only year t. A negative NLAG names only its last lag, T+|NLAG|-1.
  const std::pair<int, const char*> cases[] = {
      {1, " -- YEAR T ONLY IS CONSIDERED -- * PASS"},
      {-1, " -- YEAR T ONLY IS CONSIDERED -- * PASS"},
      {2, " -- YEARS T,T+1 ONLY ARE CONSIDERED -- * PASS"},
      {3, " -- YEARS T,T+1,T+2 ARE CONSIDERED -- * PASS"},
      {-2, " -- YEAR T+1 ONLY IS CONSIDERED -- * PASS"},
      {-3, " -- YEAR T+2 ONLY IS CONSIDERED -- * PASS"},
  };
  for (const auto& [nlag, tail] : cases) {
    ChainFixture f;
    f.state.test.nlag = nlag;
    // begin_month alone writes the banner, so this test needs no chronologies or climate, only the
    // month's name.
    f.state.month_names[6] = "JUL";
    begin_month(f.state, 6, *f.channels);
    EXPECT_EQ(f.listing(), std::string("\n   ==> SCREEN TREE RINGS FOR CORRELATION WITH PDSI -- JUL") + tail + "\n");
  }
}

TEST(PredictorPool, NegativeNlagKeepsOnlyTheLaterLag) {
  struct Case {
    int nlag;
    int lead;
    const char* tag;
    YearSpan span;
  };
  // Row y of the kept column holds the ring of y + lead, and the last ring is 1985. The span
  // therefore ends at 1985 - lead: 1984 for t+1 and 1983 for t+2.
  const Case cases[] = {{-2, 1, " lag t+1", {1940, 1984}}, {-3, 2, " lag t+2", {1940, 1983}}};
  for (const Case& c : cases) {
    ChainFixture f;
    const std::vector<float> rings = ring_values();
    f.add({site("ALPHA SITE", 100.0, rings)});
    f.state.test.nlag = c.nlag;
    // Lag t+|NLAG|-1 of 1979 needs rings up to 1979 + |NLAG| - 1, so 1980 for -2 and 1981 for -3.
    f.state.test_setup.last_needed_year = 1979 + std::abs(c.nlag) - 1;
    // The target follows the ring of the later year. Only the one lag that is kept can then reach
    // +1.
    f.set_climate(1950, target_from(rings, 1.0f, c.lead));
    prepare(f);
    ASSERT_EQ(predictor_pool(f.state, season, 0, *f.console, *f.channels), PoolOutcome::models) << c.nlag;
    const PredictorPool& pool = f.state.pool;
    ASSERT_EQ(pool.n_lagged, 1);
    EXPECT_EQ(pool.nsr, std::abs(c.nlag));
    EXPECT_EQ(pool.series_label[0].substr(82, 8), c.tag);
    EXPECT_EQ(pool.lagged_span[0], c.span);
    EXPECT_EQ(pool.lagged_source[0], 0);
    EXPECT_NEAR(pool.screen_corr[0], 1.0f, 1e-5f);
    // Row 1940 of the kept column holds the ring of 1940 + lead.
    EXPECT_FLOAT_EQ(pool.lagged_predictors[0], read_value(rings[static_cast<std::size_t>(c.lead)]));
  }
}

TEST(PredictorPool, TargetIsThePassClimateWhiteWhenTheClimateIsPrewhitened) {
  for (int ar_active : {0, 1}) {
    ChainFixture f;
    const std::vector<float> rings = ring_values();
    f.add({site("ALPHA SITE", 100.0, rings)});
    f.state.test.nboot = 10;
    f.state.test.ntail = 1;
    f.state.test_setup.settings.ntail = 1;
    f.state.test_setup.climate_ar_active = ar_active;
    // Pass 3: the climate follows the rings in the residuals, opposes them
    // in the replicates.
    f.set_climate(1950, target_from(rings, -1.0f), 11);
    ClimatePreparation& climate = f.state.climate;
    // The prewhitened climate of pass 3 follows the rings (+1) and carries an AR coefficient of
    // 0.25. With ar_active 1 the pool must use this series and this coefficient. With ar_active 0
    // it uses the raw climate, which fails one-tailed screening and retries.
    climate.white.size_to(climate.clim_years, 11);
    climate.ar_models.assign(11 * climate_columns, ar_coefficients{});
    const std::vector<float> white = target_from(rings, 1.0f);
    std::ranges::copy(white, climate.white_column(3, season).begin());
    climate.ar_model(3, season)[0] = 0.25f;
    prepare(f);
    // The chronologies of pass 3 are its own plane: give it the rings.
    const std::span<float> plane = f.state.chain.values(3, 0);
    for (std::size_t r = 0; r < 46; ++r) plane[r] = read_value(rings[r]);

    const PoolOutcome outcome = predictor_pool(f.state, season, 3, *f.console, *f.channels);
    if (ar_active == 1) {
      EXPECT_EQ(outcome, PoolOutcome::models);
      EXPECT_EQ(f.state.pool.predictand_series, white);
      EXPECT_EQ(f.state.pool.ar1, 0.25f);
    } else {
      EXPECT_EQ(outcome, PoolOutcome::retry);
      EXPECT_EQ(f.state.pool.predictand_series, target_from(rings, -1.0f));
    }
  }
}

// The failure line, as the format "(I6,F7.2,F8.2,2x,a3,i5,3i6,5i5,T93,...)"
// lays it out for point 1 at 35 N 110 W, JJA, radius 300 km, NSR 1.
const std::string failure_line =
    "     1  35.00 -110.00  JJA    0  -999  -999   300    1    0    0    0    0" + std::string(18, ' ') +
    "---  NO TREE RINGS PASSED SCREENING, SEARCH RADIUS INCREASED BY 500 KM  ---\n";
// A retry writes this text both to the console and to the listing.
const std::string enlarge =
    "\n NO TREE RINGS PASSED SCREENING, SO ENLARGE SEARCH RADIUS BY 500 KM AND TRY AGAIN!\n\n";

TEST(PredictorPool, NoRingRetryInPassOneWritesModStatAndWidensTheRadius) {
  ChainFixture f;
  const std::vector<float> rings = ring_values();
  Chronology alpha = site("ALPHA SITE", 100.0, rings);
  alpha.depths.assign(46, 9);
  // With MINC 3, years with fewer than three samples leave the chronology's span. The span then
  // starts in 1943 until the retry restores it.
  alpha.depths[0] = alpha.depths[1] = alpha.depths[2] = 1;  // MINC 3 drops 1940-1942
  f.add({alpha});
  f.state.test.minc = 3;
  f.state.test.ntail = 1;
  f.state.test_setup.settings.ntail = 1;
  f.set_climate(1950, target_from(rings, -1.0f));
  prepare(f);
  EXPECT_EQ(f.state.chain.chron_span[0].first, 1943);
  // Summary values of an earlier attempt at the point.
  ModelSummary& summary = f.state.nest_results.summary;
  // The fields are, in order, crsq, cvre, vr2, vre, vce and rmse, as the checks below read them.
  summary = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 1.5f};

  ASSERT_EQ(predictor_pool(f.state, season, 0, *f.console, *f.channels), PoolOutcome::retry);
  EXPECT_EQ(f.state.pool.n_lagged, 0);
  // Each retry adds 500 km to the search radius, so 300 km becomes 800 km.
  EXPECT_EQ(f.state.chain.search_radius, 800.0f);
  // The five summary values are missing again; the RMSE is not one of them.
  EXPECT_EQ(summary.crsq, -9.99f);
  EXPECT_EQ(summary.cvre, -9.99f);
  EXPECT_EQ(summary.vr2, -9.99f);
  EXPECT_EQ(summary.vre, -9.99f);
  EXPECT_EQ(summary.vce, -9.99f);
  EXPECT_EQ(summary.rmse, 1.5f);
  // Every header has its own years again for the next search.
  EXPECT_EQ(f.state.chain.chron_span[0], (YearSpan{1940, 1985}));
  // Pass 0 writes its failure line to mod stat and leaves boot stat unopened. A bootstrap pass
  // does the opposite.
  EXPECT_EQ(f.channel_file(mod_stat_channel), failure_line);
  EXPECT_FALSE(f.channel_file_exists(boot_stat_channel));
  EXPECT_EQ(f.console_out.str(), enlarge);
  EXPECT_NE(f.listing().find("\n   ==> NO TREE RINGS PASSED SCREENING, SO ENLARGE SEARCH RADIUS BY 500 KM AND TRY AGAIN!\n\n"),
            std::string::npos);
}

TEST(PredictorPool, NoRingRetryInALaterBootstrapPassGoesToConsoleAndBootStat) {
  ChainFixture f;
  const std::vector<float> rings = ring_values();
  f.add({site("ALPHA SITE", 100.0, rings)});
  f.state.test.nboot = 10;
  f.state.test.ntail = 1;
  f.state.test_setup.settings.ntail = 1;
  f.set_climate(1950, target_from(rings, 1.0f), 11);
  prepare(f);
  // Pass 4's target opposes the rings. Its plane is filled by hand, as in the prewhitening test.
  f.set_target(4, target_from(rings, -1.0f));
  const std::span<float> plane = f.state.chain.values(4, 0);
  for (std::size_t r = 0; r < 46; ++r) plane[r] = read_value(rings[r]);

  ASSERT_EQ(predictor_pool(f.state, season, 4, *f.console, *f.channels), PoolOutcome::retry);
  // In a bootstrap pass the failure line goes to the console as well, after a line that reads
  // Kboot 5 for pass 4.
  EXPECT_EQ(f.console_out.str(), "\n Kboot:   5\n" + failure_line + enlarge);
  EXPECT_EQ(f.channel_file(boot_stat_channel), failure_line);
  EXPECT_FALSE(f.channel_file_exists(mod_stat_channel));
}

// ALPHA is near but opposes the climate; GOLF, 700 km away, follows it.
TEST(PredictorPool, RetryStartsThePointAgainFromTheSearchWithAWiderRadius) {
  ChainFixture f;
  const std::vector<float> rings = ring_values();
  f.add({site("ALPHA SITE", 100.0, mirrored(rings)), site("GOLF SITE", 700.0, rings)});
  f.state.test.ntail = 1;
  f.state.test_setup.settings.ntail = 1;
  f.set_climate(1950, target_from(rings, 1.0f));
  // The point is started once, so each retry keeps the radius that the previous retry widened.
  start_point_chain(f.state);
  int attempts = 0;
  PoolOutcome outcome = PoolOutcome::retry;
  // The cap of five attempts keeps a pool that never forms from looping for ever. Two attempts are
  // expected: 300 km finds only ALPHA, which opposes the climate, and 800 km also finds GOLF.
  while (outcome == PoolOutcome::retry && attempts < 5) {
    ++attempts;
    ASSERT_EQ(tree_ring_chain(f.state, *f.console, *f.channels), ChainOutcome::go_on);
    begin_month(f.state, season, *f.channels);
    outcome = predictor_pool(f.state, season, 0, *f.console, *f.channels);
  }
  EXPECT_EQ(outcome, PoolOutcome::models);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(f.state.chain.n_found, 2);
  EXPECT_EQ(f.state.pool.n_lagged, 1);
  // GOLF is found second, so its source index is 1.
  EXPECT_EQ(f.state.pool.lagged_source[0], 1);
  const std::string listing = f.listing();
  const std::size_t first = listing.find(" SERIES FOUND WITHIN     300 KM\n");
  const std::size_t second = listing.find(" GRID POINT:     1  -110.00  35.00      2 SERIES FOUND WITHIN     800 KM\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // The second attempt screens the month again from its banner.
  EXPECT_NE(listing.find("SCREEN TREE RINGS FOR CORRELATION", listing.find("TRY AGAIN!")), std::string::npos);
}

TEST(PredictorPool, PointIsSkippedWhenNoRadiusCanWidenThePool) {
  ChainFixture f;
  const std::vector<float> rings = ring_values();
  f.add({site("ALPHA SITE", 100.0, mirrored(rings))});
  f.state.test.ntail = 1;
  f.state.test_setup.settings.ntail = 1;
  // At antipodal_km the search already reaches every chronology. No widening can add one, so the
  // point is skipped instead of retried.
  f.state.test_setup.settings.search_radius = antipodal_km;
  f.set_climate(1950, target_from(rings, 1.0f));
  prepare(f);
  ASSERT_EQ(predictor_pool(f.state, season, 0, *f.console, *f.channels), PoolOutcome::point_skipped);
  const std::string message =
      "\n   ==> GRID POINT     1: NO TREE RINGS PASSED SCREENING AT ANY SEARCH RADIUS -- GRID POINT SKIPPED\n";
  EXPECT_EQ(f.console_out.str(), message);
  EXPECT_NE(f.listing().find(message), std::string::npos);
  EXPECT_FALSE(f.channel_file_exists(mod_stat_channel));

  // The next point of the run is served as usual.
  ChainFixture g;
  // A separate fixture whose site follows the climate still gets models, so skipping the point
  // leaves no rule that blocks later points.
  g.add({site("ALPHA SITE", 100.0, rings)});
  g.set_climate(1950, target_from(rings, 1.0f));
  prepare(g);
  EXPECT_EQ(predictor_pool(g.state, season, 0, *g.console, *g.channels), PoolOutcome::models);
}

TEST(PredictorPool, ScanModeTwoListsTheKeptColumnsAndEndsTheMonth) {
  ChainFixture f;
  const std::vector<float> rings = ring_values();
  f.add({site("ALPHA SITE", 100.0, rings), site("BRAVO SITE", 250.0, mirrored(rings)),
         site("CHARLIE SITE", 200.0, shifted(rings, 0.5f))});
  // Scan mode 2 lists the kept columns on the tr_used channel and returns month_done instead of
  // building models.
  f.state.scan_mode = 2;
  f.state.test.ntail = 1;
  f.state.test_setup.settings.ntail = 1;
  f.set_climate(1950, target_from(rings, 1.0f));
  prepare(f);
  ASSERT_EQ(predictor_pool(f.state, season, 0, *f.console, *f.channels), PoolOutcome::month_done);
  // The console count is the number of kept columns: ALPHA and CHARLIE.
  EXPECT_EQ(f.console_out.str(), " Grid point      1  chronologies screened:       2\n");
  // Sites at 35 54 and 36 48 north: 0.9 and 1.8 degrees of a 6387.195 km
  // sphere are 100.33 and 200.66 km.
  const std::string expected =
      "     LAT      LON     CORR      DIST     GPN     LAT      LON    "
      "|-------------------------- CHRONOLOGIES USED ---------------------------|\n"
      "   35:54  -110: 0    1.000     100.3       1   35.00  -110.00    1.000    "
      "AZ    ALPHA    PSME   1940  1985    ALPHA SITE" + std::string(21, ' ') + "lag t 0\n"
      "   36:48  -110: 0    1.000     200.7       1   35.00  -110.00    1.000    "
      "AZ    CHARLI   PSME   1940  1985    CHARLIE SITE" + std::string(19, ' ') + "lag t 0\n";
  EXPECT_EQ(f.channel_file(tr_used_channel), expected);
}

TEST(PredictorPool, ScanModeTwoNeverRetries) {
  ChainFixture f;
  const std::vector<float> rings = ring_values();
  f.add({site("ALPHA SITE", 100.0, mirrored(rings))});
  f.state.scan_mode = 2;
  f.state.test.ntail = 1;
  f.state.test_setup.settings.ntail = 1;
  f.set_climate(1950, target_from(rings, 1.0f));
  prepare(f);
  ASSERT_EQ(predictor_pool(f.state, season, 0, *f.console, *f.channels), PoolOutcome::month_done);
  EXPECT_EQ(f.console_out.str(), " Grid point      1  chronologies screened:       0\n");
  // With nothing kept the radius stays at its 300 km default, because scan mode 2 never widens it.
  EXPECT_EQ(f.state.chain.search_radius, 300.0f);
  // Only the heading.
  const std::string listed = f.channel_file(tr_used_channel);
  // A single newline means that only the heading was written.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1);
}

}  // namespace
}  // namespace quorvane
