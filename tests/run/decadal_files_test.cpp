/*
 * Checks the decadal output of one grid point. decade_header builds a fixed-column heading line.
 * write_decadal_files turns a spliced stage of series into a header and one row per decade on each
 * of channels 32 to 40 and 46. It also copies the staged columns into a ReconTable and, in monthly
 * mode, stores the month's series in MonthlyTables. The fixture opens those channels as files
 * named after their numbers and reads a file only after closing its channel. With no accepted
 * nest, every file gets missing rows over the last nest tried and both tables stay empty.
 */
#include "run/decadal_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stage_fixture.hpp"

namespace quorvane {
namespace {

using testing::StageFixture;

// Grid point 7 for PDSI with the JJA label; tests set the coordinates here and change other fields
// afterwards.
DecadalInputs point(float lat, float lon) {
  DecadalInputs in;
  in.point_number = 7;
  in.latitude = lat;
  in.longitude = lon;
  in.dvar = "PDSI";
  in.month_label = "JJA";
  return in;
}

TEST(DecadeHeader, FixedColumnsAndHemispheres) {
  struct Case {
    const char* what;
    float lat, lon;
    int channel;
    const char* expected;
  } cases[] = {
      {"southern and western, printed as magnitudes", -12.5f, -70.25f, 40,
       " PDSI GRID POINT #    7  --  LAT 12.50S   LON  70.25W  --  JJA  --  1601  1612"},
      {"zero latitude is north, zero longitude east", 0.0f, 0.0f, 32,
       " PDSI GRID POINT #    7  --  LAT  0.00N   LON   0.00E  --  JJA  --  1601  1612"},
      {"channel 34 moves every later field one column right", 35.6f, -110.77f, 34,
       " PDSI  GRID POINT #    7  --  LAT 35.60N   LON 110.77W  --  JJA  --  1601  1612"},
  };
  for (const Case& c : cases) {
    const std::string line = decade_header(point(c.lat, c.lon), c.channel, 1601, 1612);
    // decade_header ends its line with a newline, which the expected texts leave out.
    EXPECT_EQ(line, std::string(c.expected).append(1, '\n')) << c.what;
  }
}

// A pass-1 splice of 12 years from 1601 with one accepted nest.
Splicing spliced_1601() {
  Splicing s;
  s.rows = 12;
  // The stage holds stage_count columns of 12 rows each, zeroed before every column is filled.
  s.stage.assign(static_cast<std::size_t>(stage_count) * 12, 0.0f);
  for (int y = 0; y < 12; ++y) {
    s.stage_column(0)[y] = 2.0f + 0.1f * static_cast<float>(y);  // RECON
    s.stage_column(1)[y] = 2.5f;                                  // its spline
    // Cycles 3, 4, 5, 6, which makes 4 the count of the second year and 6 the largest over the
    // splice.
    s.stage_column(2)[y] = static_cast<float>(3 + y % 4);         // CRNS
    s.stage_column(3)[y] = y == 0 ? 3.5f : 3.49f;                 // CORES
    // Gives every later column distinct values, 0.01 times (10c + y): column 4 starts at 0.40 and
    // column 9 at 0.90, as channels 34 and 39 print them.
    for (int c = 4; c < stage_count; ++c) s.stage_column(c)[y] = 0.01f * static_cast<float>(c * 10 + y);
  }
  // The summary places the splice at 1601 to 1612, the same 12 years as the rows.
  s.observed.ifyr = 1601;
  s.observed.ilyr = 1612;
  s.observed.spliced_length = 12;
  s.observed.tree_ring_length = 12;
  s.observed.n_accepted = 1;
  s.observed.n_before_mask = 1;
  return s;
}

class DecadalFiles : public StageFixture {
 protected:
  static std::string name(int channel) {
    std::string text = "c";
    text += std::to_string(channel);
    text += ".txt";
    return text;
  }
  void open_all() {
    // Opens channels 32 to 40 and 46, the files the tests read back.
    for (int c = 32; c <= 40; ++c) channels->open_new(c, name(c));
    channels->open_new(46, name(46));
  }
  std::vector<std::string> lines(int channel) {
    // The channel is closed before its file is read, so each channel can be read once per test.
    channels->close(channel);
    return lines_of(read(name(channel)));
  }
};

TEST_F(DecadalFiles, EveryFileGetsItsHeaderAndDecadeRows) {
  Splicing splice = spliced_1601();
  DecadalInputs in = point(-12.5f, -70.25f);
  // Monthly mode for month index 6 with the JUL label, which replaces JJA in every header below.
  in.power_active = 1;
  in.best_power = 0.5f;
  in.monthly_mode = true;
  in.month = 6;
  in.month_label = "JUL";
  ReconTable table;
  MonthlyTables months;
  months.start_point();
  open_all();
  write_decadal_files(splice, in, table, months, *channels);

  const std::string header = " PDSI GRID POINT #    7  --  LAT 12.50S   LON  70.25W  --  JUL  --  1601  1612";
  // 1601 is not a decade start: the 1600 slot is missing.
  const std::vector<std::string> recs = lines(40);
  // The 1600 row holds years 1601 to 1609 after its missing slot; the 1610 row holds 1610 to 1612
  // (2.9, 3.0, 3.1) and seven missing slots.
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0], header);
  EXPECT_EQ(recs[1], " 1600   -99.990     2.000     2.100     2.200     2.300     2.400     2.500     2.600"
                     "     2.700     2.800");
  EXPECT_EQ(recs[2], " 1610     2.900     3.000     3.100   -99.990   -99.990   -99.990   -99.990   -99.990"
                     "   -99.990   -99.990");
  // Best power 0.5: the back-transformed values are the squares.
  const std::vector<std::string> ipt = lines(46);
  ASSERT_EQ(ipt.size(), 3u);
  // The first two years, 2.0 and 2.1, squared give 4.000 and 4.410.
  EXPECT_EQ(ipt[1].substr(0, 35), " 1600   -99.990     4.000     4.410");
  // CORES 3.5 prints as 4.0, 3.49 as 3.0; counts with one decimal, so
  // the -99.99 filler shows as -100.0.
  const std::vector<std::string> cores = lines(33);
  EXPECT_EQ(cores[1].substr(0, 29), " 1600  -100.0     4.0     3.0");
  const std::vector<std::string> crns = lines(32);
  EXPECT_EQ(crns[1].substr(0, 29), " 1600  -100.0     3.0     4.0");
  const std::vector<std::string> crsq = lines(34);
  EXPECT_EQ(crsq[0], " PDSI  GRID POINT #    7  --  LAT 12.50S   LON  70.25W  --  JUL  --  1601  1612");
  EXPECT_EQ(crsq[1].substr(0, 25), " 1600   -99.990     0.400");
  EXPECT_EQ(lines(39)[1].substr(0, 25), " 1600   -99.990     0.900");

  // Columns 1-10 of the table are the staged series; the counts are kept.
  ASSERT_EQ(table.n_years, 12);
  EXPECT_EQ(table.first_year, 1601);
  // Row 11 is year 1612, and table column c holds stage column c - 1.
  for (int c = 1; c <= 10; ++c) EXPECT_FLOAT_EQ(table.at(11, c), splice.stage_column(c - 1)[11]) << c;
  EXPECT_FLOAT_EQ(table.at(0, 23), table_missing);
  // Year index 1 has a CRNS count of 3 + 1 % 4 = 4; the maximum over all years is 6.
  EXPECT_FLOAT_EQ(table.chron_count[1], 4.0f);
  EXPECT_FLOAT_EQ(table.chron_count_max, 6.0f);
  // Monthly mode keeps the month's series, the reconstruction back-transformed.
  EXPECT_NEAR(months.value(month_recons, 6, 1602), 2.1f * 2.1f, 1e-5f);
  EXPECT_FLOAT_EQ(months.value(month_ncores, 6, 1601), 4.0f);
  EXPECT_FLOAT_EQ(months.value(month_rmse, 6, 1612), 0.01f * 101.0f);
  EXPECT_FLOAT_EQ(months.value(month_recons, 6, 1600), month_missing);
  EXPECT_FLOAT_EQ(months.value(month_ncrns, 0, 1601), month_count_missing);
  EXPECT_EQ(months.first_year, 1601);
  EXPECT_EQ(months.last_year, 1612);
}

TEST_F(DecadalFiles, NoAcceptedNestWritesMissingRowsOfTheLastNestTried) {
  Splicing splice = spliced_1601();  // values of an earlier month stay in the stage
  // A default summary stands for a point where no nest was accepted.
  splice.observed = SpliceSummary{};
  DecadalInputs in = point(35.6f, -110.77f);
  // The header years and the single row's decade come from this span, not from the splice.
  in.last_nest_span = {1650, 1659};
  in.monthly_mode = true;
  in.month = 0;
  ReconTable table;
  // A started table with a value in it ends with no years after the call.
  table.start(1601, 12);
  table.at(3, 1) = 5.0f;
  MonthlyTables months;
  months.start_point();
  open_all();
  write_decadal_files(splice, in, table, months, *channels);
  for (int c : {32, 33, 34, 35, 36, 37, 38, 39, 40}) {
    const std::vector<std::string> l = lines(c);
    ASSERT_EQ(l.size(), 2u) << c;
    EXPECT_EQ(l[0].substr(l[0].size() - 12), "  1650  1659") << c;
    // CORES rounds -99.99 to -99; the other count file shows -99.99 at
    // one decimal.
    std::string row = " 1650";
    const std::string field = c == 32 ? "  -100.0" : c == 33 ? "   -99.0" : "   -99.990";
    for (int k = 0; k < 10; ++k) row.append(field);
    EXPECT_EQ(l[1], row) << c;
  }
  // No table rows and no month of stale values.
  EXPECT_EQ(table.n_years, 0);
  EXPECT_FALSE(months.stored[0]);
  EXPECT_EQ(months.first_year, 9999);
}

}  // namespace
}  // namespace quorvane
