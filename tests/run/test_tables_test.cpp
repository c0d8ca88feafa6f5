/*
 * Checks what finish_test writes at the end of a test, and the ensemble map files built from nest
 * results. The fixture's prepare fills state.climate by hand with two processed points over three
 * years and gives each point its power setting. finish_test then writes either the plain table of
 * actual values or, when a point was transformed, the transformed and back-transformed tables. The
 * map tests fill NestResults directly and check the header lines copied from the parameters file
 * and the width of each data row.
 */
#include "run/test_tables.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "run/nest_results.hpp"
#include "stage_fixture.hpp"

namespace quorvane {
namespace {

using testing::StageFixture;

class TestTablesTest : public StageFixture {
 protected:
  // Two processed points, three season years from 1901; point 1 was
  // transformed with the power 0.5, point 2 left alone.
  void prepare(float first_value, bool power) {
    set_mask("00000111");
    state.test.dvar = "PDSI";
    ClimatePreparation& c = state.climate;
    c.clim_first = 1901;
    c.clim_last = 1903;
    c.clim_years = 3;
    c.point_climate_rows = 4;  // the block's years: one more than the season's
    c.processed_points = {1, 2};
    // The values run four rows per point, point by point: point 1 holds 1901-1903 and then its
    // unused fourth row, and point 2 follows the same way.
    c.point_climate = {first_value, 2.0f, 3.0f, 0.0f, -1.5f, 20.0f, 300.0f, 0.0f};
    state.saved_periods.calibration = {1902, 1903};
    state.saved_periods.verification = {1901, 1901};
    state.test_tables.keep_point_power(0, power ? 1 : 0, 0.5f, 2);
    state.test_tables.keep_point_power(1, 0, 1.0f, 2);
    state.settings.power_setting = 1;
  }
};

TEST_F(TestTablesTest, ClimateDataTableLayout) {
  prepare(745.0f, false);  // first column mean 250: two decimals for every column
  finish_test(state, *console, *channels);
  // No point was transformed, so only the plain table is written.
  EXPECT_FALSE(exists("PDSI_ptAct_JJA.txt"));
  const std::vector<std::string> lines = lines_of(read("PDSI_Act_JJA.txt"));
  const std::vector<std::string> expected{
      // t20: the comment starts in column 20.
      "  1901  1903       !Actual data first and last years",
      "  1902  1903       !Calibration first and last years",
      "  1901  1901       !Validation first and last years",
      " Year         1         2",
      " 1901    745.00     -1.50",
      " 1902      2.00     20.00",
      " 1903      3.00    300.00",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(state.climate.power_active, 1);  // the test's setting again
}

TEST_F(TestTablesTest, EachPointBackTransformedWithItsOwnPower) {
  prepare(4.0f, true);
  finish_test(state, *console, *channels);
  EXPECT_FALSE(exists("PDSI_Act_JJA.txt"));
  const std::vector<std::string> pt = lines_of(read("PDSI_ptAct_JJA.txt"));
  ASSERT_EQ(pt.size(), 7u);
  // The transformed table shows the values as held, with three decimals instead of two.
  EXPECT_EQ(pt[4], " 1901     4.000    -1.500");
  const std::vector<std::string> ipt = lines_of(read("PDSI_iptAct_JJA.txt"));
  ASSERT_EQ(ipt.size(), 7u);
  EXPECT_EQ(ipt[3], " Year         1         2");
  // Point 1 squared; point 2 (never transformed) as it was, its negative
  // value included.
  EXPECT_EQ(ipt[4], " 1901    16.000    -1.500");
  EXPECT_EQ(ipt[5], " 1902     4.000    20.000");
  EXPECT_EQ(ipt[6], " 1903     9.000   300.000");
}

TEST_F(TestTablesTest, EnsembleMapsHoldTheTestsOnly) {
  {
    std::ofstream out(folder / "params.txt");
    // The first line is shorter than 100 characters and the second is longer. Each map file's
    // first two lines are these, padded or cut to 100.
    out << "short line\n" << std::string(120, 'x') << "\n";
  }
  ASSERT_TRUE(channels->open_existing(params_channel, "params.txt"));
  NestResults results;
  // Only the values at second index 2 are set, and they appear in Test_VRSQ.txt; every other value
  // stays zero.
  results.test_stats.assign(2 * 6 * static_cast<std::size_t>(mxtst), 0.0f);
  for (int t = 1; t <= static_cast<int>(mxtst); ++t) {
    results.test_stat(0, 2, t) = 0.1f * static_cast<float>(t);
    results.test_stat(1, 2, t) = -0.2f;
  }
  struct Case {
    const char* what;
    int ntest;
    int values;
  } cases[] = {{"two tests, two columns", 2, 2}, {"more tests than held: never past mxtst", 12, static_cast<int>(mxtst)}};
  for (const Case& c : cases) {
    state.ntest = c.ntest;
    write_ensemble_map_files(state.grid, results, c.ntest, *channels);
    for (const char* name : {"Test_CRSQ.txt", "Test_CVRE.txt", "Test_VRSQ.txt", "Test_VRE.txt", "Test_VCE.txt"}) {
      const std::vector<std::string> lines = lines_of(read(name));
      ASSERT_EQ(lines.size(), 4u) << c.what << name;
      EXPECT_EQ(lines[0], "short line" + std::string(90, ' ')) << c.what;
      EXPECT_EQ(lines[1], std::string(100, 'x')) << c.what;
      // Each row is sixteen characters of coordinates, then eight per test; with ntest 12 the
      // columns stop at mxtst.
      EXPECT_EQ(lines[2].size(), static_cast<std::size_t>(16 + 8 * c.values)) << c.what;
    }
    const std::vector<std::string> vrsq = lines_of(read("Test_VRSQ.txt"));
    std::string row = " -110.77   35.60";
    for (int t = 1; t <= c.values; ++t) row += format_real(0.1 * t, 8, 3);
    EXPECT_EQ(vrsq[2], row) << c.what;
    // The fourth line is the second point's row, starting with its first test's value.
    EXPECT_EQ(vrsq[3].substr(16, 8), "  -0.200") << c.what;
  }
}

TEST_F(TestTablesTest, OneTestWritesNoMaps) {
  // A single test writes no maps, yet the parameters channel is closed all the same.
  ASSERT_TRUE(channels->open_new(params_channel, "params.txt"));
  state.ntest = 1;
  write_ensemble_maps(state, *console, *channels);
  EXPECT_FALSE(exists("Test_CRSQ.txt"));
  EXPECT_FALSE(channels->is_open(params_channel));
}

}  // namespace
}  // namespace quorvane
