/*
 * Checks the monthly table output. The store helper fills every table of one month the way the
 * decadal series stage does. write_monthly_tables then writes the crsq summary to channel 19 and
 * the per-point tables to channels 50 to 58, each under its channel's default file name. The file
 * helper closes a channel before reading its file back. The last test checks that finish_point
 * restores the saved calibration and verification periods and records the point's power.
 */
#include "run/monthly_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage_fixture.hpp"

namespace quorvane {
namespace {

using testing::StageFixture;

class MonthlyTablesTest : public StageFixture {
 protected:
  // Stores one month as the decadal series stage does.
  void store(MonthlyTables& t, int month, int first, std::vector<float> recon) {
    // The month's span runs from first to first + n - 1; for example, three values from 1700 give
    // 1700-1702.
    const int n = static_cast<int>(recon.size());
    t.set_month(month, first, n, first + n - 1);
    t.store(month_recons, month, recon);
    // Counts of 5.0 are why the NCRNS rows later read "5.0" in every stored year.
    std::vector<float> counts(recon.size(), 5.0f);
    t.store(month_ncrns, month, counts);
    t.store(month_ncores, month, counts);
    // Relies on every MonthTable from month_crsq up to month_table_count being an ordinary
    // per-year table that can take the reconstruction values.
    for (int table = month_crsq; table < month_table_count; ++table) t.store(static_cast<MonthTable>(table), month, recon);
  }
  std::vector<std::string> file(int channel) {
    // The channel is closed first so that everything written is in the file before it is read
    // back.
    channels->close(channel);
    return lines_of(read(Channels::default_name(channel)));
  }
  // A point number of 3 and negative coordinates, which the RECONS header prints as "#    3",
  // "12.50S" and "70.25W".
  PointLabel label{3, -12.5f, -70.25f, "a            ", "PDSI"};
  std::array<MonthStats, 12> stats{};
};

TEST_F(MonthlyTablesTest, MonthsOfDifferentYearsSideBySide) {
  MonthlyTables t;
  t.start_point();
  store(t, 0, 1700, {1.0f, 2.0f, 3.0f});        // January 1700-1702
  store(t, 6, 1698, {7.0f, 7.5f, 8.0f, 8.5f});  // July 1698-1701
  stats[0].crsq = 0.5f;
  write_monthly_tables(t, stats, label, *channels);

  // Summary lines with the signed coordinates; a month without a nest -9.990.
  const std::vector<std::string> crsq = file(19);
  ASSERT_EQ(crsq.size(), 1u);
  EXPECT_EQ(crsq[0], "-12.50  -70.25   0.500" + std::string() + [] {
    std::string s;
    for (int m = 1; m < 12; ++m) s += "  -9.990";
    return s;
  }());
  // Channels 20 to 24 each hold a single summary line, like channel 19.
  for (int c = 20; c <= 24; ++c) EXPECT_EQ(file(c).size(), 1u) << c;

  const std::vector<std::string> recons = file(50);
  // One header plus one row for each year of the union 1698-1702 of January (1700-1702) and July
  // (1698-1701).
  ASSERT_EQ(recons.size(), 6u);
  EXPECT_EQ(recons[0],
            "PDSI GRID POINT #    3  --  LAT 12.50S  LON  70.25W  --  RECONS  --  1698  1702  --  -99.990 MISSING VALUE FLAG");
  auto row = [](const char* year, std::vector<std::string> months) {
    std::string s = std::string("a            ") + year;
    for (const std::string& m : months) s += m;
    return s;
  };
  const std::string M = " -99.990";
  // In 1698 only July (the seventh column) has a value: the first of 7.0, 7.5, 8.0, 8.5.
  EXPECT_EQ(recons[1], row(" 1698", {M, M, M, M, M, M, "   7.000", M, M, M, M, M}));
  // In 1700 January holds its first value and July its third.
  EXPECT_EQ(recons[3], row(" 1700", {"   1.000", M, M, M, M, M, "   8.000", M, M, M, M, M}));
  // July ends before the last year: its trailing row is missing.
  EXPECT_EQ(recons[5], row(" 1702", {"   3.000", M, M, M, M, M, M, M, M, M, M, M}));

  const std::vector<std::string> ncrns = file(51);
  // The counts tables use a one-decimal missing flag, -99.9, instead of the reconstruction's
  // -99.990.
  EXPECT_EQ(ncrns[0].substr(50), "W  --  NCRNS  --  1698  1702  --  -99.9 MISSING VALUE FLAG");
  const std::string C = "   -99.9";
  EXPECT_EQ(ncrns[1], row(" 1698", {C, C, C, C, C, C, "     5.0", C, C, C, C, C}));
  EXPECT_EQ(file(58)[0].substr(50, 16), "W  --  RMS  --  ");
  // Every table of the point is there under its channel's default name.
  for (int c = 52; c <= 57; ++c) EXPECT_EQ(file(c).size(), 6u) << c;
  EXPECT_TRUE(exists("FOR019.DAT"));
  EXPECT_TRUE(exists("FOR058.DAT"));
}

TEST_F(MonthlyTablesTest, NothingStoredGivesHeadersOnlyAndNoStaleMonths) {
  MonthlyTables t;
  t.start_point();
  store(t, 0, 1700, {1.0f, 2.0f});
  // The next point stores nothing (SAVE 0, or no month reconstructed).
  t.start_point();
  write_monthly_tables(t, stats, label, *channels);
  const std::vector<std::string> recons = file(50);
  ASSERT_EQ(recons.size(), 1u);
  EXPECT_NE(recons[0].find("--  9999 -9999  --"), std::string::npos) << recons[0];
  // start_point cleared January's 1700 value stored for the previous point, so the read falls back
  // to month_missing.
  EXPECT_FLOAT_EQ(t.value(month_recons, 0, 1700), month_missing);
  EXPECT_EQ(file(19).size(), 1u);
}

TEST_F(MonthlyTablesTest, FinishPointRestoresPeriodsAndKeepsThePower) {
  state.saved_periods.calibration = {1911, 1920};
  state.saved_periods.verification = {1901, 1910};
  state.test_setup.settings.calibration = {1912, 1920};
  state.point = 1;
  state.climate.power_active = 1;
  state.climate.best_power = 0.5f;
  // Copies the saved periods back into the test settings, replacing the calibration 1912-1920 set
  // above, and appends the point number and best power to point_power.
  finish_point(state, *channels);
  EXPECT_EQ(state.test_setup.settings.calibration, (YearSpan{1911, 1920}));
  EXPECT_EQ(state.test_setup.settings.verification, (YearSpan{1901, 1910}));
  ASSERT_EQ(state.test_tables.point_power.size(), 2u);
  EXPECT_FLOAT_EQ(state.test_tables.point_power[0], 1.0f);
  EXPECT_FLOAT_EQ(state.test_tables.point_power[1], 0.5f);
  // Outside monthly mode nothing is written.
  EXPECT_TRUE(files().empty() || !exists("FOR019.DAT"));
}

}  // namespace
}  // namespace quorvane
