// Whole runs on real data: a reduced copy of the Southwest example (the first
// grid points of Arizona, every chronology) run end to end, and the faults a
// researcher meets first: missing or disagreeing inputs, an output that cannot
// be written, and input that ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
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

const std::string scan_headers = "y\nn\ny\nn\ny\nsw_params.txt\n";
const std::string scan_correlations = "y\nn\ny\ny\ny\nsw_params.txt\n";

// A parametric test and a small bootstrap test; the second searches farther,
// so that the two tests write files of their own.
const std::string parametric_test =
    "PDSI    300    1   1700     5     1      2     90      1      2      2   0.000      0       0";
const std::string bootstrap_test =
    "PDSI    400    1   1700     5     1      2     90      1      2      2   0.000      0      10";

const std::string exeunt = "*** Exeunt NRQ_v2o3r8a6_VEVozi ***\n";

// The example cut down to its first `points` grid points, with `tests` as
// its test lines.
void write_reduced_example(const ProgramFolder& folder, int points, const std::vector<std::string>& tests) {
  write_southwest_copy(folder, points, {}, tests);
}

// The per-test files of one test, prefix and variant tag included.
std::set<std::string> per_test_family(const std::string& prefix, bool bootstrap) {
  std::set<std::string> names;
  for (const char* part : {"out.txt", "mod_stat.txt", "mod1_stat.txt", "mod2_stat.txt", "tr_used.txt",
                           "dec_crns.txt", "dec_core.txt", "dec_crsq.txt", "dec_cvre.txt", "dec_vrsq.txt",
                           "dec_vre.txt", "dec_vce.txt", "dec_rmse.txt", "dec_recs.txt", "nest_screen.txt"}) {
    names.insert(prefix + part);
  }
  if (bootstrap) {
    for (const char* part : {"boot_stat.txt", "boot_stats.txt", "CRSQ_boot_stats.txt", "VRSQ_boot_stats.txt",
                             "VRE_boot_stats.txt", "VCE_boot_stats.txt", "nest_corr_boots.txt"}) {
      names.insert(prefix + part);
    }
  } else {
    names.insert(prefix + "nest_corr_param.txt");
  }
  return names;
}

const std::string prefix_300 = "PDSI_JJA_00300_001_90cl_0.00wgt_AR_";
const std::string prefix_400 = "PDSI_JJA_00400_001_90cl_0.00wgt_AR_";
// Grid points 1 and 2 of the example, as the per-point file names show them.
const std::vector<std::string> point_stems = {"GP#1_35.60N_110.77W_JJA_PDSI_", "GP#2_33.80N_110.81W_JJA_PDSI_"};

// Everything the two-test run writes: both tests' families, the F-test files
// of the first test, the climate data table, the ensemble maps of a run with
// two tests, and per point the reconstruction table of each test plus the
// replicate table of the bootstrap test.
std::set<std::string> whole_family() {
  std::set<std::string> names = per_test_family(prefix_300, false);
  names.merge(per_test_family(prefix_400, true));
  for (const char* name : {"sw_pdsi_Stats.txt", "sw_pdsi_Stats1.txt", "PDSI_Act_JJA.txt", "Test_CRSQ.txt",
                           "Test_CVRE.txt", "Test_VRSQ.txt", "Test_VRE.txt", "Test_VCE.txt"}) {
    names.insert(name);
  }
  for (const std::string& stem : point_stems) {
    names.insert(stem + "00300_001_90cl_0.00wgt_AR_recon.txt");
    names.insert(stem + "00400_001_90cl_0.00wgt_AR_recon.txt");
    names.insert(stem + "00400_001_90cl_0.00wgt_AR_boots.txt");
  }
  return names;
}

// The range a statistic can take, by its column name. Calibration r squared
// lies in 0..1; verification r squared carries the sign of r; RE and CE are
// at most 1 and floored at -99.999; an error is not negative.
struct Range {
  float low;
  float high;
};

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::optional<Range> range_of(const std::string& name) {
  const float big = 1.0e30f;
  if (starts_with(name, "RMS")) return Range{0.0f, big};
  for (const char* unsigned_rsq : {"RSQ", "WRSQ", "CRSQ"}) {
    if (starts_with(name, unsigned_rsq)) return Range{0.0f, 1.0f};
  }
  for (const char* signed_rsq : {"R2", "RR", "WR2", "WRR", "VR2", "VRR", "VRSQ", "VRRQ"}) {
    if (starts_with(name, signed_rsq)) return Range{-1.0f, 1.0f};
  }
  for (const char* skill : {"CVRE", "WCVRE", "RE", "WRE", "VRE", "CE", "WCE", "VCE"}) {
    if (starts_with(name, skill)) return Range{-99.999f, 1.0f};
  }
  return std::nullopt;
}

// A table of one heading line and rows of as many fields, read by column
// name. Rows end at a line with another number of fields.
struct Table {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
};

std::vector<Table> tables_after(const std::string& text, const std::string& heading_start) {
  std::vector<Table> tables;
  const std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!starts_with(lines[i], heading_start)) continue;
    Table table;
    table.names = tokens(lines[i]);
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      std::vector<std::string> row = tokens(lines[j]);
      if (row.size() != table.names.size()) break;
      table.rows.push_back(row);
    }
    tables.push_back(table);
  }
  return tables;
}

// Checks every statistic of every row against its range; -9.99 marks a robust
// r squared that could not be computed.
void expect_statistics_in_range(const Table& table, const std::string& where) {
  for (const std::vector<std::string>& row : table.rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      std::optional<Range> range = range_of(table.names[k]);
      if (!range) continue;
      const float value = std::stof(row[k]);
      if (value == -9.99f && table.names[k] != "RMSE") continue;
      EXPECT_TRUE(std::isfinite(value) && value >= range->low && value <= range->high)
          << where << ": " << table.names[k] << " = " << row[k];
    }
  }
}

// The grid-point numbers of the model statistics lines of each test on the
// console, in test order.
std::vector<std::vector<int>> console_points(const std::string& console) {
  std::vector<std::vector<int>> tests;
  for (const Table& table : tables_after(console, "   NUM   GPT")) {
    std::vector<int> points;
    for (const auto& row : table.rows) points.push_back(std::stoi(row[1]));
    tests.push_back(points);
  }
  return tests;
}

class WholeRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ProgramFolder();
    write_reduced_example(*folder_, 2, {parametric_test, bootstrap_test});
    run_ = new ProgramRun(folder_->run(open_example));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
  }
  static ProgramFolder* folder_;
  static ProgramRun* run_;
};

ProgramFolder* WholeRun::folder_ = nullptr;
ProgramRun* WholeRun::run_ = nullptr;

TEST_F(WholeRun, EndsNormally) {
  EXPECT_EQ(run_->status, 0) << run_->console;
  EXPECT_NE(run_->console.find(closing_quote), std::string::npos);
  EXPECT_TRUE(run_->console.size() >= exeunt.size() &&
              run_->console.compare(run_->console.size() - exeunt.size(), exeunt.size(), exeunt) == 0);
  // The listing of the last test carries the closing lines.
  EXPECT_NE(folder_->read(prefix_400 + "out.txt").find(closing_quote), std::string::npos);
}

TEST_F(WholeRun, WritesEveryFileOfTheFamilyUnderItsName) {
  const std::set<std::string> expected = whole_family();
  const std::set<std::string> written = result_files(*folder_);
  for (const std::string& name : expected) {
    EXPECT_TRUE(written.count(name)) << "missing: " << name;
  }
  for (const std::string& name : written) {
    EXPECT_TRUE(expected.count(name)) << "not of the family: " << name;
  }
  // With SAVE 2 every file of the family has lines in it.
  for (const std::string& name : written) {
    EXPECT_FALSE(folder_->read(name).empty()) << "empty: " << name;
  }
}

TEST_F(WholeRun, ReconstructsEveryGridPointInEveryTest) {
  const std::vector<std::vector<int>> tests = console_points(run_->console);
  ASSERT_EQ(tests.size(), 2u) << run_->console;
  for (const std::vector<int>& points : tests) EXPECT_EQ(points, (std::vector<int>{1, 2}));
  for (const std::string& prefix : {prefix_300, prefix_400}) {
    const std::vector<Table> summary = tables_after(folder_->read(prefix + "mod1_stat.txt"), "   LAT    LON");
    ASSERT_EQ(summary.size(), 1u) << prefix;
    EXPECT_EQ(summary[0].rows.size(), 2u) << prefix;
  }
  // Each reconstruction table has a heading and one line per year, back
  // before the calibration period.
  for (const std::string& stem : point_stems) {
    for (const char* test : {"00300", "00400"}) {
      const std::string name = stem + test + "_001_90cl_0.00wgt_AR_recon.txt";
      const std::vector<std::string> lines = split_lines(folder_->read(name));
      ASSERT_GT(lines.size(), 100u) << name;
      EXPECT_EQ(tokens(lines[0]).at(0), "YEAR") << name;
      EXPECT_LT(std::stoi(tokens(lines[1]).at(0)), 1800) << name;
    }
  }
}

TEST_F(WholeRun, StatisticsStayInsideTheirRanges) {
  const std::vector<Table> console_tables = tables_after(run_->console, "   NUM   GPT");
  ASSERT_EQ(console_tables.size(), 2u);
  for (const Table& table : console_tables) expect_statistics_in_range(table, "console");
  struct File {
    std::string name;
    std::string heading;
  };
  const File files[] = {
      {prefix_300 + "mod_stat.txt", "   GPT"},   {prefix_400 + "mod_stat.txt", "   GPT"},
      {prefix_300 + "mod1_stat.txt", "   LAT"},  {prefix_400 + "mod1_stat.txt", "   LAT"},
      {prefix_400 + "boot_stat.txt", "   GPT"},  {prefix_400 + "boot_stats.txt", "   NUM"},
  };
  for (const File& file : files) {
    const std::vector<Table> tables = tables_after(folder_->read(file.name), file.heading);
    ASSERT_FALSE(tables.empty()) << file.name;
    std::size_t rows = 0;
    for (const Table& table : tables) {
      expect_statistics_in_range(table, file.name);
      rows += table.rows.size();
    }
    EXPECT_GE(rows, 2u) << file.name;
  }
  // The per-statistic bootstrap files: one column per replicate after the
  // nest's first and last years.
  for (const char* statistic : {"CRSQ", "VRSQ", "VRE", "VCE"}) {
    const std::string name = prefix_400 + statistic + "_boot_stats.txt";
    const std::vector<Table> tables = tables_after(folder_->read(name), "   NUM");
    ASSERT_EQ(tables.size(), 1u) << name;
    EXPECT_GE(tables[0].rows.size(), 2u) << name;
    const Range range = *range_of(statistic);
    for (const auto& row : tables[0].rows) {
      ASSERT_EQ(row.size(), 6u + 10u) << name;
      for (std::size_t k = 6; k < row.size(); ++k) {
        const float value = std::stof(row[k]);
        EXPECT_TRUE(value >= range.low && value <= range.high) << name << ": " << row[k];
      }
    }
  }
}

TEST_F(WholeRun, SameRunTwiceWritesTheSameBytes) {
  ProgramFolder again;
  write_reduced_example(again, 2, {parametric_test, bootstrap_test});
  ProgramRun second = again.run(open_example);
  ASSERT_EQ(second.status, 0);
  ASSERT_EQ(result_files(again), result_files(*folder_));
  // Only the start and finish times of the closing lines may differ.
  auto without_dates = [](const std::string& text) {
    std::string kept;
    for (const std::string& line : split_lines(text)) {
      if (line.find("Run started on:") == std::string::npos && line.find("Run finished on:") == std::string::npos) {
        kept += line + "\n";
      }
    }
    return kept;
  };
  for (const std::string& name : result_files(*folder_)) {
    const std::string first = folder_->read(name);
    const std::string repeat = again.read(name);
    if (name == prefix_400 + "out.txt") {
      EXPECT_EQ(without_dates(first), without_dates(repeat)) << name;
    } else {
      EXPECT_TRUE(first == repeat) << name;
    }
  }
  EXPECT_EQ(without_dates(second.console), without_dates(run_->console));
}

TEST(ScanModes, HeadersOnlyReadsTheChronologiesOfEveryPoint) {
  ProgramFolder folder;
  write_reduced_example(folder, 2, {parametric_test, bootstrap_test});
  ProgramRun run = folder.run(scan_headers);
  EXPECT_EQ(run.status, 0) << run.console;
  for (const char* line : {" GRID POINT:     1  -110.77  35.60     13 SERIES FOUND WITHIN     300 KM\n",
                           " GRID POINT:     2  -110.81  33.80     33 SERIES FOUND WITHIN     300 KM\n",
                           " GRID POINT:     1  -110.77  35.60     38 SERIES FOUND WITHIN     400 KM\n",
                           " GRID POINT:     2  -110.81  33.80     37 SERIES FOUND WITHIN     400 KM\n"}) {
    EXPECT_NE(run.console.find(line), std::string::npos) << line << run.console;
  }
  // No models: no model statistics lines and no per-point tables.
  for (const std::vector<int>& points : console_points(run.console)) EXPECT_TRUE(points.empty());
  for (const std::string& name : result_files(folder)) EXPECT_FALSE(starts_with(name, "GP#")) << name;
  EXPECT_NE(run.console.find(closing_quote), std::string::npos);
}

TEST(ScanModes, CorrelationsStopAfterTheScreening) {
  ProgramFolder folder;
  write_reduced_example(folder, 2, {parametric_test, bootstrap_test});
  ProgramRun run = folder.run(scan_correlations);
  EXPECT_EQ(run.status, 0) << run.console;
  for (const char* line : {" Grid point      1  chronologies screened:      13\n",
                           " Grid point      2  chronologies screened:      33\n",
                           " Grid point      1  chronologies screened:      38\n",
                           " Grid point      2  chronologies screened:      37\n"}) {
    EXPECT_NE(run.console.find(line), std::string::npos) << line << run.console;
  }
  for (const std::vector<int>& points : console_points(run.console)) EXPECT_TRUE(points.empty());
  for (const std::string& name : result_files(folder)) EXPECT_FALSE(starts_with(name, "GP#")) << name;
  // The screened chronologies are listed, one heading per grid point.
  const std::string used = folder.read(prefix_300 + "tr_used.txt");
  EXPECT_EQ(tables_after(used, "     LAT      LON     CORR").size(), 2u) << used;
  EXPECT_NE(run.console.find(closing_quote), std::string::npos);
}

std::string console_tail(const std::string& console) {
  return console.substr(console.size() - std::min<std::size_t>(console.size(), 600));
}

// A run that cannot go on ends with its message and a failure status, and
// leaves nothing that looks like a finished run: no closing lines in the
// listing and no ensemble map; when it stops in the first test, no climate
// data table either (a later test leaves the table of the test before).
void expect_failed_run(const ProgramFolder& folder, const ProgramRun& run, const std::string& message,
                       const std::string& what, bool in_first_test = true) {
  EXPECT_NE(run.status, 0) << what << "\n" << console_tail(run.console);
  EXPECT_NE(run.status, 124) << what << ": the run hung";
  EXPECT_NE(run.console.find(message), std::string::npos) << what << "\n" << console_tail(run.console);
  EXPECT_EQ(run.console.find(closing_quote), std::string::npos) << what;
  for (const std::string& name : result_files(folder)) {
    // A folder or a link to a device stands in for a file that could not be written.
    const std::filesystem::path path = folder.path() / name;
    if (std::filesystem::is_directory(path) || std::filesystem::is_symlink(path)) continue;
    EXPECT_EQ(folder.read(name).find(closing_quote), std::string::npos) << what << ": " << name;
  }
  for (const char* name : {"Test_CRSQ.txt", "Test_CVRE.txt", "Test_VRSQ.txt", "Test_VRE.txt", "Test_VCE.txt"}) {
    EXPECT_FALSE(folder.exists(name)) << what << ": " << name;
  }
  if (in_first_test) {
    EXPECT_FALSE(std::filesystem::is_regular_file(folder.path() / "PDSI_Act_JJA.txt")) << what;
  }
}

void replace_in_file(const ProgramFolder& folder, const std::string& name, const std::string& from,
                     const std::string& to) {
  std::string text = folder.read(name);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  folder.write(name, text);
}

TEST(BadInput, EachEndsWithItsMessage) {
  // A folder standing where a result file would go: the system's reason.
  const std::string in_a_folder = " (" + std::string(std::strerror(EISDIR)) + ")\n";
  struct Case {
    const char* what;
    std::function<void(const ProgramFolder&)> spoil;
    std::string message;
    bool in_first_test = true;
  };
  const Case cases[] = {
      {"chronology file missing",
       [](const ProgramFolder& folder) { std::filesystem::remove(folder.path() / "NM.crns"); },
       " TREE-RING DATA FILE NOT FOUND: NM.crns    NM  NM572 PSME nm572.crn"},
      {"header first year disagrees with its series",
       [](const ProgramFolder& folder) {
         replace_in_file(folder, "sw_headers.txt", "AZ    AZ514    PSME   1610", "AZ    AZ514    PSME   1611");
       },
       " MISMATCH BETWEEN FIRST AND LAST YEARS OF DATA\n"
       " AZ514 PSME az514.crn          AZ514 PSME az514.crn         1611  1610  1987  1987     1     0\n"},
      {"header last year disagrees with its series",
       [](const ProgramFolder& folder) {
         replace_in_file(folder, "sw_headers.txt", "AZ    AZ514    PSME   1610  1987",
                         "AZ    AZ514    PSME   1610  1990");
       },
       " MISMATCH BETWEEN FIRST AND LAST YEARS OF DATA\n"},
      {"chronology absent from its file",
       [](const ProgramFolder& folder) {
         replace_in_file(folder, "AZ.crns", "AZ514 PSME az514.crn", "AZ999 PSME az999.crn");
       },
       " TREE-RING SERIES IN FILE AZ.crns"},
      {"climate field file truncated in the second block",
       [](const ProgramFolder& folder) {
         std::vector<std::string> lines = split_lines(folder.read("sw_pdsi.txt"));
         lines.resize(150);
         folder.write("sw_pdsi.txt", join_lines(lines));
       },
       " ERROR READING CLIMATE FIELD FILE: sw_pdsi.txt\n"},
      {"listing file cannot be created",
       [](const ProgramFolder& folder) {
         std::filesystem::create_directory(folder.path() / (prefix_300 + "out.txt"));
       },
       "ERROR CREATING RESULT FILE: " + prefix_300 + "out.txt" + in_a_folder},
      {"bootstrap statistics file cannot be created",
       [](const ProgramFolder& folder) {
         std::filesystem::create_directory(folder.path() / (prefix_400 + "boot_stats.txt"));
       },
       "ERROR CREATING RESULT FILE: " + prefix_400 + "boot_stats.txt" + in_a_folder, false},
      {"reconstruction table cannot be created",
       [](const ProgramFolder& folder) {
         std::filesystem::create_directory(folder.path() /
                                           (point_stems[1] + "00300_001_90cl_0.00wgt_AR_recon.txt"));
       },
       "ERROR CREATING RESULT FILE: " + point_stems[1] + "00300_001_90cl_0.00wgt_AR_recon.txt" + in_a_folder},
      {"climate data table cannot be created",
       [](const ProgramFolder& folder) { std::filesystem::create_directory(folder.path() / "PDSI_Act_JJA.txt"); },
       "ERROR CREATING RESULT FILE: PDSI_Act_JJA.txt" + in_a_folder},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_reduced_example(folder, 2, {parametric_test, bootstrap_test});
    c.spoil(folder);
    ProgramRun run = folder.run(open_example);
    expect_failed_run(folder, run, c.message, c.what, c.in_first_test);
  }
}

TEST(FullDisk, EveryKindOfResultFileStopsTheRunNamingIt) {
  // A result name linked to /dev/full opens, and every write to it fails,
  // as on a full disk; at whatever write or close the failure shows, the
  // run stops there.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const std::string without_save =
      "PDSI    300    1   1700     5     1      2     90      1      2      0   0.000      0       0";
  struct Case {
    const char* what;
    std::string name;
    bool in_first_test = true;
    std::vector<std::string> tests = {parametric_test, bootstrap_test};
    int points = 2;
  };
  const Case cases[] = {
      {"test listing", prefix_300 + "out.txt"},
      {"model statistics", prefix_300 + "mod_stat.txt"},
      {"decadal series", prefix_300 + "dec_recs.txt"},
      {"per-point reconstruction table", point_stems[0] + "00300_001_90cl_0.00wgt_AR_recon.txt"},
      {"bootstrap statistics", prefix_400 + "boot_stats.txt", false},
      // Written without a name and closed only when the run closes; for one
      // grid point its lines stay in the buffer until then, so the closing
      // lines must wait until the file is known to be complete.
      {"scan listing of a test without saved files", "FOR031.DAT", false, {without_save}, 1},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_reduced_example(folder, c.points, c.tests);
    std::filesystem::create_symlink("/dev/full", folder.path() / c.name);
    ProgramRun run = folder.run(open_example);
    EXPECT_EQ(run.status, 5) << c.what;
    expect_failed_run(folder, run,
                      "\nERROR WRITING RESULT FILE: " + c.name + " (" + std::strerror(ENOSPC) + ")\n"
                      "*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***\n",
                      c.what, c.in_first_test);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / c.name)) << c.what;
  }
}

// The answers of a whole parameters dialogue for the example, then a run.
std::vector<std::string> dialogue_answers() {
  return {"y", "n", "n", "n", "n",
          // settings
          "sw_pdsi.txt", "(1x,i4,12f7.2)", "sw_grid.txt", "(f9.2,f8.2)", "1", "sw_headers.txt", "1931", "1980",
          "1895", "1930", "1", "00000113", "n", "1", "n", "n", "", "0.5", "",
          // one test, and no further one
          "PDSI", "300", "1", "1700", "5", "1", "2", "90", "1", "2", "2", "0", "", "0", "n"};
}

TEST(ClosedInput, EveryPromptEndsWithItsMessage) {
  // The whole dialogue runs to the end when every answer is there.
  {
    ProgramFolder folder;
    write_reduced_example(folder, 1, {});
    ProgramRun run = folder.run(join_lines(dialogue_answers()));
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(console_points(run.console), (std::vector<std::vector<int>>{{1}})) << console_tail(run.console);
  }
  // Input that ends at any earlier prompt: the run-time parameters file is
  // never found (start-up questions) or never complete (the dialogue). The
  // last answer is not needed: "no further test" is the default.
  const std::vector<std::string> answers = dialogue_answers();
  for (std::size_t cut = 0; cut + 1 < answers.size(); ++cut) {
    ProgramFolder folder;
    write_reduced_example(folder, 1, {});
    std::filesystem::remove(folder.path() / "sw_params.txt");
    ProgramRun run = folder.run(join_lines(std::vector<std::string>(answers.begin(), answers.begin() + cut)));
    const std::string what = "input ends after " + std::to_string(cut) + " answers";
    const std::string message = cut < 5 ? "TRIED AGAIN BUT FAILED, FOOL! SO STOP!\n"
                                        : "Input ended before the run time parameters file was complete.\n";
    expect_failed_run(folder, run, message, what);
    EXPECT_TRUE(run.console.find("*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***\n") != std::string::npos) << what;
    // An incomplete parameters file is not left behind to be run later.
    EXPECT_FALSE(folder.exists("NRQ_d2o3v8e_Params_File.txt")) << what;
  }
}

}  // namespace
}  // namespace quorvane
