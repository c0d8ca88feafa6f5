// Whole-program runs of the tree-ring chain and the screening on the small
// example: two grid points in Arizona, two chronologies, one test per run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/run/program_fixture.hpp"

namespace quorvane {
namespace {

using testing::ProgramFolder;

std::string example(const std::string& name) {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/examples/small/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The example's parameters with one test line: NLAG as given, SAVE 0, no
// bootstrap.
std::string parameters_with_nlag(int nlag, int mins) {
  std::string params = example("small_params.txt");
  const std::size_t tests = params.find("\nPDSI ");
  params.resize(tests + 1);
  char line[128];
  std::snprintf(line, sizeof line,
                "PDSI    300  %3d   1700     5     1  %5d     90      2      2      0   0.000      0       0\n", mins,
                nlag);
  return params + line;
}

void write_example(const ProgramFolder& folder, int nlag, int mins = 1) {
  for (const char* name : {"AZ.crns", "small_grid.txt", "small_headers.txt", "small_pdsi.txt"}) {
    folder.write(name, example(name));
  }
  folder.write("small_params.txt", parameters_with_nlag(nlag, mins));
}

// Start-up answers: read the banner, no headers, the two scan questions,
// the existing parameters file.
std::string answers(bool scan_headers, bool scan_correlations) {
  return std::string("y\nn\n") + (scan_headers ? "y\n" : "n\n") + (scan_correlations ? "y\n" : "n\n") +
         "y\nsmall_params.txt\n";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Point 1 (35.60 N, 110.77 W) has AZ514 at 240.8 km and AZ515 at 354.9 km;
// point 2 (33.80 N, 110.81 W) has them at 138.3 and 154.4 km (great-circle
// distances on the 6387.195 km sphere, worked out by hand).
TEST(ScanModes, ScanModeOneWritesOneConsoleLinePerGridPoint) {
  for (int nlag : {1, 2, 3, -2, -3}) {
    ProgramFolder folder;
    write_example(folder, nlag);
    const testing::ProgramRun run = folder.run(answers(true, false));
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("\n \n"
                               " GRID POINT:     1  -110.77  35.60      1 SERIES FOUND WITHIN     300 KM\n"
                               " GRID POINT:     2  -110.81  33.80      2 SERIES FOUND WITHIN     300 KM\n"),
              std::string::npos)
        << nlag << run.console;
    // No months: no screening anywhere, the run still closes.
    EXPECT_EQ(run.console.find("Grid point "), std::string::npos);
    EXPECT_NE(run.console.find("Terminat hora diem; terminat auctor opus - Tarquelo"), std::string::npos);
    EXPECT_FALSE(folder.exists("FOR031.DAT"));
  }
}

TEST(ScanModes, ScanModeTwoListsTheScreenedChronologiesOnChannel31) {
  struct Case {
    int nlag;
    int lags;  // lagged columns per chronology
    std::vector<std::string> tags;  // the lags that may be kept
  };
  const Case cases[] = {
      {1, 1, {"lag t 0"}},
      {2, 2, {"lag t 0", "lag t+1"}},
      {3, 3, {"lag t 0", "lag t+1", "lag t+2"}},
      {-2, 2, {"lag t+1"}},
      {-3, 3, {"lag t+2"}},
  };
  const std::string heading =
      "     LAT      LON     CORR      DIST     GPN     LAT      LON    "
      "|-------------------------- CHRONOLOGIES USED ---------------------------|";
  const std::regex console_line(R"( Grid point      ([12])  chronologies screened:       ([0-9]))");
  const std::regex kept_line(
      R"((   33:48  -109:19|   32:25  -110:44) +(-?[0-9]\.[0-9]{3}) +([0-9]+\.[0-9])       ([12])   (35\.60|33\.80)  (-110\.77|-110\.81)    1\.000    (AZ    AZ51[45]    PSME   1[56][06][06]  1987)    (AZ51[45] PSME az51[45]\.crn) +(lag t[ +][012]))");
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_example(folder, c.nlag);
    const testing::ProgramRun run = folder.run(answers(true, true));
    ASSERT_EQ(run.status, 0) << run.console;
    // One console line per grid point and month (the season here); the
    // counts it shows are the kept lines of the listing.
    std::vector<int> screened;
    for (const std::string& line : lines_of(run.console)) {
      std::smatch m;
      if (std::regex_match(line, m, console_line)) screened.push_back(std::stoi(m[2]));
    }
    ASSERT_EQ(screened.size(), 2u) << c.nlag << run.console;
    ASSERT_TRUE(folder.exists("FOR031.DAT")) << c.nlag;
    const std::vector<std::string> listed = lines_of(folder.read("FOR031.DAT"));
    std::size_t at = 0;
    for (int point = 1; point <= 2; ++point) {
      ASSERT_LT(at, listed.size());
      EXPECT_EQ(listed[at++], heading) << c.nlag;
      const int found = point == 1 ? 1 : 2;
      ASSERT_LE(screened[static_cast<std::size_t>(point - 1)], found * static_cast<int>(c.tags.size()));
      for (int k = 0; k < screened[static_cast<std::size_t>(point - 1)]; ++k) {
        ASSERT_LT(at, listed.size());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(listed[at], m, kept_line)) << c.nlag << "\n" << listed[at];
        EXPECT_EQ(std::stoi(m[4]), point);
        EXPECT_NE(std::find(c.tags.begin(), c.tags.end(), m[9].str()), c.tags.end()) << listed[at];
        // Each site's distance from its point, as worked out above.
        const bool az514 = m[1] == "   33:48  -109:19";
        const double distance = point == 1 ? (az514 ? 240.8 : 354.9) : (az514 ? 138.3 : 154.4);
        EXPECT_NEAR(std::stod(m[3]), distance, 0.11) << listed[at];
        ++at;
      }
    }
    EXPECT_EQ(at, listed.size()) << c.nlag;
    // Scan mode 2 ends each month after pass 1: no model lines, no retry.
    EXPECT_EQ(run.console.find("NO TREE RINGS PASSED SCREENING"), std::string::npos);
    EXPECT_NE(run.console.find("Terminat hora diem; terminat auctor opus - Tarquelo"), std::string::npos);
  }
}

// Three series are asked for and only two chronologies exist: no radius can
// serve either point. Each is reported and left out, and the run ends as
// usual.
TEST(UnservedPoints, EveryPointIsReportedAndTheRunCloses) {
  ProgramFolder folder;
  write_example(folder, 1, 3);
  const testing::ProgramRun run = folder.run(answers(false, false));
  EXPECT_EQ(run.status, 0) << run.console;
  for (int point : {1, 2}) {
    EXPECT_NE(run.console.find("\n   ==> GRID POINT     " + std::to_string(point) +
                               ": FEWER THAN   3 TREE-RING SERIES QUALIFY AT ANY SEARCH RADIUS -- GRID POINT SKIPPED\n"),
              std::string::npos)
        << run.console;
  }
  EXPECT_NE(run.console.find("Terminat hora diem; terminat auctor opus - Tarquelo"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
