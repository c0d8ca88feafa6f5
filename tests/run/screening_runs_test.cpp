// Whole-program runs of the tree-ring chain and the screening on the small
// example: two grid points in Arizona, two chronologies, one test per run;
// and on chronologies made for the purpose, which chronologies may serve a
// calibration and verification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run/chronology_fixture.hpp"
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

// Calibration 1931-1980 before verification 1981-1987, and MINFY 1960. Four
// chronologies at the grid point, each reaching the last year the lags need
// (1987 + |NLAG| - 1) unless said otherwise:
//   ALPHA   from 1900, but with one sample until 1944 (MINC 5): well
//           replicated only from 1945;
//   BRAVO   from 1932, a year after the calibration starts;
//   CHARLIE from 1900, ending a year before the lags need;
//   DELTA   from 1931, exactly the years needed.
// Only ALPHA and DELTA can hold every year their lagged columns need, and
// ALPHA must keep its real, if poorly replicated, rings of 1931-1944: every
// correlation of the screening table is then the correlation of the rings
// with the June-August climate over the calibration years.
TEST(PeriodCoverage, ChronologiesHoldEveryCalibrationAndVerificationYear) {
  // The JJA mean of the climate file's first block, by year.
  std::map<int, double> season;
  for (const std::string& line : lines_of(example("small_pdsi.txt"))) {
    if (line.size() < 89 || line[0] != ' ') continue;
    const int year = std::stoi(line.substr(1, 4));
    if (season.count(year) > 0) break;  // the second grid point's block
    double sum = 0.0;
    for (int month = 6; month <= 8; ++month) sum += std::stod(line.substr(static_cast<std::size_t>(5 + 7 * (month - 1)), 7));
    season[year] = sum / 3.0;
  }
  ASSERT_EQ(season.begin()->first, 1895);

  for (int nlag : {1, 2, 3, -2, -3}) {
    SCOPED_TRACE(nlag);
    const int last_needed = 1987 + std::abs(nlag) - 1;
    // Rings that follow the climate of their year and the two before, so
    // that every lag finds some of it, with a little noise.
    unsigned state = 12345u;
    auto rings = [&](int first, int last) {
      std::vector<float> values;
      for (int year = first; year <= last; ++year) {
        state = state * 1103515245u + 12345u;
        const double noise = static_cast<double>((state >> 16) & 0x7fff) / 32768.0 - 0.5;
        values.push_back(static_cast<float>(1.0 + 0.05 * (season[year] + season[year - 1] + season[year - 2]) +
                                            0.1 * noise));
      }
      return values;
    };
    auto site = [&](const char* id, const char* name, int first, int last) {
      testing::Chronology c;
      c.code = "AZ";
      c.id = id;
      c.first = first;
      c.values = rings(first, last);
      c.depths.assign(c.values.size(), 9);
      c.lat_deg = 35;
      c.lat_min = 36;
      c.lon_deg = -110;
      c.lon_min = 46;
      c.name = name;
      return c;
    };
    std::vector<testing::Chronology> sites = {
        site("alpha", "ALPHA SITE", 1900, last_needed), site("bravo", "BRAVO SITE", 1932, last_needed),
        site("charl", "CHARLIE SITE", 1900, last_needed - 1), site("delta", "DELTA SITE", 1931, last_needed)};
    std::fill_n(sites[0].depths.begin(), 1945 - 1900, 1);

    ProgramFolder folder;
    std::string headers, crns;
    for (const testing::Chronology& c : sites) {
      const std::string h = testing::header_text(c);
      headers += h.substr(0, h.find_last_not_of(' ') + 1) + "\n";
      crns += h + "\n" + testing::decade_lines(c);
    }
    folder.write("headers.txt", headers);
    folder.write("AZ.crns", crns);
    folder.write("climate.txt", example("small_pdsi.txt"));
    folder.write("grid.txt", lines_of(example("small_grid.txt"))[0] + "\n");
    char test[128];
    std::snprintf(test, sizeof test, "%-4s%7d%5d%7d%6d%6d%7d%7d%7d%7d%7d%8.3f%7d%8d", "PDSI", 300, 1, 1960, 5, 0,
                  nlag, 90, 2, 1, 0, 0.0, 0, 0);
    folder.write("params.txt", testing::parameters_file({{7, "1931 1980"}, {8, "1981 1987"}}, {test}));
    const testing::ProgramRun run = folder.run(testing::open_params);
    ASSERT_EQ(run.status, 0) << run.console;

    const std::string listing = folder.read("PDSI_JJA_00300_001_90cl_0.00wgt_noAR_out.txt");
    EXPECT_NE(listing.find("      2 SERIES FOUND WITHIN"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("CALIBRATION YEARS MISSING"), std::string::npos) << listing;
    // The read lines: header number, found number, first and last year.
    std::map<std::string, std::vector<std::string>> read;
    for (const std::string& line : lines_of(listing)) {
      const std::vector<std::string> words = testing::tokens(line);
      if (words.size() >= 7 && words[5] == "km") read[words[7]] = words;
    }
    ASSERT_EQ(read.size(), 2u) << listing;
    ASSERT_EQ(read.count("ALPHA"), 1u) << listing;
    ASSERT_EQ(read.count("DELTA"), 1u) << listing;
    EXPECT_EQ(std::stoi(read["ALPHA"][2]), 1931);  // its low-sample years stop at the calibration
    EXPECT_EQ(std::stoi(read["ALPHA"][3]), last_needed);
    EXPECT_EQ(std::stoi(read["DELTA"][2]), 1931);

    // Pearson r of each screened lag of each chronology, against the rings
    // as the file holds them.
    const std::size_t row = listing.find("\n  JJA     1 ");
    ASSERT_NE(row, std::string::npos) << listing;
    const std::vector<std::string> rows = lines_of(listing.substr(row + 1));
    for (int k = 0; k < 2; ++k) {
      const testing::Chronology& c = sites[k == 0 ? 0 : 3];
      const std::string& line = rows[static_cast<std::size_t>(k)];
      for (int lag = 0; lag < std::abs(nlag); ++lag) {
        if (nlag < 0 && lag < std::abs(nlag) - 1) continue;  // shown as zeros
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (int year = 1931; year <= 1980; ++year) {
          const double x = testing::read_value(c.values[static_cast<std::size_t>(year + lag - c.first)]);
          const double y = season[year];
          sx += x;
          sy += y;
          sxx += x * x;
          syy += y * y;
          sxy += x * y;
        }
        const double n = 50.0;
        const double r = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
        EXPECT_NEAR(std::stod(line.substr(static_cast<std::size_t>(42 + 25 * lag), 7)), r, 0.0006)
            << c.name << " lag " << lag << "\n" << line;
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
