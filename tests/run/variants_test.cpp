// Whole runs on variants of the Southwest example that the plain run does not
// reach: monthly mode, the adaptive power transformation (on the season and
// in monthly mode), and a parameters file that turns on anomalies,
// backtracking, the AIC and BIC criteria, chronology high-pass filtering,
// variance stabilisation, a season of the following calendar year and the
// less common test values. Each run is checked for its file family, and for
// the absence of overflow marks and not-a-number texts where numbers stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/run/program_fixture.hpp"
#include "tests/run/southwest_copy.hpp"

namespace quorvane {
namespace {

using testing::ProgramFolder;
using testing::ProgramRun;
using testing::closing_quote;
using testing::open_example;
using testing::result_files;
using testing::write_southwest_copy;
using testing::join_lines;
using testing::read_file;
using testing::split_lines;
using testing::tokens;

const std::string monthly_ruler = "MONxxxxxxxxxxxxxxxxxxxxx";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A test line in the columns of the parameters file.
std::string test_line(int dist, int armod, int nlag, int ntail, int scale, int save, float wgt, int hplp, int nboot) {
  char line[128];
  std::snprintf(line, sizeof line, "%-4s%7d%5d%7d%6d%6d%7d%7d%7d%7d%7d%8.3f%7d%8d", "PDSI", dist, 1, 1700, 5, armod,
                nlag, 90, ntail, scale, save, static_cast<double>(wgt), hplp, nboot);
  return line;
}

// A right-skewed climate: every monthly value v of the example becomes
// exp(v / 2), positive and with a long upper tail, so that the adaptive power
// transformation applies to the season of every point.
std::string skewed(const std::string& line) {
  if (line.empty() || line[0] != ' ') return line;
  char out[128];
  int at = std::snprintf(out, sizeof out, " %4d", std::stoi(line.substr(1, 4)));
  for (int m = 0; m < 12; ++m) {
    const double v = std::stod(line.substr(static_cast<std::size_t>(5 + 7 * m), 7));
    at += std::snprintf(out + at, sizeof out - static_cast<std::size_t>(at), "%7.2f", std::exp(v / 2.0));
  }
  return out;
}

// The example cut to its first `points` grid points, with lines 10 to 18 of
// the settings replaced as `settings` asks and `tests` as the test lines.
void write_variant(const ProgramFolder& folder, int points, const std::map<int, std::string>& settings,
                   const std::vector<std::string>& tests, bool skewed_climate = false) {
  write_southwest_copy(folder, points, settings, tests,
                       skewed_climate ? std::function<std::string(const std::string&)>(skewed) : nullptr);
}

// Files whose numbers may stand as "NaN" by design: the summary statistics of
// mod1_stat and the F-test file that shows only significant points.
bool may_show_nan(const std::string& name) {
  return ends_with(name, "mod1_stat.txt") || ends_with(name, "_Stats1.txt");
}

// No written number overflowed its field or came out as not a number.
void expect_clean_numbers(const ProgramFolder& folder) {
  for (const std::string& name : result_files(folder)) {
    const std::string text = folder.read(name);
    EXPECT_EQ(text.find("****"), std::string::npos) << "overflow in " << name;
    if (!may_show_nan(name)) {
      EXPECT_EQ(text.find("NaN"), std::string::npos) << "not a number in " << name;
      EXPECT_EQ(text.find("nan"), std::string::npos) << "not a number in " << name;
      EXPECT_EQ(text.find("inf"), std::string::npos) << "infinity in " << name;
    }
  }
}

void expect_normal_end(const ProgramRun& run) {
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find(closing_quote), std::string::npos) << run.console;
}

// The RECON column (the second) of a reconstruction table, by year.
std::map<int, float> recon_column(const std::string& text) {
  std::map<int, float> values;
  const std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> row = tokens(lines[i]);
    if (row.size() >= 2) values[std::stoi(row[0])] = std::stof(row[1]);
  }
  return values;
}

const std::vector<std::string> month_labels = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const std::string point_stem = "GP#1_35.60N_110.77W_";
const std::string point_tail = "_PDSI_00300_001_90cl_0.00wgt_AR_";

// The year-by-month table of one statistic: the rows of the first block, by
// year, twelve values each.
std::map<int, std::vector<float>> year_by_month(const std::string& text) {
  std::map<int, std::vector<float>> rows;
  const std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].rfind("PDSI GRID POINT", 0) == 0) break;
    const std::vector<std::string> row = tokens(lines[i]);
    if (row.size() != 14) continue;
    std::vector<float> values;
    for (std::size_t k = 2; k < row.size(); ++k) values.push_back(std::stof(row[k]));
    rows[std::stoi(row[1])] = values;
  }
  return rows;
}

// Checks that the year-by-month reconstruction table holds, month by month,
// the RECON column of that month's reconstruction table.
void expect_months_match_their_tables(const ProgramFolder& folder) {
  const std::map<int, std::vector<float>> table = year_by_month(folder.read("FOR050.DAT"));
  ASSERT_FALSE(table.empty());
  for (std::size_t m = 0; m < 12; ++m) {
    const std::string name = point_stem + month_labels[m] + point_tail + "recon.txt";
    ASSERT_TRUE(folder.exists(name)) << name;
    const std::map<int, float> recon = recon_column(folder.read(name));
    ASSERT_FALSE(recon.empty()) << name;
    for (const auto& [year, value] : recon) {
      const auto row = table.find(year);
      ASSERT_NE(row, table.end()) << month_labels[m] << " " << year;
      EXPECT_NEAR(row->second[m], value, 0.0015f) << month_labels[m] << " " << year;
    }
  }
}

TEST(MonthlyMode, WritesTheMonthFilesAndTables) {
  ProgramFolder folder;
  write_variant(folder, 1, {{10, monthly_ruler}, {11, "111"}},
                {test_line(300, 1, 2, 1, 2, 2, 0.0f, 0, 10)});
  const ProgramRun run = folder.run(open_example);
  expect_normal_end(run);
  expect_clean_numbers(folder);

  // The six summary files: heading and one line per grid point.
  for (int channel = 19; channel <= 24; ++channel) {
    char name[16];
    std::snprintf(name, sizeof name, "FOR%03d.DAT", channel);
    const std::vector<std::string> lines = split_lines(folder.read(name));
    ASSERT_EQ(lines.size(), 2u) << name;
    EXPECT_EQ(tokens(lines[0]).size(), 14u) << name;
    EXPECT_EQ(tokens(lines[1]).size(), 14u) << name;
  }
  // The nine year-by-month tables: one block with a row per year.
  for (int channel = 50; channel <= 58; ++channel) {
    char name[16];
    std::snprintf(name, sizeof name, "FOR%03d.DAT", channel);
    const std::vector<std::string> lines = split_lines(folder.read(name));
    ASSERT_GT(lines.size(), 100u) << name;
    EXPECT_EQ(lines[0].rfind("PDSI GRID POINT #    1", 0), 0u) << name;
  }
  // Each month has its reconstruction and replicate tables.
  for (const std::string& month : month_labels) {
    EXPECT_TRUE(folder.exists(point_stem + month + point_tail + "recon.txt")) << month;
    EXPECT_TRUE(folder.exists(point_stem + month + point_tail + "boots.txt")) << month;
  }
  expect_months_match_their_tables(folder);
}

// In monthly mode the exponent is chosen on the season column, but the
// targets are the twelve untransformed months: their reconstructions must
// come out in the units read in, not raised to 1/p.
TEST(MonthlyMode, PowerTransformationLeavesTheMonthsInTheirUnits) {
  ProgramFolder folder;
  write_variant(folder, 1, {{10, monthly_ruler}, {11, "111"}, {15, "YES"}},
                {test_line(300, 1, 2, 1, 2, 2, 0.0f, 0, 0)}, true);
  const ProgramRun run = folder.run(open_example);
  expect_normal_end(run);
  const std::string listing = folder.read("PDSI_MON_00300_001_90cl_0.00wgt_AR_out.txt");
  ASSERT_NE(listing.find("SKEW AFTER"), std::string::npos) << "the season was not transformed";
  expect_clean_numbers(folder);
  for (const std::string& month : month_labels) {
    EXPECT_TRUE(folder.exists(point_stem + month + point_tail + "recon.txt")) << month;
    EXPECT_FALSE(folder.exists(point_stem + month + point_tail + "iptrecon.txt")) << month;
  }
  expect_months_match_their_tables(folder);
  // The monthly climate is positive and a few units at most.
  for (const auto& [year, values] : year_by_month(folder.read("FOR050.DAT"))) {
    for (float v : values) EXPECT_LT(std::fabs(v), 100.0f) << year;
  }
}

// Wherever a row of a table holds a centre value and both limits around it
// (token positions, the year being token 0), lower <= centre <= upper.
// Returns the number of such rows.
int expect_limits_in_order(const std::string& text, std::size_t centre,
                           const std::vector<std::pair<std::size_t, std::size_t>>& limits, const std::string& what) {
  int full = 0;
  const std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> row = tokens(lines[i]);
    for (const auto& [lo, up] : limits) {
      if (row.size() <= std::max({centre, lo, up})) continue;
      const float c = std::stof(row[centre]), lower = std::stof(row[lo]), upper = std::stof(row[up]);
      if (c == -99.99f || lower == -99.99f || upper == -99.99f) continue;
      ++full;
      EXPECT_LE(lower, c) << what << " " << row[0];
      EXPECT_LE(c, upper) << what << " " << row[0];
    }
  }
  return full;
}

// The power written in the SKEW AFTER line of the first grid point.
float chosen_power(const std::string& listing) {
  const std::size_t at = listing.find("SKEW AFTER");
  const std::size_t power = listing.find("POWER:", at);
  return std::stof(listing.substr(power + 6, 7));
}

TEST(PowerTransformation, WritesTheTransformedAndBackTransformedFamily) {
  ProgramFolder folder;
  write_variant(folder, 2, {{15, "YES"}},
                {test_line(300, 1, 2, 1, 2, 2, 0.0f, 0, 10), test_line(300, 0, 2, 1, 2, 2, 0.0f, 0, 0)}, true);
  const ProgramRun run = folder.run(open_example);
  expect_normal_end(run);
  expect_clean_numbers(folder);
  const std::set<std::string> written = result_files(folder);
  for (const std::string prefix : {"PDSI_JJA_00300_001_90cl_0.00wgt_AR_", "PDSI_JJA_00300_001_90cl_0.00wgt_noAR_"}) {
    for (const char* part : {"dec_ptrecs.txt", "dec_iptrecs.txt"}) {
      EXPECT_TRUE(written.count(prefix + part)) << prefix + part;
      EXPECT_FALSE(folder.read(prefix + part).empty()) << prefix + part;
    }
    EXPECT_FALSE(written.count(prefix + "dec_recs.txt")) << prefix;
  }
  for (const char* name : {"PDSI_ptAct_JJA.txt", "PDSI_iptAct_JJA.txt"}) EXPECT_TRUE(written.count(name)) << name;
  EXPECT_FALSE(written.count("PDSI_Act_JJA.txt"));
  for (const char* stem : {"GP#1_35.60N_110.77W_JJA_PDSI_00300_001_90cl_0.00wgt_",
                           "GP#2_33.80N_110.81W_JJA_PDSI_00300_001_90cl_0.00wgt_"}) {
    for (const char* part : {"AR_recon.txt", "AR_iptrecon.txt", "AR_boots.txt", "AR_iptboots.txt",
                             "noAR_recon.txt", "noAR_iptrecon.txt"}) {
      EXPECT_TRUE(written.count(std::string(stem) + part)) << stem << part;
    }
  }
  // The back-transformed reconstruction is the plain one raised to 1/p; the
  // plain values have three decimals, so compare at the precision that
  // rounding leaves after the power.
  const float p = chosen_power(folder.read("PDSI_JJA_00300_001_90cl_0.00wgt_AR_out.txt"));
  ASSERT_GT(p, 0.0f);
  const std::string stem = "GP#1_35.60N_110.77W_JJA_PDSI_00300_001_90cl_0.00wgt_AR_";
  const std::map<int, float> plain = recon_column(folder.read(stem + "recon.txt"));
  const std::map<int, float> back = recon_column(folder.read(stem + "iptrecon.txt"));
  ASSERT_EQ(plain.size(), back.size());
  for (const auto& [year, value] : plain) {
    const float expected = std::pow(value, 1.0f / p);
    const float slack = expected * (std::pow(1.0f + 0.0006f / value, 1.0f / p) - 1.0f) + 0.001f;
    EXPECT_NEAR(back.at(year), expected, slack) << year;
  }
  // The back-transformed limits keep their side of the value they bound:
  // the parametric table's PRELO/PREUP around RECON, the bootstrap table's
  // MEBLO/MEBUP and PRELO/PREUP around MED_REC.
  for (const char* point : {"GP#1_35.60N_110.77W_JJA_PDSI_00300_001_90cl_0.00wgt_",
                            "GP#2_33.80N_110.81W_JJA_PDSI_00300_001_90cl_0.00wgt_"}) {
    const std::string parametric = std::string(point) + "noAR_iptrecon.txt";
    const std::string bootstrap = std::string(point) + "AR_iptrecon.txt";
    EXPECT_GT(expect_limits_in_order(folder.read(parametric), 1, {{7, 8}}, parametric), 0);
    EXPECT_GT(expect_limits_in_order(folder.read(bootstrap), 5, {{6, 7}, {8, 9}}, bootstrap), 0);
  }
}

// The names of one test's files carry its search radius and its variant tag.
struct VariantTest {
  std::string line;
  std::string prefix;
  bool bootstrap;
  int save;
};

void expect_test_family(const std::set<std::string>& written, const VariantTest& test) {
  std::vector<std::string> parts = {"out.txt", "mod_stat.txt", "mod1_stat.txt", "mod2_stat.txt", "nest_screen.txt",
                                    test.bootstrap ? "nest_corr_boots.txt" : "nest_corr_param.txt"};
  if (test.save >= 1) {
    for (const char* part : {"tr_used.txt", "dec_crns.txt", "dec_core.txt", "dec_crsq.txt", "dec_cvre.txt",
                             "dec_vrsq.txt", "dec_vre.txt", "dec_vce.txt", "dec_rmse.txt", "dec_recs.txt"}) {
      parts.push_back(part);
    }
  }
  if (test.bootstrap) {
    for (const char* part : {"boot_stat.txt", "boot_stats.txt", "CRSQ_boot_stats.txt", "VRSQ_boot_stats.txt",
                             "VRE_boot_stats.txt", "VCE_boot_stats.txt"}) {
      parts.push_back(part);
    }
  }
  for (const std::string& part : parts) EXPECT_TRUE(written.count(test.prefix + part)) << test.prefix + part;
}

TEST(SettingVariants, EveryTestWritesItsFamily) {
  struct Run {
    std::string what;
    std::map<int, std::string> settings;
    std::string season;
    std::vector<VariantTest> tests;
  };
  const std::string p = "PDSI_";
  const std::vector<Run> runs = {
      {"anomalies, backtracking, AIC, chronology high-pass 30, stabilisation 100",
       {{12, "YES"}, {13, "2"}, {14, "YES"}, {16, "30"}, {18, "100"}},
       "JJA",
       {{test_line(300, 1, 2, 1, 2, 2, 0.0f, 20, 10), "_00300_001_90cl_0.00wgt_AR_hp_", true, 2},
        {test_line(310, 1, 2, 1, 2, 2, 0.0f, -20, 0), "_00310_001_90cl_0.00wgt_AR_lp_", false, 2},
        {test_line(320, -1, 1, 2, 1, 2, 1.0f, 0, 0), "_00320_001_90cl_1.00wgt_noAR_", false, 2},
        {test_line(330, 0, 3, -1, 2, 2, 0.0f, 0, 10), "_00330_001_90cl_0.00wgt_noAR_", true, 2},
        {test_line(340, 1, -2, 1, 1, 2, 1.0f, 20, 0), "_00340_001_90cl_1.00wgt_AR_hp_", false, 2},
        {test_line(350, 0, -3, 2, 2, 2, 0.0f, -20, 10), "_00350_001_90cl_0.00wgt_noAR_lp_", true, 2}}},
      {"a season of the following calendar year, BIC, SAVE 1 and 0",
       {{11, "000000000000000113"}, {13, "3"}, {14, "YES"}, {16, "30"}, {18, "100"}},
       "AMJ",
       {{test_line(300, 1, 2, 1, 2, 2, 0.0f, 0, 10), "_00300_001_90cl_0.00wgt_AR_", true, 2},
        {test_line(310, 0, 3, -1, 1, 1, 1.0f, 20, 0), "_00310_001_90cl_1.00wgt_noAR_hp_", false, 1},
        {test_line(320, -1, -3, 2, 2, 0, 0.0f, -20, 10), "_00320_001_90cl_0.00wgt_noAR_lp_", true, 0}}},
  };
  for (const Run& variant : runs) {
    SCOPED_TRACE(variant.what);
    ProgramFolder folder;
    std::vector<std::string> lines;
    for (const VariantTest& test : variant.tests) lines.push_back(test.line);
    write_variant(folder, 1, variant.settings, lines);
    const ProgramRun run = folder.run(open_example);
    expect_normal_end(run);
    expect_clean_numbers(folder);
    const std::set<std::string> written = result_files(folder);
    for (VariantTest test : variant.tests) {
      test.prefix = p + variant.season + test.prefix;
      expect_test_family(written, test);
      // Each test reconstructed the grid point: its mod1_stat line is there.
      EXPECT_EQ(split_lines(folder.read(test.prefix + "mod1_stat.txt")).size(), 2u) << test.prefix;
    }
    EXPECT_TRUE(written.count(p + "Act_" + variant.season + ".txt"));
  }
}

}  // namespace
}  // namespace quorvane
