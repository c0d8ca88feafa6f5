/*
 * Tests for write_point_tables and the table-writer arguments it builds. The fixture sets up one
 * point-month: a Splicing of 30 years from 1701 whose last 5 are observed climate, a ReconTable
 * with its count columns, and a 40-year climate series. Each test writes the files through the
 * fixture's channels, reads them back, and parses every data line into numbers. The expected
 * values are derived from the fixture's inputs. The files covered are the plain and
 * back-transformed reconstruction tables, the replicate tables and a per-series table.
 */
#include "run/point_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "run/pass_summary.hpp"
#include "stage_fixture.hpp"

namespace quorvane {
namespace {

using testing::StageFixture;

// Reads whitespace-separated numbers until the first token that is not a number, so a header line
// gives an empty vector. On a data row, index 0 is the year and index c is column c.
std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// A month of 30 reconstructed years from 1701, the last 5 appended from the
// observed climate; nest 1 from 1711.
class PointTables : public StageFixture {
 protected:
  // n is the spliced length and t the tree-ring length, so rows t..n-1 (1726-1730) are appended
  // observed years.
  static constexpr int n = 30, t = 25;
  void SetUp() override {
    StageFixture::SetUp();
    splice.rows = n;
    // The replicate rows exceed n so that a replicate may be longer than the observed splice, as
    // replicate 9 is below with 33 years.
    splice.replicate_rows = 33;
    splice.start_month(10);  // every replicate value -9.99
    splice.observed.ifyr = 1701;
    splice.observed.ilyr = 1730;
    splice.observed.spliced_length = n;
    splice.observed.tree_ring_length = t;
    splice.observed.n_accepted = 2;
    splice.observed.model_span = {{1711, 1730}, {1701, 1730}};
    splice.observed_halfwidth.assign(n, 0.25f);
    splice.observed_leverage.assign(n, 0.125f);
    splice.observed_limit.assign(n, 0.5f);
    // The appended years carry -99.99 in the half-width, leverage and limit series, which the
    // tests expect to see printed unchanged.
    for (int y = t; y < n; ++y) {
      splice.observed_halfwidth[y] = splice.observed_leverage[y] = splice.observed_limit[y] = -99.99f;
    }
    table.start(1701, n);
    for (int y = 0; y < n; ++y) {
      // Column 1 cycles with y % 7, so the squared back-transform differs from year to year.
      table.at(y, 1) = 2.0f + 0.05f * static_cast<float>(y % 7);
      table.at(y, 2) = 2.1f;
      // Column 3 holds 4 chronologies before 1711 and 16 after, against a maximum of 16. The
      // bootstrap test expects limits twice as wide where the count is 4.
      table.at(y, 3) = y < 10 ? 4.0f : 16.0f;
      table.at(y, 4) = 20.4f;
      table.chron_count[y] = table.at(y, 3);
      for (int c = 5; c <= 10; ++c) table.at(y, c) = 0.5f;
    }
    table.chron_count_max = 16.0f;
    // The climate starts in 1691, so year 1701 is climate row 10.
    climate.resize(40);  // 1691-1730
    for (int y = 0; y < 40; ++y) climate[y] = 1.5f + 0.1f * static_cast<float>((y * 3) % 5);
    in.month_names = std::span<const std::string>(state.month_names);
    state.month_names[12] = "JJA";
    in.point_number = 2;
    in.latitude = 33.8f;
    in.longitude = -110.81f;
    in.dvar = "PDSI";
    in.dist = 500;
    in.mins = 1;
    in.screen = 90;
    in.observed_climate = climate;
    in.clim_first = 1691;
  }
  // EXPECT_TRUE only records a missing file; the read still runs and yields no lines.
  std::vector<std::string> file(const std::string& ending) {
    const std::string name = "GP#2_33.80N_110.81W_JJA_PDSI_00500_001_90cl_0.00wgt_noAR" + ending;
    EXPECT_TRUE(exists(name)) << name;
    return lines_of(read(name));
  }
  Splicing splice;
  ReconTable table;
  PointTableInputs in;
  std::vector<float> climate;
};

TEST_F(PointTables, ParametricTableAndItsBackTransformedCompanion) {
  in.power_active = 1;
  in.best_power = 0.5f;
  write_point_tables(splice, in, table, *channels, *console);
  const std::vector<std::string> plain = file("_recon.txt");
  const std::vector<std::string> ipt = file("_iptrecon.txt");
  // One header line plus one line per year.
  ASSERT_EQ(plain.size(), static_cast<std::size_t>(n + 1));
  ASSERT_EQ(ipt.size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(plain[1].substr(0, 5), " 1701");
  for (int y = 0; y < n; ++y) {
    const std::vector<double> p = numbers(plain[static_cast<std::size_t>(y + 1)]);
    const std::vector<double> b = numbers(ipt[static_cast<std::size_t>(y + 1)]);
    // The plain table has the year plus 20 columns, and the back-transformed table the year plus
    // 10.
    ASSERT_EQ(p.size(), 21u);
    ASSERT_EQ(b.size(), 11u);
    // ACT is the climate of the year (1701 = climate row 10).
    EXPECT_NEAR(p[11], climate[static_cast<std::size_t>(y + 10)], 6e-4);
    // Tree-ring years: a half-width of 0.25 in column 13, limits at the reconstruction ±0.25, and
    // leverage 0.125 in column 19.
    if (y < t) {
      EXPECT_NEAR(p[13], 0.25, 1e-9);
      EXPECT_NEAR(p[14], p[1] - 0.25, 1.1e-3);
      EXPECT_NEAR(p[15], p[1] + 0.25, 1.1e-3);
      EXPECT_NEAR(p[19], 0.125, 1e-9);
    } else {
      for (int c = 13; c <= 20; ++c) EXPECT_NEAR(p[static_cast<std::size_t>(c)], -99.99, 1e-9) << c;
    }
    // Back-transformed: the plain values squared where not missing (the
    // printed values carry 5e-4 of rounding, doubled by the square).
    const int sources[] = {1, 2, 0, 0, 11, 12, 14, 15, 17, 18};
    // Back-transformed column k+1 comes from plain column sources[k], squared unless it is -99.99.
    // A source of 0 copies the plain column itself, as for columns 3 and 4.
    for (int k = 0; k < 10; ++k) {
      const double expected = sources[k] == 0 ? p[static_cast<std::size_t>(k + 1)]
                              : p[static_cast<std::size_t>(sources[k])] == -99.99
                                  ? -99.99
                                  : std::pow(p[static_cast<std::size_t>(sources[k])], 2.0);
      EXPECT_NEAR(b[static_cast<std::size_t>(k + 1)], expected, 6e-3) << y << " " << k;
    }
  }
}

// With a best power of 1 both files are still written, and their headers differ.
TEST_F(PointTables, BestPowerOfOneKeepsBothFiles) {
  in.power_active = 1;
  in.best_power = 1.0f;
  write_point_tables(splice, in, table, *channels, *console);
  const std::vector<std::string> plain = file("_recon.txt");
  const std::vector<std::string> ipt = file("_iptrecon.txt");
  EXPECT_NE(plain[0], ipt[0]);  // the 20-column table survives beside the 10-column one
  EXPECT_NE(plain[0].find("LEVERAGE"), std::string::npos);
}

// point_table_args gives column mode (1) with 20 columns on channel 30. The test then switches it
// to per-series mode with one series spanning 1701-1712. The first years are at span[0] and the
// last years at span[500], so sis3 writes the label line and two decade lines.
TEST_F(PointTables, TheWritersArgumentsTagPerSeriesLinesRed) {
  // The run writes its tables in column mode; handed the same arguments in
  // per-series mode, a writer must end every decade line with the tag
  // "RED" in columns 83-85.
  TableArgs args = point_table_args(table, 20);
  EXPECT_EQ(args.mode, 1);
  EXPECT_EQ(args.n_columns, 20);
  EXPECT_EQ(args.first_year, 1701);
  EXPECT_EQ(args.n_years, n);
  EXPECT_EQ(args.channel, 30);
  std::vector<int> span(1000, 0);
  span[0] = 1701;    // series 1, first year
  span[500] = 1712;  // and last
  const std::vector<int> list{1};
  std::vector<std::string> labels{std::string("AB01  SITE01  PSME    1701  1712").append(48, ' ')};
  args.mode = 2;
  args.n_columns = 1;
  args.series_span = span;
  args.series_list = list;
  args.labels = labels;
  ASSERT_TRUE(channels->open_new(30, "series.txt"));
  sis3(args, *channels, *console);
  channels->close(30);
  const std::vector<std::string> lines = lines_of(read("series.txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], labels[0]);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    ASSERT_EQ(lines[k].size(), 85u) << k;
    EXPECT_EQ(lines[k].substr(80), "  RED") << k;
  }
  // Checks the start of the 1700s decade line, which begins with the label's second field.
  EXPECT_EQ(lines[1].substr(0, 24), "SITE0117019990  02000  1");
}

TEST_F(PointTables, BootstrapMediansFromTheReplicatesWritten) {
  const int nboot = 10;
  // Replicate r holds 1 + 0.1 r plus 0.01 times ((k + n - length) % 4). The offset aligns
  // replicates that end in 1730. For replicate 9 (length 33, offset -3), k = 0 gives 1.87 and k =
  // 3 gives 1.90.
  for (int r = 1; r <= nboot; ++r) {
    // Replicate 10 is 26 years long (it starts in 1705); replicate 9 has
    // one nest more and is 33 years long (from 1698).
    const int length = r == 10 ? 26 : r == 9 ? 33 : n;
    for (int k = 0; k < length; ++k) {
      splice.replicate(splice.replicate_recons, k, r) =
          1.0f + 0.1f * static_cast<float>(r) + 0.01f * static_cast<float>((k + (n - length)) % 4);
    }
  }
  // The outer limits expected below widen by 0.5·√1.25 ≈ 0.559, the same as √(0.5² + 0.25²) from
  // these two columns.
  for (int y = 0; y < n; ++y) {
    table.at(y, 43) = 0.5f;
    table.at(y, 48) = 0.25f;
  }
  in.nboot = nboot;
  write_point_tables(splice, in, table, *channels, *console);

  const std::vector<std::string> boots = file("_boots.txt");
  ASSERT_EQ(boots.size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(boots[0], " year       1         2         3         4         5         6         7         8"
                      "         9        10");
  // Replicate 10 starts with -99.9 and ends with the others; replicate 9
  // keeps its own years: in 1701 it shows its fourth value (1.90; its
  // first would be 1.87).
  const std::vector<double> first = numbers(boots[1]);
  ASSERT_EQ(first.size(), 11u);
  EXPECT_NEAR(first[10], -99.9, 1e-9);
  EXPECT_NEAR(first[9], 1.90, 6e-4);
  // Row 5 is 1705, replicate 10's first year: (0 + 4) % 4 = 0, so 2.0.
  EXPECT_NEAR(numbers(boots[5])[10], 2.0 + 0.01 * (4 % 4), 6e-4);

  const std::vector<std::string> recon = file("_recon.txt");
  ASSERT_EQ(recon.size(), static_cast<std::size_t>(n + 1));
  for (int y = 0; y < t; ++y) {
    // Median and limits straight from the replicate table's row.
    std::vector<double> v = numbers(boots[static_cast<std::size_t>(y + 1)]);
    v.erase(v.begin());
    // Drops the year and each -99.9, leaving the replicates that reached this year.
    v.erase(std::remove(v.begin(), v.end(), -99.9), v.end());
    std::sort(v.begin(), v.end());
    const std::size_t c = v.size();
    // With c = 10 the median averages v[4] and v[5]; with c = 9 both indices are 4.
    const double median = (v[(c + 1) / 2 - 1] + v[c - (c + 1) / 2]) / 2;
    double lower = v.front(), upper = v.back();  // N of 9 or 10: the extremes
    // 4 chronologies where the most replicated year has 16: twice as wide.
    const double f = y < 10 ? 2.0 : 1.0;
    lower = median - std::fabs(median - lower) * f;
    upper = median + std::fabs(upper - median) * f;
    const std::vector<double> row = numbers(recon[static_cast<std::size_t>(y + 1)]);
    // The reconstruction table with replicates has the year plus 51 columns.
    ASSERT_EQ(row.size(), 52u);
    EXPECT_NEAR(row[11], median, 1.1e-3) << y;
    EXPECT_NEAR(row[12], lower, 2.1e-3) << y;
    EXPECT_NEAR(row[13], upper, 2.1e-3) << y;
    EXPECT_NEAR(row[14], lower - 0.5 * std::sqrt(1.25), 2.1e-3) << y;
    EXPECT_NEAR(row[15], upper + 0.5 * std::sqrt(1.25), 2.1e-3) << y;
    EXPECT_NEAR(row[21], climate[static_cast<std::size_t>(y + 10)], 6e-4);  // ACTUAL
  }
  // Appended years: the observed value as median, no limits.
  const std::vector<double> last = numbers(recon[static_cast<std::size_t>(n)]);
  EXPECT_NEAR(last[11], last[1], 1e-9);
  EXPECT_NEAR(last[12], -99.99, 1e-9);
  EXPECT_NEAR(last[17], -99.99, 1e-9);
  // Without power_active no back-transformed replicate file is written.
  EXPECT_FALSE(exists("GP#2_33.80N_110.81W_JJA_PDSI_00500_001_90cl_0.00wgt_noAR_iptboots.txt"));
}

TEST_F(PointTables, YearWithoutReplicatesShowsMissingMedians) {
  const int nboot = 10;
  for (int r = 1; r <= nboot; ++r) {
    // Each replicate has n - 1 values aligned to the last year, so 1701 has no replicate at all
    // while 1702 has all ten.
    for (int k = 0; k < n - 1; ++k) splice.replicate(splice.replicate_recons, k, r) = 2.0f;
  }
  in.nboot = nboot;
  in.power_active = 1;
  in.best_power = 0.5f;
  write_point_tables(splice, in, table, *channels, *console);
  const std::vector<double> row = numbers(file("_recon.txt")[1]);
  for (int c = 11; c <= 15; ++c) EXPECT_NEAR(row[static_cast<std::size_t>(c)], -99.99, 1e-9) << c;
  EXPECT_NEAR(numbers(file("_recon.txt")[2])[11], 2.0, 1e-9);
  // The back-transformed replicates: squares, -99.9 kept.
  const std::vector<std::string> ipt = file("_iptboots.txt");
  EXPECT_EQ(ipt[0].substr(0, 23), " year       1         2");
  const std::vector<double> first = numbers(ipt[1]);
  EXPECT_NEAR(first[1], -99.9, 1e-9);
  EXPECT_NEAR(numbers(ipt[2])[1], 4.0, 1e-9);
  EXPECT_NE(file("_iptrecon.txt")[0].find("MEBLO_05%"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
