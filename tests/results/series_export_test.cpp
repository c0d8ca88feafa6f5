/*
 * Tests sis1 and sis2, which the suite's comments call the series table and the short
 * reconstruction table, by writing each into export.txt on channel 30 and comparing exact lines.
 * column_args builds column-mode TableArgs over a caller's column-major values. Tests switch to
 * per-series mode (2) or to mode 0 where needed. The cases cover field layout and missing marks,
 * in-place rounding, the column limits of each writer, and labels in per-series blocks.
 */
#include "results/series_export.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/channel_folder.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

class SeriesExport : public testing::ChannelFolderTest {
 protected:
  SeriesExport() : ChannelFolderTest("quorvane_export_") {}
  std::vector<std::string> run(void (*writer)(TableArgs&, Channels&, Console&), TableArgs& args) {
    // One answer line is ready, so the pause that follows the too-many-series message can read it
    // and return.
    std::istringstream in("\n");
    std::ostringstream out;
    Console console(in, out);
    channels_->open_new(30, "export.txt");
    args.channel = 30;
    writer(args, *channels_, console);
    channels_->close(30);
    console_text = out.str();
    std::ifstream file(folder_ / "export.txt");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) lines.push_back(line);
    return lines;
  }
  std::string console_text;
};

// Same defaults as the reconstruction tests: mode 1, span_rows 500 and tag "RED". table_rows is
// the column stride.
TableArgs column_args(std::vector<float>& values, int n_columns, int first_year, int n_years, int table_rows) {
  TableArgs a;
  a.values = values;
  a.n_columns = n_columns;
  a.first_year = first_year;
  a.n_years = n_years;
  a.mode = 1;
  a.table_rows = table_rows;
  a.span_rows = 500;
  a.line_tag = "RED";
  return a;
}

TEST_F(SeriesExport, SeriesTable) {
  // Three series of two years; the missing flag shows as a lone point.
  std::vector<float> values{-9.99f, 1.5f, -9.994f, -9.9904f, 0.25f, 12.0f};
  std::vector<std::string> labels{"AB01  SITE01 first", "AB02  SITE02 second", "AB03  SITE03 third"};
  TableArgs args = column_args(values, 3, 1700, 2, 2);
  args.labels = labels;
  std::vector<std::string> lines = run(sis1, args);
  ASSERT_EQ(lines.size(), 6u);
  // Labels are padded to 90 characters.
  EXPECT_EQ(lines[0], std::string("AB01  SITE01 first").append(72, ' '));
  EXPECT_EQ(lines[2].size(), 90u);
  EXPECT_EQ(lines[3], " YEAR      1       2       3");
  // Columns hold the series: -9.99, 1.5 / -9.994, -9.9904 / 0.25, 12.
  // Whatever prints as -9.990 is the flag.
  EXPECT_EQ(lines[4], " 1700    .     -9.994   0.250 ");
  EXPECT_EQ(lines[5], " 1701   1.500    .     12.000 ");
  EXPECT_EQ(lines[4].size(), 30u);
}

TEST_F(SeriesExport, SeriesTableLimitsAndNoSeries) {
  std::vector<float> values(4, 1.0f);
  TableArgs args = column_args(values, 0, 1700, 2, 2);
  std::vector<std::string> lines = run(sis1, args);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " YEAR");
  // With no series, each row is the year and one trailing space.
  EXPECT_EQ(lines[1], " 1700 ");

  args = column_args(values, 3001, 1700, 2, 2);
  EXPECT_TRUE(run(sis1, args).empty());
  // sis1 allows up to 3000 series, and the message comes first on the console.
  EXPECT_EQ(console_text.rfind("\n *** too many series to store in column mode ***\n", 0), 0u);
  EXPECT_GT(console_text.size(), 51u);  // the pause follows

  args = column_args(values, 3, 1700, 2, 2);
  args.mode = 0;
  // Mode 0 writes nothing, not even a heading.
  EXPECT_TRUE(run(sis1, args).empty());
}

TEST_F(SeriesExport, ShortReconstructionTable) {
  std::vector<float> values(9 * 3, 0.0f);
  // Three rows per column, but only two years are written.
  auto cell = [&](int row, int column) -> float& { return values[static_cast<std::size_t>((column - 1) * 3 + row - 1)]; };
  const float row1[9] = {12.3f, 7.5f, -9.99f, 0.5f, 0.25f, -0.125f, 0.75f, -9.99f, -9.99f};
  const float row2[9] = {-9.99f, 7.4f, 3.0f, 0.5f, 0.25f, -0.125f, 0.75f, 0.0f, -10.2f};
  for (int k = 0; k < 9; ++k) {
    cell(1, k + 1) = row1[k];
    cell(2, k + 1) = row2[k];
  }
  TableArgs args = column_args(values, 9, 1700, 2, 3);
  std::vector<std::string> lines = run(sis2, args);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " YEAR      RECON    CRNS   CORES    CRSQ    CVRE    VRSQ     RE      CE       ACT");
  // RECON prints with no decimals: 12.3 becomes "12." and -9.99 becomes "-10.". CRNS 7.5 is
  // rounded to 8.0 and CORES -9.99 to -9.0. Only the ACT column prints -9.99 as "."; CE keeps
  // "-9.990".
  EXPECT_EQ(lines[1], " 1700        12.     8.0    -9.0   0.500   0.250  -0.125   0.750  -9.990       .   " +
                          std::string(10, ' '));
  EXPECT_EQ(lines[2], " 1701       -10.     7.0     3.0   0.500   0.250  -0.125   0.750   0.000       -10." +
                          std::string(10, ' '));
  EXPECT_EQ(lines[1].size(), 93u);
  // The rounding is stored back into the caller's values.
  EXPECT_EQ(cell(1, 2), 8.0f);
  EXPECT_EQ(cell(1, 3), -9.0f);

  std::vector<float> wide(1000, 0.0f);
  // sis2's limit is lower than sis1's: 1000 columns are already rejected.
  args = column_args(wide, 1000, 1700, 1, 1);
  EXPECT_TRUE(run(sis2, args).empty());
  EXPECT_EQ(console_text, "\n *** too many series to store in column mode ***\n");
}

TEST_F(SeriesExport, PerSeriesBlocksKeepNinetyCharacterLabels) {
  std::vector<float> values(10, 0.25f);
  std::vector<int> depths(10, 2);
  // A label of exactly 90 characters is written whole.
  std::vector<std::string> labels{std::string("AB01  SITE01  PSME    1700  1709").append(58, 'z')};
  std::vector<int> span(1000, 0);
  span[0] = 1700;
  span[500] = 1700;
  std::vector<int> list{1};
  TableArgs args = column_args(values, 1, 1700, 10, 10);
  args.mode = 2;
  args.labels = labels;
  args.series_span = span;
  args.series_list = list;
  args.depths = depths;
  args.line_tag = "SCR";
  std::vector<std::string> lines = run(sis1, args);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], labels[0]);
  EXPECT_EQ(lines[0].size(), 90u);
  std::string ends;
  for (int k = 0; k < 9; ++k) ends += "9990  0";
  // One line: 0.25 prints as 250 with depth 2, the nine later years of the decade print as 9990
  // with depth 0, and the line ends with the chosen tag.
  EXPECT_EQ(lines[1], "SITE011700 250  2" + ends + "  SCR");
}

}  // namespace
}  // namespace quorvane
