/*
 * Tests the reconstruction table writers sis3, sis4, sis31 and sis5 by running each into a file on
 * channel 30 and comparing what it writes with exact text, field widths or values read back
 * through the row's own format. Table holds a column-major grid of floats preset to -99.99 and
 * turns it into TableArgs, in column mode unless a test changes mode. The tests expect rounding
 * done by a writer through args.values to show up in the Table's own values afterwards. The
 * BackTransform tests call back_transformed and fill_back_transformed directly, with no file.
 */
#include "results/recon_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "format/format.hpp"
#include "tests/channel_folder.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

class ReconTables : public testing::ChannelFolderTest {
 protected:
  ReconTables() : ChannelFolderTest("quorvane_tables_") {}
  using Writer = void (*)(TableArgs&, Channels&, Console&);
  // Runs a writer into a fresh file on channel 30 and returns the file's
  // lines; the console text goes to `console_text`.
  std::vector<std::string> run(Writer writer, TableArgs& args) {
    // The console reads from an empty stream, so any prompt a writer made would meet end of input;
    // its output is kept for console_text.
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    // The channel is opened before the writer runs and closed before the file is read, so buffered
    // lines have reached the file when it is read.
    channels_->open_new(30, "table.txt");
    args.channel = 30;
    writer(args, *channels_, console);
    channels_->close(30);
    // Overwritten on each run, so a check on console_text only sees the latest run.
    console_text = out.str();
    std::ifstream file(folder_ / "table.txt");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) lines.push_back(line);
    return lines;
  }
  std::string console_text;
};

// A table of `columns` columns and `rows` rows, all -99.99.
struct Table {
  // The column stride of values: cell (row, column) sits at (column - 1) * rows + row - 1.
  int rows;
  std::vector<float> values;
  Table(int columns, int table_rows) : rows(table_rows), values(static_cast<std::size_t>(columns * table_rows), -99.99f) {}
  // Rows and columns are 1-based. For example, with 10 rows, cell (2, 3) is index (3 - 1) * 10 + 2
  // - 1 = 21.
  float& operator()(int row, int column) { return values[static_cast<std::size_t>((column - 1) * rows + row - 1)]; }
  // Mode 1 is column mode. span_rows 500 is the offset of last years in series_span. The line tag
  // ends each per-series data line as "  RED".
  TableArgs args(int n_columns, int first_year, int n_years) {
    TableArgs a;
    a.values = values;
    a.n_columns = n_columns;
    a.first_year = first_year;
    a.n_years = n_years;
    a.mode = 1;
    // table_rows gives the writer the same stride the Table uses, so n_years may be smaller than
    // rows.
    a.table_rows = rows;
    a.span_rows = 500;
    a.line_tag = "RED";
    return a;
  }
};

// Each writer's heading must match exactly, and every data row must be as wide as its heading.
TEST_F(ReconTables, HeadingsVerbatim) {
  struct Case {
    const char* what;
    Writer writer;
    std::string heading;
  };
  const Case cases[] = {
      {"sis3", sis3,
       std::string(" YEAR      RECON      20LP    CRNS   CORES    CRSQ    CVRE    VRSQ    ") +
           "VRE     VCE       RMSE       ACT        20LP     PREDINT   PRELO_05%   PREUP_95%   " +
           " PREDLOW   PRELP_05%   PRELP_95%   LEVERAGE   EXTRAP"},
      {"sis4", sis4,
       std::string(" YEAR       RECON     REC20LP   CRNS   CORES    CRSQ    CVRE    VRSQ    ") +
           "VRE     VCE       RMSE       MED_REC   MEBLO_05%   MEBUP_95%   PRELO_05%   PREUP_95%     " +
           "MED20LP  MEB20L_05%  MEB20L_95%   PRELP_05%   PRELP_95%      ACTUAL     ACT20LP" +
           "  CRSQMD  CRSQ05  CRSQ95  CVREMD  CVRE05  CVRE95" + "  VRSQMD  VRSQ05  VRSQ95  VRRQMD  VRRQ05  VRRQ95" +
           "   VREMD   VRE05   VRE95   VCEMD   VCE05   VCE95" +
           "    RMSE_MED    RMSELO05    RMSEUP95   HAT_ACT    EXTRAP" +
           "   HAT_MED   HATLO05   HATUP95   EXT_MED   EXTLO05   EXTUP95"},
      {"sis31", sis31,
       std::string(" YEAR      RECON      20LP    CRNS   CORES      ACTUAL     ACT20LP   ") +
           "PRELO_05%   PREUP_95%   PRELP_05%   PRELP_95%"},
      {"sis5", sis5,
       std::string(" YEAR       RECON     REC20LP   CRNS   CORES     MED_REC   MEBLO_05%   MEBUP_95%   PRELO_05%   ") +
           "PREUP_95%     MED20LP  MEB20L_05%  MEB20L_95%   PRELP_05%   PRELP_95%      ACTUAL     ACT20LP"},
  };
  // Heading and row widths of sis3, sis4, sis31 and sis5, in that order.
  const std::size_t widths[] = {205, 500, 114, 188};
  // The number of columns each writer is given, in the same order. The Table is sized for the
  // widest, sis4's 51.
  const int columns[] = {20, 51, 10, 16};
  for (int k = 0; k < 4; ++k) {
    const Case& c = cases[k];
    Table table(51, 10);
    // RECON of 1.0 in every row keeps the largest value below 1000, so fields print with three
    // decimals.
    for (int j = 1; j <= 10; ++j) table(j, 1) = 1.0f;
    // Three years from 1600 give a heading plus three rows: four lines.
    TableArgs args = table.args(columns[k], 1600, 3);
    std::vector<std::string> lines = run(c.writer, args);
    ASSERT_EQ(lines.size(), 4u) << c.what;
    EXPECT_EQ(lines[0], c.heading) << c.what;
    EXPECT_EQ(c.heading.size(), widths[k]) << c.what;
    for (std::size_t j = 1; j < lines.size(); ++j) EXPECT_EQ(lines[j].size(), widths[k]) << c.what << j;
    EXPECT_EQ(lines[1].substr(0, 5), " 1600");
    EXPECT_EQ(lines[2].substr(0, 5), " 1601");
  }
}

// One parametric row traced field by field. CRNS 12.5 prints as 13.0 and CORES -99.99 prints as
// -99.0. The missing mark in column 11 keeps three decimals (-99.990) because RECON 1.5 is below
// 1000. The last two columns use four decimals whatever RECON is.
TEST_F(ReconTables, ParametricRowVerbatim) {
  Table table(20, 2100);
  const float row[20] = {1.5f, -0.25f, 12.5f, -99.99f, 0.5f,  -9.99f, 0.25f, 0.125f, -0.5f, 0.75f,
                         -99.99f, 2.0f, 0.3f, 1.2f,   1.8f,  0.1f,   -1.0f, 3.0f,   0.0123f, 0.5f};
  for (int k = 0; k < 20; ++k) table(1, k + 1) = row[k];
  TableArgs args = table.args(20, 1600, 1);
  std::vector<std::string> lines = run(sis3, args);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], std::string(" 1600") + "      1.500" + "     -0.250" + "   13.0" + "   -99.0" + "   0.500" +
                          "  -9.990" + "   0.250" + "   0.125" + "  -0.500" + "      0.750" + "    -99.990" +
                          "      2.000" + "      0.300" + "       1.200" + "       1.800" + "      0.100" +
                          "      -1.000" + "       3.000" + "    0.0123" + "    0.5000");
  // CRNS and CORES stay rounded in the caller's table.
  EXPECT_EQ(table(1, 3), 13.0f);
  // The rounded CORES value is written back too, not only printed.
  EXPECT_EQ(table(1, 4), -99.0f);
}

// The largest RECON magnitude picks the decimals of the F11/F12 fields. Below 1000 gives three,
// from 1000 up to below 10000 gives two, and 10000 or more gives one. The -5000 case shows that a
// negative value counts by its size. With only NaN, three decimals are kept.
TEST_F(ReconTables, LargestReconChoosesTheDecimals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> recon;
    std::string parametric_field;  // column 1 of the first row, F11.d
    std::string missing_field;     // a -99.99 of column 10 (RMSE)
  };
  const Case cases[] = {
      {"999.99: three decimals", {999.99f, 1.0f}, "    999.990", "    -99.990"},
      {"exactly 1000: two", {1000.0f, 1.0f}, "    1000.00", "     -99.99"},
      {"just below 10000: two", {9999.99f, 1.0f}, "    9999.99", "     -99.99"},
      {"exactly 10000: one", {10000.0f, 1.0f}, "    10000.0", "     -100.0"},
      {"one negative among small values", {1.0f, -5000.0f, 2.0f}, "       1.00", "     -99.99"},
      {"all not a number: three", {nan, nan}, "        NaN", "    -99.990"},
  };
  for (const Case& c : cases) {
    Table table(20, 10);
    // Only column 1 of the first rows is set; every other cell stays -99.99.
    for (std::size_t j = 0; j < c.recon.size(); ++j) table(static_cast<int>(j) + 1, 1) = c.recon[j];
    TableArgs args = table.args(20, 1700, static_cast<int>(c.recon.size()));
    std::vector<std::string> lines = run(sis3, args);
    ASSERT_EQ(lines.size(), c.recon.size() + 1) << c.what;
    // Column 1 follows the five-character year.
    EXPECT_EQ(lines[1].substr(5, 11), c.parametric_field) << c.what;
    // Offset 82 is where column 10 (RMSE) starts: 5 + 11 + 11 + 7 + 8 + 5 * 8 = 82. Its missing
    // mark follows the same decimals, so it reads -100.0 at one decimal.
    EXPECT_EQ(lines[1].substr(82, 11), c.missing_field) << c.what;
    // Offset 195 is the last ten-character field of the 205-wide row.
    EXPECT_EQ(lines[1].substr(195, 10), "  -99.9900") << c.what;  // F10.4 keeps its decimals
  }
}

// Reads a written table back with its own row format and compares every
// column with what it was given, to the printed precision.
void expect_reads_back(const std::vector<std::string>& lines, const Format& row_format, Table& given,
                       int n_columns, int first_year, const std::vector<int>& decimals) {
  // One slot for the year plus one per column.
  std::vector<double> items(static_cast<std::size_t>(n_columns + 1));
  for (std::size_t j = 1; j < lines.size(); ++j) {
    // read returns how many items it converted; a short count means the row does not match the
    // format.
    ASSERT_EQ(row_format.read(lines[j], items), n_columns + 1) << j;
    EXPECT_EQ(items[0], first_year + static_cast<int>(j) - 1);
    for (int k = 1; k <= n_columns; ++k) {
      // Half a unit in the last printed decimal: 0.0005 for three decimals, 0.05 for one. The
      // 1.001 factor and the 2e-4 margin leave room for float error at the boundary.
      double half = 0.5 * std::pow(10.0, -decimals[static_cast<std::size_t>(k - 1)]);
      EXPECT_NEAR(items[static_cast<std::size_t>(k)], given(static_cast<int>(j), k), half * 1.001 + 2e-4)
          << "row " << j << " column " << k;
    }
  }
}

// Deterministic values in [-scale, scale] that differ from cell to cell.
float spread(int j, int k, float scale) {
  return scale * std::sin(0.7f * static_cast<float>(j) + 1.3f * static_cast<float>(k));
}

TEST_F(ReconTables, WrittenTablesReadBackColumnByColumn) {
  // Parametric: largest RECON below 1000, three decimals in F11/F12 fields.
  {
    // RECON and the other F11/F12 columns stay within ±50, so three decimals apply. CRNS and CORES
    // are whole numbers, so their in-place rounding changes nothing. Columns 5-9 stay within ±0.9
    // to fit F8.3.
    Table table(20, 2100);
    for (int j = 1; j <= 40; ++j) {
      for (int k = 1; k <= 20; ++k) table(j, k) = spread(j, k, 50.0f);
      table(j, 3) = static_cast<float>(j % 7);
      table(j, 4) = static_cast<float>(j * 3);
      for (int k = 5; k <= 9; ++k) table(j, k) = spread(j, k, 0.9f);
      table(j, 19) = spread(j, 19, 0.2f);
      table(j, 20) = spread(j, 20, 0.2f);
    }
    // Copied before the run, because the writer may round columns of table in place.
    Table given = table;
    TableArgs args = table.args(20, 1801, 40);
    std::vector<std::string> lines = run(sis3, args);
    ASSERT_EQ(lines.size(), 41u);
    std::vector<int> decimals(20, 3);
    // Indices 2 and 3 are CRNS and CORES, with one decimal. Indices 18 and 19 are the F10.4
    // columns.
    decimals[2] = decimals[3] = 1;
    decimals[18] = decimals[19] = 4;
    expect_reads_back(lines, Format("(i5,2f11.3,f7.1,f8.1,5f8.3,4f11.3,2f12.3,f11.3,2f12.3,2f10.4)"), given,
                      20, 1801, decimals);
  }
  // Bootstrap: largest RECON between 1000 and 10000, two decimals.
  {
    // The listed columns get magnitudes up to 3000, and the rest stay within ±0.95 to fit F8.3.
    Table table(51, 2100);
    for (int j = 1; j <= 40; ++j) {
      for (int k = 1; k <= 51; ++k) table(j, k) = spread(j, k, 0.95f);
      for (int k : {1, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 41, 42, 43})
        table(j, k) = spread(j, k, 3000.0f);
      table(j, 3) = static_cast<float>(j % 5);
      table(j, 4) = static_cast<float>(j * 2);
    }
    // Sets the largest RECON magnitude to 4000, which selects two decimals whatever spread gives.
    table(7, 1) = -4000.0f;
    Table given = table;
    // A negative first year checks that I5 years below zero are written and read back.
    TableArgs args = table.args(51, -20, 40);
    std::vector<std::string> lines = run(sis4, args);
    ASSERT_EQ(lines.size(), 41u);
    std::vector<int> decimals(51, 3);
    for (int k : {1, 2, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 41, 42, 43})
      decimals[static_cast<std::size_t>(k - 1)] = 2;
    decimals[2] = decimals[3] = 1;
    // Columns 44 to 51 are the eight F10.4 columns, with four decimals.
    for (int k = 44; k <= 51; ++k) decimals[static_cast<std::size_t>(k - 1)] = 4;
    expect_reads_back(lines, Format("(i5,2F12.2,f7.1,f8.1,5f8.3,13f12.2,18f8.3,3f12.2,8f10.4)"), given, 51,
                      -20, decimals);
  }
}

// Every writer rejects more than 1000 columns: it prints the message and writes nothing, not even
// the heading. Zero years give the heading alone, and zero columns give bare years. Mode 3 writes,
// prints and changes nothing.
TEST_F(ReconTables, LimitsAndModes) {
  for (Writer writer : {sis3, sis4, sis31, sis5}) {
    Table table(51, 10);
    TableArgs args = table.args(1001, 1600, 3);
    EXPECT_TRUE(run(writer, args).empty());
    EXPECT_EQ(console_text, "\n *** too many series to store in column mode ***\n");

    args = table.args(20, 1600, 0);
    std::vector<std::string> lines = run(writer, args);
    EXPECT_EQ(lines.size(), 1u);  // the heading alone

    args = table.args(0, 1600, 2);
    lines = run(writer, args);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], " 1600");
    EXPECT_EQ(lines[2], " 1601");

    Table before = table;
    args = table.args(20, 1600, 3);
    args.mode = 3;
    EXPECT_TRUE(run(writer, args).empty());
    // Mode 3 must leave the caller's values untouched, with no rounding.
    EXPECT_EQ(table.values, before.values);
    EXPECT_EQ(console_text, "");
  }
}

TEST_F(ReconTables, BackTransformedRoundingOnlyAboveZero) {
  struct Case {
    float crns;
    std::string field;
    float after;
  };
  const Case cases[] = {
      {7.5f, "    8.0", 8.0f},     {0.4f, "    0.0", 0.0f},       {-99.0f, "  -99.0", -99.0f},
      {-99.99f, " -100.0", -99.99f}, {-0.6f, "   -0.6", -0.6f},
  };
  for (Writer writer : {sis31, sis5}) {
    for (const Case& c : cases) {
      Table table(16, 10);
      for (int j = 1; j <= 3; ++j) {
        table(j, 1) = 1.25f;
        table(j, 3) = c.crns;
      }
      // sis31 takes 10 columns and sis5 takes 16.
      TableArgs args = table.args(writer == sis31 ? 10 : 16, 1500, 3);
      std::vector<std::string> lines = run(writer, args);
      ASSERT_EQ(lines.size(), 4u);
      // CRNS starts after the year and two RECON fields: 5 + 11 + 11 = 27 in sis31, and 5 + 12 +
      // 12 = 29 in sis5.
      std::size_t at = writer == sis31 ? 27 : 29;
      EXPECT_EQ(lines[1].substr(at, 7), c.field) << c.crns;
      EXPECT_EQ(table(1, 3), c.after) << c.crns;
      // The third year is still written, so rounding does not cut the table short.
      EXPECT_EQ(lines[3].substr(0, 5), " 1502");
    }
  }
  // A sis31 row stops after its tenth value although the format holds eleven.
  Table table(16, 10);
  // An all -99.99 table gives RECON a magnitude below 1000, so six three-decimal fields follow
  // CRNS and CORES.
  TableArgs args = table.args(10, 1500, 1);
  std::vector<std::string> lines = run(sis31, args);
  std::string twelve;
  for (int k = 0; k < 6; ++k) twelve += "     -99.990";
  EXPECT_EQ(lines[1], " 1500    -99.990    -99.990 -100.0  -100.0" + twelve);
  // 114 is also the width of the sis31 heading.
  EXPECT_EQ(lines[1].size(), 114u);
}

// In per-series mode, series_list orders the blocks: series 3 first, then series 1. The k-th
// listed series takes column k. Each block is its label, then lines of a site id, a year and ten
// value/depth pairs. Values print times 1000, with missing cells as 9990 with depth 0. Series 1
// covers 1703-1709 and also gets a line for 1710.
TEST_F(ReconTables, PerSeriesMode) {
  Table table(2, 30);
  // Depths use the same column-major layout as the values.
  std::vector<int> depths(60, 4);
  for (int j = 1; j <= 30; ++j) {
    table(j, 1) = 0.5f;
    table(j, 2) = 1.0f;
  }
  std::vector<std::string> labels(3);
  // Series 3 already carries its first year (its last year is left as is);
  // series 1 gets both years rewritten.
  labels[0] = "AB01  SITE01  PSME    1111  2222  old";
  labels[2] = "AB03  SITE03  PSME    1705  9999";
  std::vector<int> span(1000, 0);
  // series_span holds series s's first year at index s - 1 and its last year span_rows (500)
  // further on.
  span[0] = 1703;        // series 1 first year
  span[500] = 1709;      // series 1 last year
  span[2] = 1705;        // series 3
  span[502] = 1706;
  // Column 1 belongs to series 3 and column 2 to series 1.
  std::vector<int> list{3, 1};
  TableArgs args = table.args(2, 1701, 30);
  args.mode = 2;
  args.series_span = span;
  args.series_list = list;
  args.depths = depths;
  args.labels = labels;
  std::vector<std::string> lines = run(sis3, args);
  // Read after the run: the writer pads the caller's label in place to 80 characters.
  std::string label3 = labels[2];
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], label3);
  EXPECT_EQ(label3, std::string("AB03  SITE03  PSME    1705  9999").append(48, ' '));
  // Column 1 from the row of 1705: 0.5 with depth 4; the id is columns 7-12.
  std::string ends;
  for (int k = 0; k < 8; ++k) ends += "9990  0";
  EXPECT_EQ(lines[1], "SITE031705" + std::string("9990  09990  09990  09990  09990  0") + " 500  4 500  4" +
                          std::string("9990  09990  09990  0") + "  RED");
  // Series 1's label has its year fields replaced by its span. args.labels therefore refers to the
  // caller's labels.
  EXPECT_EQ(labels[0].substr(0, 36), "AB01  SITE01  PSME    1703  1709  ol");
  EXPECT_EQ(lines[2], labels[0]);
  EXPECT_EQ(lines[3], "SITE011703" + std::string("9990  09990  09990  0") +
                          "1000  41000  41000  41000  41000  41000  41000  4" + "  RED");
  EXPECT_EQ(lines[4], "SITE011710" + ends + "9990  09990  0" + "  RED");
}

TEST(BackTransform, PowersAndMissingValues) {
  struct Case {
    const char* what;
    float value, power, expected;
  };
  const Case cases[] = {
      {"square of 4 under p = 0.5", 4.0f, 0.5f, 16.0f},
      {"root of 16 under p = 2", 16.0f, 2.0f, 4.0f},
      {"the missing mark stays", -99.99f, 0.5f, -99.99f},
      {"no real root of a negative value", -4.0f, 2.0f, -99.99f},
      {"power one changes nothing", -4.0f, 1.0f, -4.0f},
      // Below zero on the transformed scale is missing whatever the
      // exponent: squared, raised to 4 or cubed it would pass for a value.
      {"negative under p = 0.5", -0.51f, 0.5f, -99.99f},
      {"negative under p = 0.25", -0.51f, 0.25f, -99.99f},
      {"negative under p = 1/3", -0.5f, 1.0f / 3.0f, -99.99f},
      {"zero stays zero", 0.0f, 0.25f, 0.0f},
      {"fourth power of 0.5 under p = 0.25", 0.5f, 0.25f, 0.0625f},
  };
  // back_transformed undoes the power transform: 4 under p = 0.5 gives 4^(1/0.5) = 16.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(back_transformed(c.value, c.power), c.expected) << c.what;

  // The columns of the back-transformed tables and where they come from.
  std::vector<float> values(22 * 2, 0.0f);
  // Two rows per column; row 1 of column k + 1 holds (k + 1)^2.
  for (int k = 0; k < 22; ++k) values[static_cast<std::size_t>(k * 2)] = static_cast<float>((k + 1) * (k + 1));
  std::vector<float> bootstrap = values;
  fill_back_transformed(values, 2, 1, 0.5f, false);
  // Source column (1-based) of each of the first ten parametric output columns; 0 marks CRNS and
  // CORES, which stay. Under p = 0.5, the source value s^2 is squared to s^4: column 5 from column
  // 11 gives 121^2 = 14641.
  const float parametric_sources[10] = {1, 2, 0, 0, 11, 12, 14, 15, 17, 18};
  for (int k = 0; k < 10; ++k) {
    float s = parametric_sources[k];
    float expected = s == 0 ? static_cast<float>((k + 1) * (k + 1)) : s * s * s * s;
    EXPECT_FLOAT_EQ(values[static_cast<std::size_t>(k * 2)], expected) << k;
  }
  // Under p = 2 the square root is taken: column 11's 121 gives 11 in column 5.
  fill_back_transformed(bootstrap, 2, 1, 2.0f, true);
  EXPECT_FLOAT_EQ(bootstrap[4 * 2], 11.0f);   // MED_REC from column 11
  EXPECT_FLOAT_EQ(bootstrap[15 * 2], 22.0f);  // ACT20LP from column 22
  EXPECT_FLOAT_EQ(bootstrap[2 * 2], 9.0f);    // CRNS stays
}

TEST(BackTransform, LimitsStayOnEitherSideOfTheReconstruction) {
  // Rows of (lower, reconstruction, upper) on the transformed scale, the
  // first as a real grid point gave them under p = 0.25.
  struct Row {
    float lower, recon, upper;
  };
  // The first row's lower limit -0.51 is below zero, so it becomes missing for every p here.
  const Row rows[] = {{-0.510f, 0.2f, 0.9f}, {-0.9f, -0.3f, 0.4f}, {-1.2f, -0.8f, -0.1f},
                      {0.0f, 0.3f, 0.6f},    {0.1f, 0.5f, 1.1f},   {-0.05f, 0.02f, 0.6f}};
  const int n = static_cast<int>(std::size(rows));
  // Columns (1-based) of the reconstruction and of each pair of limits
  // around it: the parametric table's RECON with PRELO/PREUP, the bootstrap
  // table's with MEBLO/MEBUP and with PRELO/PREUP; the back-transformed
  // tables' columns they land in.
  struct Layout {
    bool bootstrap;
    int recon;
    std::vector<std::pair<int, int>> limits, landed;
  };
  // Parametric: RECON in column 1, PRELO/PREUP in columns 14/15, landing in 7/8. Bootstrap:
  // MEBLO/MEBUP in 12/13 land in 6/7, and PRELO/PREUP in 14/15 land in 8/9.
  const Layout layouts[] = {{false, 1, {{14, 15}}, {{7, 8}}}, {true, 1, {{12, 13}, {14, 15}}, {{6, 7}, {8, 9}}}};
  for (const float p : {0.5f, 0.25f, 1.0f / 3.0f}) {
    for (const Layout& layout : layouts) {
      std::vector<float> values(static_cast<std::size_t>(22 * n), -99.99f);
      // Column-major like Table, but rows here are 0-based.
      auto cell = [&](int column, int row) -> float& {
        return values[static_cast<std::size_t>((column - 1) * n + row)];
      };
      for (int j = 0; j < n; ++j) {
        cell(layout.recon, j) = rows[j].recon;
        for (const auto& [lo, up] : layout.limits) {
          cell(lo, j) = rows[j].lower;
          cell(up, j) = rows[j].upper;
        }
      }
      fill_back_transformed(values, n, n, p, layout.bootstrap);
      int full_rows = 0;
      for (int j = 0; j < n; ++j) {
        const float recon = cell(1, j);
        for (const auto& [lo, up] : layout.landed) {
          const float lower = cell(lo, j), upper = cell(up, j);
          // A row with any side turned missing has no order to check.
          if (recon == -99.99f || lower == -99.99f || upper == -99.99f) continue;
          ++full_rows;
          EXPECT_LE(lower, recon) << "p " << p << " row " << j << " column " << lo;
          EXPECT_LE(recon, upper) << "p " << p << " row " << j << " column " << up;
        }
      }
      // At least one full row must be checked for each p and layout.
      EXPECT_GT(full_rows, 0) << p;
    }
  }
}

}  // namespace
}  // namespace quorvane
