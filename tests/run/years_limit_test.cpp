// Whole runs at the tree-ring years limit: a chronology of exactly `mxy`
// years goes through every stage of a reconstruction, with parametric
// intervals and with the bootstrap, while one year more is a limit stop that
// names the header and ends through the closing sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build_limits.hpp"
#include "tests/run/chronology_fixture.hpp"
#include "tests/run/program_fixture.hpp"
#include "tests/run/southwest_copy.hpp"

namespace quorvane {
namespace {

using testing::Chronology;
using testing::ProgramFolder;
using testing::ProgramRun;
using testing::closing_quote;
using testing::open_params;
using testing::parameters_file;
using testing::read_file;
using testing::split_lines;
using testing::tokens;

constexpr int last_year = 1987;
const std::string exeunt = "*** Exeunt NRQ_v2o3r8a6_VEVozi ***\n";

// An integer right-aligned in `width` columns.
std::string right(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(static_cast<std::size_t>(std::max(width - static_cast<int>(text.size()), 0)), ' ') + text;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first chronology of the small example (1566-1987, so that it screens
// in against the example's climate), reaching back to make `years` years:
// the years before 1566 get a smooth synthetic pattern and nine cores, so
// that no minimum sample depth cuts them off.
Chronology az514(int years) {
  Chronology c;
  c.code = "AZ";
  c.id = "AZ514";
  c.name = "AZ514 PSME az514.crn";
  c.lat_deg = 33;
  c.lat_min = 48;
  c.lon_deg = -109;
  c.lon_min = 19;
  c.first = last_year - years + 1;
  for (int year = c.first; year < 1566; ++year) {
    c.values.push_back(static_cast<float>(700 + (year * 37 % 101 + 101) % 101 * 6) * 0.001f);
    c.depths.push_back(9);
  }
  const std::filesystem::path example = std::filesystem::path(QUORVANE_SOURCE_DIR) / "examples" / "small";
  bool inside = false;
  for (const std::string& line : split_lines(read_file(example / "AZ.crns"))) {
    if (line.rfind("az514", 0) != 0) continue;
    const int label = std::stoi(line.substr(6, 4));
    const int decade = label - ((label % 10) + 10) % 10;
    for (int slot = 0; slot < 10; ++slot) {
      const int field = std::stoi(line.substr(10 + 7 * static_cast<std::size_t>(slot), 4));
      if (field >= 9990) {
        if (inside) break;
        continue;
      }
      inside = true;
      if (decade + slot < c.first) continue;
      c.values.push_back(static_cast<float>(field) * 0.001f);
      c.depths.push_back(std::stoi(line.substr(14 + 7 * static_cast<std::size_t>(slot), 3)));
    }
  }
  return c;
}

// The small example's climate and grid, its chronology file with the long
// chronology in place of its first, and one test line with the given NBOOT.
// The first grid point finds only the long chronology; the second also the
// example's AZ515, so that it splices two nests.
void write_years_run(const ProgramFolder& folder, const Chronology& c, const std::string& nboot) {
  testing::write_inputs(
      folder,
      parameters_file({}, {"PDSI    300    1   1700     5     1      2     90      1      2      2   0.000      0" + nboot}));
  const std::string example = folder.read("AZ.crns");
  const std::string second = example.substr(example.find("AZ    AZ515"));
  const std::string header = testing::header_text(c);
  folder.write("headers.txt", header + "\n" + second.substr(0, second.find('\n') + 1));
  folder.write("AZ.crns", header + "\n" + testing::decade_lines(c) + second);
}

TEST(TreeRingYearsLimit, ChronologyOfExactlyTheLimitIsReconstructed) {
  const Chronology c = az514(mxy);
  ASSERT_EQ(c.last(), last_year);
  ASSERT_EQ(static_cast<int>(c.values.size()), mxy);
  const std::string file_part = "_35.60N_110.77W_JJA_PDSI_00300_001_90cl_0.00wgt_AR_";
  const std::string second_point = "GP#2_33.80N_110.81W_JJA_PDSI_00300_001_90cl_0.00wgt_AR_recon.txt";
  for (const std::string nboot : {"       0", "      10"}) {
    SCOPED_TRACE("NBOOT" + nboot);
    ProgramFolder folder;
    write_years_run(folder, c, nboot);
    const ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find(closing_quote), std::string::npos);
    EXPECT_TRUE(ends_with(run.console, exeunt)) << run.console;

    // The model reaches back to the chronology's first year, and the
    // reconstruction table holds every year from it to the end of the
    // observed climate (2013): more rows than the tree-ring years limit.
    EXPECT_NE(run.console.find("  JJA    1  " + std::to_string(c.first) + "  1980   "), std::string::npos)
        << run.console;
    const std::vector<std::string> recon = split_lines(folder.read("GP#1" + file_part + "recon.txt"));
    ASSERT_EQ(recon.size(), static_cast<std::size_t>(2013 - c.first + 2));
    const std::vector<std::string> first_row = tokens(recon[1]);
    ASSERT_GE(first_row.size(), 3u);
    EXPECT_EQ(first_row[0], std::to_string(c.first));
    EXPECT_NE(first_row[1], "-99.990");
    EXPECT_NE(first_row[2], "-99.990");  // its 20-year spline
    EXPECT_EQ(tokens(recon.back())[0], "2013");
    // The second point's nest 2 reaches back as far, spliced to nest 1 (AZ515
    // from its first year of five cores).
    EXPECT_NE(run.console.find("  33.80 -110.81  JJA    1  1647  1980   "), std::string::npos) << run.console;
    const std::string models = folder.read("PDSI_JJA_00300_001_90cl_0.00wgt_AR_mod_stat.txt");
    EXPECT_NE(models.find("  JJA    2  " + std::to_string(c.first) + "  1980   "), std::string::npos) << models;
    const std::vector<std::string> spliced = split_lines(folder.read(second_point));
    ASSERT_EQ(spliced.size(), recon.size());
    EXPECT_EQ(tokens(spliced[1])[0], std::to_string(c.first));
    const std::string decade_head = split_lines(folder.read("PDSI_JJA_00300_001_90cl_0.00wgt_AR_dec_recs.txt"))[0];
    EXPECT_TRUE(ends_with(decade_head, "  " + std::to_string(c.first) + "  2013")) << decade_head;

    if (nboot == "      10") {
      // Ten replicates of the whole series, drawn without a stop.
      const std::vector<std::string> boots = split_lines(folder.read("GP#1" + file_part + "boots.txt"));
      ASSERT_EQ(boots.size(), recon.size());
      const std::vector<std::string> first_replicates = tokens(boots[1]);
      ASSERT_EQ(first_replicates.size(), 11u);
      EXPECT_EQ(first_replicates[0], std::to_string(c.first));
      for (std::size_t k = 1; k < first_replicates.size(); ++k) EXPECT_NE(first_replicates[k], "-99.990") << k;
    }
  }
}

TEST(TreeRingYearsLimit, ChronologyOfOneYearMoreIsALimitStop) {
  const Chronology c = az514(mxy + 1);
  ProgramFolder folder;
  write_years_run(folder, c, "      10");
  const ProgramRun run = folder.run(open_params + "\n");
  EXPECT_EQ(run.status, 3);
  const std::string limit_lines =
      "\n> You are trying to process a tree-ring series longer than allowed: " +
      right(mxy + 1, 7) + "  vs" + right(mxy, 7) +
      "\n> It is header   1 of the tree-ring header list, AZ AZ514 PSME az514.crn, with years" +
      right(c.first, 6) + " to  1987\n"
      "> The program will not work. Remove the series from the header list or rebuild the\n"
      "> program with a larger MXY option (the years of tree-ring data to use) to use it.\n";
  // The stop comes at the first grid point, before any series is read, and
  // the closing sequence follows at once.
  const std::size_t at = run.console.find(limit_lines + "\n" + closing_quote + "\n\nRun started on:  ");
  EXPECT_NE(at, std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("sbr trrw"), std::string::npos);
  EXPECT_TRUE(ends_with(run.console, exeunt)) << run.console;

  // The test listing closes the run too, after the point's search lines.
  const std::string listing = folder.read("PDSI_JJA_00300_001_90cl_0.00wgt_AR_out.txt");
  EXPECT_NE(listing.find("==> FIND AND READ TREE-RING DATA LOCATED WITHIN SEARCH RADIUS:     1"), std::string::npos);
  EXPECT_EQ(listing.find("OPENED AND READ"), std::string::npos);
  EXPECT_NE(listing.find("\n" + std::string(99, '=') + "\n\n" + closing_quote + "\n\nRun started on:  "),
            std::string::npos)
      << listing;
}

}  // namespace
}  // namespace quorvane
