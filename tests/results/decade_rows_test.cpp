/*
 * Checks `prtdat`, which prints a series in rows of one decade each. Every row has a
 * five-character label giving the decade's first year, then ten fields, with a filler in each slot
 * before the first year and after the last. `printed` runs it on a fresh channel in a temporary
 * folder and returns the file's text. Channels 32 and 33 use eight-character fields with one
 * decimal and filler -100.0. The others use ten characters with three decimals and filler -99.990.
 */
#include "results/decade_rows.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The inner block ends the Channels object's life before the file is read back, and the folder is
// removed once its text is taken.
std::string printed(const std::vector<float>& series, int n, int first_year, int channel) {
  // Tests run side by side: each keeps a folder of its own.
  fs::path folder = fs::temp_directory_path() /
                    ("quorvane_prtdat_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::create_directories(folder);
  {
    Channels channels(folder);
    channels.open_new(channel, "rows.txt");
    prtdat(series, n, first_year, channels, channel);
  }
  std::ifstream in(folder / "rows.txt");
  std::stringstream s;
  s << in.rdbuf();
  fs::remove_all(folder);
  return s.str();
}

// Ten-column fields of three decimals, as the rows of every channel but 32
// and 33 hold them.
const std::string F = "   -99.990";
// Right-justifies k with three decimals in ten characters. This fits only while the text is at
// most ten characters, as it is for the small counts used here.
std::string v3(int k) {
  std::string s = std::to_string(k) + ".000";
  return std::string(10 - s.size(), ' ') + s;
}
std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += s;
  return out;
}
std::string values(int from, int to) {
  std::string out;
  for (int k = from; k <= to; ++k) out += v3(k);
  return out;
}

TEST(DecadeRows, RowsAndFillers) {
  std::vector<float> series;
  for (int k = 1; k <= 12; ++k) series.push_back(static_cast<float>(k));
  struct Case {
    const char* what;
    int n, first_year, channel;
    std::string expected;
  };
  // Decades start at the first year rounded down to a multiple of ten, negative years too: -5 and
  // -1 fall in the row labelled -10, and 0 starts the next row. Zero values print nothing when the
  // first year begins a decade, but one row of fillers when it falls inside one.
  const Case cases[] = {
      {"first year ending in 5", 12, 1995, 34,
       " 1990" + repeat(F, 5) + values(1, 5) + "\n" + " 2000" + values(6, 12) + repeat(F, 3) + "\n"},
      {"a whole decade", 10, 1990, 35, " 1990" + values(1, 10) + "\n"},
      {"one more value opens the next row", 11, 1990, 36,
       " 1990" + values(1, 10) + "\n" + " 2000" + v3(11) + repeat(F, 9) + "\n"},
      {"shorter than a decade, negative", 3, -5, 37, "  -10" + repeat(F, 5) + values(1, 3) + repeat(F, 2) + "\n"},
      {"-10 starts its row", 3, -10, 38, "  -10" + values(1, 3) + repeat(F, 7) + "\n"},
      {"-1 closes the row of -10", 3, -1, 39,
       "  -10" + repeat(F, 9) + v3(1) + "\n" + "    0" + values(2, 3) + repeat(F, 8) + "\n"},
      {"no values on a decade", 0, 1990, 40, ""},
      {"no values inside a decade", 0, 1995, 40, " 1990" + repeat(F, 10) + "\n"},
      {"channel 46 has three decimals", 1, 2000, 46, " 2000" + v3(1) + repeat(F, 9) + "\n"},
      {"channel 32 has one decimal", 2, 1998, 32,
       " 1990" + repeat("  -100.0", 8) + "     1.0     2.0\n"},
      {"channel 33 has one decimal", 1, 2000, 33, " 2000     1.0" + repeat("  -100.0", 9) + "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(series, c.n, c.first_year, c.channel), c.expected) << c.what;
}

TEST(DecadeRows, LongSeriesAndRowWidths) {
  // A series longer than any fixed work row would hold.
  std::vector<float> series(7003, 0.5f);
  // First year -2 puts 8 fillers (years -10 to -3) ahead of the values, so 8 + 7003 = 7011 slots
  // need 702 rows of ten.
  std::string text = printed(series, 7003, -2, 34);
  std::istringstream lines(text);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    // Each row is 5 + 10 x 10 = 105 characters before its newline.
    EXPECT_EQ(line.size(), 105u);
    ++rows;
  }
  // Lead 8 plus 7003 values fill 702 rows, -10 to 7000.
  EXPECT_EQ(rows, 702);
  // The last line begins 106 characters from the end (105 plus a newline). Its label is 7000, the
  // decade of the last year, -2 + 7002 = 7000.
  EXPECT_EQ(text.substr(text.size() - 106, 5), " 7000");
}

}  // namespace
}  // namespace quorvane
