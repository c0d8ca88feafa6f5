/*
 * Tests the climate preparation stage: first `choose_power` on its own with small made-up series,
 * then `prepare_climate` run over the fixture's grid points. The fixture writes the climate file,
 * sets the test up once and prepares each point in turn, keeping a trimmed copy of every season
 * series. Each test then checks the season values against the written data through `stored(point,
 * year, month)`, and checks the listing, statistics and console text. Failing cases are caught as
 * the `Stop` the stage throws.
 */
#include "run/climate_preparation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "methods/spline.hpp"
#include "run/test_setup.hpp"
#include "tests/run/stage_fixture.hpp"

namespace quorvane {
namespace {

// The listing name of the default run: JJA season, no AR model, no filter. Tests that change the
// mask or these options build their own name.
const std::string listing = "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_out.txt";

TEST(ChoosePower, FourthPowersOfAnEvenRunTakeTheFourthRoot) {
  // x = z^4 for z = 1..21: x^0.25 is the even run 1..21, whose skewness is
  // exactly 0, and p = 2.0 - 35 x 0.05 is 0.25 in single precision.
  std::vector<float> x;
  // The values run up to 21^4 = 194481, which a float holds exactly, so the last check can compare
  // exactly.
  for (int z = 1; z <= 21; ++z) x.push_back(static_cast<float>(z * z * z * z));
  std::vector<float> work(x.size()), candidate(x.size());
  // `work` and `candidate` are scratch buffers of the series' length; the result comes back in
  // `choice`.
  const PowerChoice choice = choose_power(x, work, candidate);
  EXPECT_TRUE(choice.active);
  EXPECT_EQ(choice.best_power, 0.25f);
  EXPECT_NEAR(choice.after.skewness, 0.0f, 1e-5f);
  EXPECT_GT(choice.before.skewness, 1.0f);
  EXPECT_LE(choice.before.skew_prob, 0.2f);
  EXPECT_EQ(x[20], 194481.0f);  // the series itself is not changed
}

TEST(ChoosePower, LogarithmWinnerIsThePower0_04999995) {
  // x = e^z for z = -10..10: the logarithm gives back the even run z, and of
  // the two logarithm candidates (p = 0.04999995 and 0.0) the earlier wins.
  std::vector<float> x;
  for (int z = -10; z <= 10; ++z) x.push_back(std::exp(static_cast<float>(z)));
  std::vector<float> work(x.size()), candidate(x.size());
  const PowerChoice choice = choose_power(x, work, candidate);
  EXPECT_TRUE(choice.active);
  // Just under 0.05 shows that the first logarithm candidate won, not an exact 0.05 step.
  EXPECT_LT(choice.best_power, 0.05f);
  EXPECT_NEAR(choice.best_power, 0.04999995, 5e-9);
  // Rounded to three decimals in a 7-wide field, it still prints as 0.050.
  EXPECT_EQ(format_real(choice.best_power, 7, 3), "  0.050");
}

TEST(ChoosePower, SymmetricSeriesIsLeftAlone) {
  std::vector<float> x;
  // 1..21 is an even run with zero skewness, so no power helps: the choice stays inactive and the
  // power stays 1.
  for (int z = 1; z <= 21; ++z) x.push_back(static_cast<float>(z));
  std::vector<float> work(x.size()), candidate(x.size());
  const PowerChoice choice = choose_power(x, work, candidate);
  EXPECT_FALSE(choice.active);
  EXPECT_EQ(choice.best_power, 1.0f);
}

class ClimatePreparationTest : public testing::StageFixture {
 protected:
  // Sets up the test and prepares every grid point.
  void run_points(int first = 1901, int last = 1920) {
    // The climate file is written before the test is set up; `state.point` then selects each grid
    // point for `prepare_climate`.
    write_climate(first, last);
    set_up_test(state, *console, *channels);
    for (std::size_t k = 0; k < state.grid.size(); ++k) {
      state.point = static_cast<int>(k);
      prepare_climate(state, *console, *channels);
      prepared.push_back(state.climate.season_series);
      // The copy is cut to `clim_years`, so later checks index only the prepared years.
      prepared.back().resize(static_cast<std::size_t>(state.climate.clim_years));
    }
  }
  // Returns the `Stop` the stage throws; if it throws none, a failure is recorded and a default
  // `Stop` is returned.
  Stop stop_of_run() {
    try {
      run_points();
    } catch (const Stop& stop) {
      return stop;
    }
    ADD_FAILURE() << "the stage did not stop";
    return {};
  }
  std::vector<std::string> listing_lines() {
    // Closing every channel puts the listing on disk before it is read.
    channels->close_all();
    return lines_of(read(listing));
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::vector<std::vector<float>> prepared;
};

TEST_F(ClimatePreparationTest, ConcurrentSeasonIsTheMeanOfItsMonths) {
  run_points();
  const ClimatePreparation& c = state.climate;
  EXPECT_EQ(c.clim_years, 20);
  EXPECT_EQ(c.clim_first, 1901);
  EXPECT_EQ(c.clim_last, 1920);
  for (int i = 0; i < 20; ++i) {
    // JJA is the mean of months 6, 7 and 8 of the same year, for grid point index 1 (listed as
    // point 2).
    const float expected = (stored(1, 1901 + i, 6) + stored(1, 1901 + i, 7) + stored(1, 1901 + i, 8)) / 3.0f;
    EXPECT_FLOAT_EQ(prepared[1][static_cast<std::size_t>(i)], expected) << i;
  }
  const std::vector<std::string> lines = listing_lines();
  EXPECT_TRUE(has(lines, "   PDSI GRID POINT     2:   LATITUDE  33.80N   LONGITUDE -110.81W  JJA PDSI"));
  EXPECT_TRUE(has(lines, "   SERIES HEADER:  GRID POINT 2 HEADER" + std::string(81, ' ')));
  EXPECT_TRUE(has(lines, "   ==> PDSI DATA READ:   1901  1920    20 YEARS"));
  EXPECT_TRUE(has(lines, " " + std::string(99, '=')));
  // Points are kept by their 1-based numbers, in the order they were prepared.
  EXPECT_EQ(c.processed_points, (std::vector<int>{1, 2}));
}

TEST_F(ClimatePreparationTest, PreviousYearSeasonIsOneYearLaterAndOneYearShorter) {
  struct Case {
    const char* mask;
    std::vector<std::pair<int, int>> months;  // (year row offset, month) of the season of row 0
  };
  const Case cases[] = {
      {"0000011300000", {{0, 6}, {0, 7}, {0, 8}}},  // JJA with zeros into the next year
      {"00000000000111", {{0, 12}, {1, 1}, {1, 2}}},  // December and the next January, February
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // Each case starts without the old listing, and a fresh `Channels` reopens the folder.
    std::filesystem::remove(folder / listing);
    prepared.clear();
    set_mask(c.mask);
    channels = std::make_unique<Channels>(folder);
    run_points();
    const ClimatePreparation& climate = state.climate;
    // The season of row 0 reaches into the following year, so it is labelled one year later: 1902.
    // The row for 1920 would need 1921, which was not written, so 20 rows become 19.
    EXPECT_EQ(climate.clim_years, 19);
    EXPECT_EQ(climate.clim_first, 1902);
    EXPECT_EQ(climate.clim_last, 1920);
    for (int i = 0; i < 19; ++i) {
      float sum = 0.0f;
      // Row i of the second case sums December 1901+i with January and February 1902+i, e.g. i = 0
      // gives Dec 1901, Jan 1902 and Feb 1902.
      for (auto [row, month] : c.months) sum += stored(1, 1901 + i + row, month);
      EXPECT_FLOAT_EQ(prepared[1][static_cast<std::size_t>(i)], sum / 3.0f) << i;
    }
    // Every month column now starts at the first season year.
    ClimatePreparation& prepared_climate = state.climate;
    // The month columns move with the season: January's first value is now 1902's, and December's
    // 19th (index 18) is 1920's.
    EXPECT_FLOAT_EQ(prepared_climate.replicate_column(0, 0)[0], stored(1, 1902, 1));
    EXPECT_FLOAT_EQ(prepared_climate.replicates.column(0, 11, 19)[18], stored(1, 1920, 12));
    const std::string name = "PDSI_" + state.season.code + "_00500_001_90cl_0.00wgt_noAR_out.txt";
    channels->close_all();
    const std::vector<std::string> lines = lines_of(read(name));
    EXPECT_TRUE(has(lines, "   ==> SEASONALIZING REDUCES NUMBER OF YEARS TO:   1902  1920    19"));
  }
}

TEST_F(ClimatePreparationTest, FollowingYearSeasonUnderAShortMaskDropsTheRowBeyondTheBlock) {
  // Positions 13 to 15 selected by a mask of three non-blank codes: the
  // season of the last year would need the year after the block.
  set_mask("            113");
  // The mask is shorter than 13 codes, yet its selected positions fall past month 12.
  ASSERT_LT(state.season.mask_length, 13);
  run_points();
  const ClimatePreparation& c = state.climate;
  // Here each season keeps its own year label, 1901 to 1919. Row 18 (1919) uses January to March
  // 1920, and a 1920 row would need 1921.
  EXPECT_EQ(c.clim_years, 19);
  EXPECT_EQ(c.clim_first, 1901);
  EXPECT_EQ(c.clim_last, 1919);
  const float last = (stored(1, 1920, 1) + stored(1, 1920, 2) + stored(1, 1920, 3)) / 3.0f;
  EXPECT_FLOAT_EQ(prepared[1][18], last);
}

TEST_F(ClimatePreparationTest, AnomaliesFromTheFullPeriod) {
  state.settings.anomalies = "YES";
  run_points();
  double sum = 0.0;
  for (float v : prepared[0]) sum += v;
  // With anomalies on, the 20 season values average to zero.
  EXPECT_NEAR(sum / 20.0, 0.0, 1e-5);
  const float first = (stored(0, 1901, 6) + stored(0, 1901, 7) + stored(0, 1901, 8)) / 3.0f;
  double mean = 0.0;
  for (int y = 1901; y <= 1920; ++y) mean += (stored(0, y, 6) + stored(0, y, 7) + stored(0, y, 8)) / 3.0;
  EXPECT_NEAR(prepared[0][0], first - mean / 20.0, 1e-5);
  // No power transformation was asked for, so the listing has no skew lines.
  EXPECT_EQ(read(listing).find("SKEW"), std::string::npos);
}

TEST_F(ClimatePreparationTest, PeriodsAreClippedToTheSeasonYears) {
  struct Case {
    const char* shows;
    YearSpan calibration, verification;
    YearSpan clipped_calibration, clipped_verification;
  };
  const Case cases[] = {
      {"calibration starting first", {1890, 1910}, {1911, 1920}, {1902, 1910}, {1911, 1920}},
      {"verification starting first", {1911, 1920}, {1895, 1910}, {1911, 1920}, {1902, 1910}},
      {"verification past the last year", {1902, 1910}, {1911, 1930}, {1902, 1910}, {1911, 1920}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    prepared.clear();
    channels = std::make_unique<Channels>(folder);
    // With this mask the season years are 1902 to 1920, so 1890 is raised to 1902 and 1930 is
    // lowered to 1920, whichever period comes first.
    set_mask("0000011300000");  // the season years are 1902 to 1920
    state.settings.setting_values[setting_calibration] = static_cast<float>(c.calibration.first);
    state.settings.setting_ends[setting_calibration] = static_cast<float>(c.calibration.last);
    state.settings.setting_values[setting_verification] = static_cast<float>(c.verification.first);
    state.settings.setting_ends[setting_verification] = static_cast<float>(c.verification.last);
    run_points();
    EXPECT_EQ(state.test_setup.settings.calibration, c.clipped_calibration);
    EXPECT_EQ(state.test_setup.settings.verification, c.clipped_verification);
  }
}

TEST_F(ClimatePreparationTest, PeriodWithFewerThanThreeSeasonYearsIsRefused) {
  // Verification 1919-1930 clips to 1919-1920, only two season years, below the minimum of three.
  state.settings.setting_values[setting_verification] = 1919;
  state.settings.setting_ends[setting_verification] = 1930;
  state.settings.setting_values[setting_calibration] = 1901;
  state.settings.setting_ends[setting_calibration] = 1918;
  const Stop stop = stop_of_run();
  EXPECT_EQ(stop.kind, Stop::Kind::fatal);
  // The refusal goes to the console with the point number and the unclipped period, and also into
  // the listing.
  EXPECT_NE(stop.console.find("GRID POINT     1: VERIFICATION PERIOD  1919  1930"), std::string::npos)
      << stop.console;
  channels->close_all();
  EXPECT_NE(read(listing).find("VERIFICATION PERIOD  1919  1930"), std::string::npos);
}

TEST_F(ClimatePreparationTest, ConstantSeasonIsRefused) {
  // Every point, year and month gets the same value, so the season series has zero variance.
  value = [](int, int, int) { return 2.5f; };
  const Stop stop = stop_of_run();
  EXPECT_NE(stop.console.find("GRID POINT     1: THE SEASON SERIES HAS NO VARIANCE"), std::string::npos);
}

TEST_F(ClimatePreparationTest, FTestLinesOfTheFirstTestOnly) {
  // Point 1: calibration years (1911-1920) swing widely, verification years
  // barely: the variances differ far beyond the 0.001 level. Point 2: the
  // same pattern in both periods.
  value = [](int point, int year, int) {
    // Alternating signs by year parity give a mean of 5 in both periods and variances set by the
    // swing sizes.
    const float sign = year % 2 == 0 ? 1.0f : -1.0f;
    if (point == 0) return 5.0f + sign * (year > 1910 ? 3.0f : 0.1f);
    return 5.0f + sign * 1.0f + static_cast<float>(year % 3) * 0.25f;
  };
  run_points();
  channels->close_all();
  // The statistics are written to two files, with three lines in each: one line first, then one
  // per grid point.
  const std::vector<std::string> stats = lines_of(read("pdsi.grid_Stats.txt"));
  const std::vector<std::string> stats1 = lines_of(read("pdsi.grid_Stats1.txt"));
  ASSERT_EQ(stats.size(), 3u);
  ASSERT_EQ(stats1.size(), 3u);
  // Hand computation for point 1: calibration 8, 2, 8, ... (mean 5, variance
  // 10 x 9 / 9 = 10), verification 5.1, 4.9, ... (mean 5, variance 0.1111).
  // F = 10 / 0.01111 = 900.
  ASSERT_EQ(stats[1].size(), 77u);
  // The fields run latitude, longitude, the two period means and the two period variances; F and
  // its probability follow in fixed-width fields.
  EXPECT_EQ(stats[1].substr(0, 59), "  35.60 -110.77     5.000     5.000      10.000       0.011");
  EXPECT_NEAR(std::stof(stats[1].substr(59, 9)), 900.0f, 0.1f);
  EXPECT_EQ(stats[1].substr(68), "   0.0000");
  EXPECT_EQ(stats1[1], stats[1]);
  // In the second file, point 2's line holds NaN in every statistic.
  EXPECT_EQ(stats1[2], "  33.80 -110.81       NaN       NaN         NaN         NaN      NaN      NaN");

  // A second test writes no F-test line.
  channels = std::make_unique<Channels>(folder);
  state.ntest = 2;
  // The new `Channels` has no open climate channel, so the climate file is reopened before the
  // second setup.
  ASSERT_TRUE(channels->open_existing(climate_channel, state.settings.climate_file));
  set_up_test(state, *console, *channels);
  for (int k = 0; k < 2; ++k) {
    state.point = k;
    prepare_climate(state, *console, *channels);
  }
  channels->close_all();
  // Still three lines: the second test added nothing to the file.
  EXPECT_EQ(lines_of(read("pdsi.grid_Stats.txt")).size(), 3u);
}

TEST_F(ClimatePreparationTest, PowerTransformationAppliedAndListed) {
  // JJA of point 1 is z^4 for z = 1..20 in turn (the same value in all three
  // months); of point 2 the same with a zero in the first year.
  value = [](int point, int year, int) {
    const float z = static_cast<float>(year - 1900);
    // Grid point index 1 gets a zero in its first year, which rules out a power transformation
    // there.
    if (point == 1 && year == 1901) return 0.0f;
    return z * z * z * z / 100.0f;
  };
  state.settings.power_transform = "YES";
  state.settings.power_setting = 1;
  write_climate(1901, 1920);
  set_up_test(state, *console, *channels);
  state.point = 0;
  prepare_climate(state, *console, *channels);
  const ClimatePreparation& c = state.climate;
  EXPECT_EQ(c.power_active, 1);
  EXPECT_LT(c.best_power, 0.5f);
  // All three months hold the same value, so the 1905 season equals month 6 raised to the chosen
  // power.
  EXPECT_NEAR(c.season_series[4], std::pow(stored(0, 1905, 6), c.best_power), 1e-5f);
  EXPECT_FLOAT_EQ(c.point_climate[4], c.season_series[4]);

  state.point = 1;
  prepare_climate(state, *console, *channels);
  // The zero season value leaves this point untransformed: inactive, power reset to 1, and the
  // zero kept finite.
  EXPECT_EQ(c.power_active, 0);
  EXPECT_EQ(c.best_power, 1.0f);
  EXPECT_EQ(c.season_series[0], 0.0f);
  EXPECT_TRUE(std::all_of(c.season_series.begin(), c.season_series.end(), [](float v) { return std::isfinite(v); }));

  channels->close_all();
  const std::string text = read(listing);
  // Everything after this offset belongs to point 2, so the skew lines must come before it and
  // only the refusal line after it.
  const std::size_t second = text.find("GRID POINT     2");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(text.find("  ==> SKEW BEFORE:"), std::string::npos);
  EXPECT_LT(text.find("  ==> SKEW AFTER: "), second);
  EXPECT_NE(text.find("  ==> NO POWER TRANSFORMATION: SEASON VALUES OF ZERO OR BELOW", second), std::string::npos);
  EXPECT_EQ(text.find("SKEW", second), std::string::npos);
}

// The ranks (0-based) of a series' values in time order.
std::vector<int> ranks(std::span<const float> x) {
  std::vector<int> order(x.size());
  std::iota(order.begin(), order.end(), 0);
  // The indices are ordered by value; `std::sort` is not stable, so tied values may be ranked
  // either way.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return x[static_cast<std::size_t>(a)] < x[static_cast<std::size_t>(b)]; });
  std::vector<int> rank(x.size());
  // This inverts the order: e.g. x = {3, 1, 2} gives order {1, 2, 0} and ranks {2, 0, 1}.
  for (std::size_t k = 0; k < order.size(); ++k) rank[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
  return rank;
}

TEST_F(ClimatePreparationTest, ReplicatesRepeatRunToRunAndKeepTheRankOrder) {
  // The last field of the test line is the replicate count, 10 here; the next test shows that -10
  // also gives 10.
  set_test("PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 10");
  state.ntest = 2;
  run_points();
  ClimatePreparation& c = state.climate;
  ASSERT_EQ(c.replicates.planes, 12);
  std::vector<float> first_run(c.replicates.values);

  // A fresh run from the same seeds draws the same replicates.
  TearDown();
  SetUp();
  set_test("PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 10");
  state.ntest = 2;
  prepared.clear();
  run_points();
  EXPECT_EQ(state.climate.replicates.values, first_run);

  // For each column, passes 1 to 10 must rank the years exactly as the observed pass 0 does while
  // holding different values.
  for (int col = 0; col < climate_columns; ++col) {
    const std::vector<int> observed = ranks(state.climate.replicate_column(0, col));
    for (int k = 1; k <= 10; ++k) {
      EXPECT_EQ(ranks(state.climate.replicate_column(k, col)), observed) << col << " " << k;
      EXPECT_NE(std::vector<float>(state.climate.replicate_column(k, col).begin(), state.climate.replicate_column(k, col).end()),
                std::vector<float>(state.climate.replicate_column(0, col).begin(), state.climate.replicate_column(0, col).end()));
    }
  }
}

TEST_F(ClimatePreparationTest, NegativeNbootCopiesTheObservedClimate) {
  set_test("PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 -10");
  state.ntest = 2;
  run_points();
  ClimatePreparation& c = state.climate;
  // A negative count is stored as its magnitude and marks the climate as copied rather than drawn.
  EXPECT_EQ(state.test.nboot, 10);
  EXPECT_EQ(c.climate_copies, 1);
  EXPECT_EQ(c.replicates.planes, 12);
  for (int col = 0; col < climate_columns; ++col) {
    for (int k = 1; k <= 10; ++k) {
      // Each copy equals the observed column value for value.
      EXPECT_TRUE(std::ranges::equal(c.replicate_column(k, col), c.replicate_column(0, col))) << col << " " << k;
    }
  }
}

TEST_F(ClimatePreparationTest, HighAndLowPassSplitTheSeason) {
  // The two filters of the same series add up to the series.
  std::vector<float> high, low;
  for (int hplp : {10, -10}) {
    TearDown();
    SetUp();
    // The field before the replicate count selects the filter: positive 10 for high-pass, negative
    // for low-pass, each listed with a 10-year spline response.
    set_test("PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 " + std::to_string(hplp) + " 10");
    state.ntest = 2;
    run_points();
    ClimatePreparation& c = state.climate;
    std::vector<float>& kept = hplp > 0 ? high : low;
    for (int pass = 0; pass <= 10; ++pass) {
      const std::span<float> column = c.replicate_column(pass, season_column);
      kept.insert(kept.end(), column.begin(), column.end());
    }
    // Pass 0 of the season column is the filtered season series itself.
    EXPECT_TRUE(std::ranges::equal(std::span<const float>(c.season_series).first(20), c.replicate_column(0, season_column)));
    EXPECT_TRUE(std::ranges::equal(c.replicates.column(0, season_column, 20), c.replicate_column(0, season_column)));
    // The filter adds "hp_" or "lp_" to the output file name.
    const std::string name = std::string("PDSI_JJA_00500_001_90cl_0.00wgt_noAR_") + (hplp > 0 ? "hp_" : "lp_") + "out.txt";
    channels->close_all();
    const std::string text = read(name);
    EXPECT_NE(text.find(hplp > 0 ? "   ==> HIGH-PASS FILTER THE CLIMATE DATA" : "   ==> LOW-PASS FILTER THE CLIMATE DATA"),
              std::string::npos);
    EXPECT_NE(text.find("   ==> SPLINE 50% FREQUENCY RESPONSE:   10 YEARS"), std::string::npos);
  }
  // The replicates are drawn before the filter, so an unfiltered run has
  // the same ones.
  ASSERT_EQ(high.size(), low.size());
  TearDown();
  SetUp();
  set_test("PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 10");
  state.ntest = 2;
  run_points();
  // The index i covers pass i/20 and year i%20. High-pass plus low-pass must give back the
  // unfiltered replicate to within 1e-4.
  for (std::size_t i = 0; i < high.size(); ++i) {
    const std::span<float> column = state.climate.replicate_column(static_cast<int>(i / 20), season_column);
    EXPECT_NEAR(high[i] + low[i], column[i % 20], 1e-4f) << i;
  }
}

TEST_F(ClimatePreparationTest, PrewhiteningFitsEveryColumnAndPass) {
  // The fifth field set to 1 turns on prewhitening, and the file name then carries "AR" instead of
  // "noAR".
  set_test("PDSI 500 1 1700 5 1 2 90 2 1 0 0.0 0 10");
  state.ntest = 2;
  run_points();
  ClimatePreparation& c = state.climate;
  EXPECT_EQ(c.climate_window, (YearSpan{1911, 1920}));
  ASSERT_EQ(c.white.planes, 11);
  // One AR model is fitted for each of the 11 passes (0 to 10) and each of the 13 columns.
  ASSERT_EQ(c.ar_models.size(), 11u * 13u);
  for (int pass = 0; pass <= 10; ++pass) {
    for (int col = 0; col < climate_columns; ++col) {
      // Each fitted model has an order of at least 1.
      EXPECT_GE(c.ar_model(pass, col)[ar_order_slot], 1.0f) << pass << " " << col;
      for (float v : c.white_column(pass, col)) EXPECT_TRUE(std::isfinite(v));
    }
  }
  channels->close_all();
  const std::vector<std::string> lines = lines_of(read("PDSI_JJA_00500_001_90cl_0.00wgt_AR_out.txt"));
  EXPECT_TRUE(has(lines, "   ==> AUTOREGRESSIVELY PREWHITEN PDSI DATA"));
  EXPECT_TRUE(has(lines, "   MONTH  IFYPW  ILYPW  ORDER  AR COEFFICIENTS (1 -> P)"));
  const auto model_lines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    // A model line starts with spaces and has the fit's first year, 1911, at columns 8 to 15.
    return l.size() > 27 && l.substr(0, 4) == "    " && l.substr(7, 8) == "    1911";
  });
  EXPECT_EQ(model_lines, 2 * 13);  // pass 1 only, every column, both points
}

TEST_F(ClimatePreparationTest, MonthlyModeHeadsEachPointAndEmptiesItsMonthTables) {
  // Positions 4 to 6 under the ruler "MON" switch monthly mode on.
  state.settings.mask_ruler = "JFMMONJASONDJFMAMJJASOND                ";
  set_mask("000111");
  ASSERT_TRUE(state.season.monthly_mode);
  state.ntest = 2;
  // What the point before left in the year-by-month tables.
  state.monthly_tables.set_month(3, 1850, 50, 1899);
  run_points();
  const MonthlyTables& months = state.monthly_tables;
  // After the run the tables are back to their empty marks: first year 9999, last year -9999 and
  // month 3 no longer stored.
  EXPECT_EQ(months.first_year, 9999);
  EXPECT_EQ(months.last_year, -9999);
  EXPECT_FALSE(months.stored[3]);
  EXPECT_EQ(months.value(month_recons, 3, 1860), month_missing);
  EXPECT_EQ(months.value(month_ncrns, 3, 1860), month_count_missing);
  channels->close_all();
  const std::string mod_stat_heading =
      "   GPT    LAT    LON   MON  MOD  IFYR  ILYR   DIS  NSR  NTR  EIG  "
      "EV1  ORD   WRSQ   WCVRE   WR2    WRR     WRE     WCE    AR1    RRSQ   "
      "RCVRE   RR2    RRR     RRE     RCE     RMSE\n";
  const std::string console_heading =
      "   NUM   GPT    LAT    LON   MON  MOD  IFYR  ILYR   DIS  NSR  NTR  EIG  "
      "EV1  ORD   RSQ    CVRE   NYV    R2     RR      RE      CE       RMSE\n";
  // One heading per grid point, in the file and on the console.
  EXPECT_EQ(read("PDSI_MON_00500_001_90cl_0.00wgt_noAR_mod_stat.txt"), mod_stat_heading + mod_stat_heading);
  const std::string console = console_out.str();
  std::size_t count = 0;
  // Counts every occurrence of the console heading, with each search starting one character past
  // the last match.
  for (std::size_t at = console.find(console_heading); at != std::string::npos;
       at = console.find(console_heading, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace quorvane
