/*
 * Drives the climate field readers through files written into a per-test temporary folder and
 * opened as channel 9. rdpdsi4 reads the first block of a file, a header line followed by year
 * records, and reports the number of years, the first and last year and the header. rdpdsi3 then
 * reads one block per call into the same matrix, taking that year count as given, so a test
 * rewinds the channel between the two. Failures arrive as thrown Stop values, whose kind, console
 * text and pause line the tests compare exactly.
 */
#include "input/climate_reader.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

class ClimateReaderTest : public ::testing::Test {
 protected:
  // Each test gets a folder named by process id and test name, emptied first so that a leftover
  // from an earlier run cannot be read.
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("quorvane_climate_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    channels = std::make_unique<Channels>(folder);
    // Every cell starts at -1, a value no record here produces, so cells a read leaves alone can
    // be told apart from cells it set.
    storage.assign(static_cast<std::size_t>(rows) * 12, -1.0f);
  }
  void TearDown() override {
    // The channels go first, so any file still open on them is closed before its folder is
    // removed.
    channels.reset();
    fs::remove_all(folder);
  }

  void write_file(const std::string& text) {
    // Binary mode keeps the bytes as given, and channel 9 is opened again on each call, so a loop
    // can rewrite the file for every case.
    std::ofstream(folder / "field.txt", std::ios::binary) << text;
    ASSERT_TRUE(channels->open_existing(9, "field.txt"));
  }
  // A view of the storage with rows rows and 12 monthly columns; it is rebuilt on each call, so a
  // test that changes rows sees the new size.
  MatrixView<float> block() { return {storage.data(), rows, 12, rows}; }

  // Runs a read that must stop and returns the stop.
  template <class Read>
  Stop stop_of(Read read) {
    // A read that returns normally fails the test; the default Stop returned then lets the
    // caller's checks still run.
    try {
      read();
    } catch (const Stop& stop) {
      return stop;
    }
    ADD_FAILURE() << "the read did not stop";
    return {};
  }

  fs::path folder;
  std::unique_ptr<Channels> channels;
  int rows = 6;
  std::vector<float> storage;
  // One skipped column, a four-column year and twelve seven-column values whose last two digits
  // are decimals unless the field holds a point.
  Format format{"(1x,i4,12f7.2)"};
  // -1 marks outputs that rdpdsi4 has not set yet.
  int years = -1, first = -1, last = -1;
  std::string header;
};

// A year record under (1x,i4,12f7.2): month m holds year/100 + m/100, written
// without a point so that the two implied decimals apply.
std::string record(int year, int months = 12) {
  // Sixteen characters hold both the five-character year field and each seven-character value,
  // with its terminator.
  char text[16];
  std::string line;
  std::snprintf(text, sizeof text, " %4d", year);
  line += text;
  for (int m = 1; m <= months; ++m) {
    // For 1903 and month 12 this writes 312 right-justified in seven columns, which the format
    // reads as 3.12.
    std::snprintf(text, sizeof text, "%7d", (year % 100) * 100 + m);
    line += text;
  }
  return line + "\n";
}

// The value record writes for that month once the two implied decimals apply: 1951 and month 5
// give 5105 / 100 = 51.05.
float month_value(int year, int month) { return static_cast<float>((year % 100) * 100 + month) / 100.0f; }

TEST_F(ClimateReaderTest, TwoGridPointsWithShortBlocks) {
  // The second block's year column says 1950.. but its rows are taken as the
  // first block's years; its second record stops after five months.
  write_file("GRID POINT 1  35.00N 110.00W\n" + record(1901) + record(1902) + record(1903) +
             "GRID POINT 2  36.00N 111.00W\n" + record(1950) + record(1951, 5) + record(1952));

  // The first pass counts the first block's records: three years, 1901 to 1903, and the header
  // padded with blanks to 100 characters.
  rdpdsi4(*channels, 9, format, block(), years, first, last, header);
  EXPECT_EQ(years, 3);
  EXPECT_EQ(first, 1901);
  EXPECT_EQ(last, 1903);
  EXPECT_EQ(header.size(), 100u);
  EXPECT_EQ(header.substr(0, 29), "GRID POINT 1  35.00N 110.00W ");
  EXPECT_FLOAT_EQ(block()(2, 11), 3.12f);  // 0312 with two implied decimals

  // Rewound, rdpdsi3 reads the first block again, this time into every row, and then moves on one
  // block per call.
  channels->rewind(9);
  rdpdsi3(*channels, 9, format, years, block(), header);
  EXPECT_EQ(header.substr(0, 12), "GRID POINT 1");
  for (int row = 0; row < 3; ++row)
    for (int m = 0; m < 12; ++m) EXPECT_FLOAT_EQ(block()(row, m), month_value(1901 + row, m + 1));

  // The second call continues at the second header; the months missing from the short 1951 record
  // read as zero.
  rdpdsi3(*channels, 9, format, years, block(), header);
  EXPECT_EQ(header.substr(0, 12), "GRID POINT 2");
  EXPECT_FLOAT_EQ(block()(0, 0), 50.01f);
  EXPECT_FLOAT_EQ(block()(1, 4), 51.05f);
  for (int m = 5; m < 12; ++m) EXPECT_EQ(block()(1, m), 0.0f) << "missing month " << m + 1;
  EXPECT_FLOAT_EQ(block()(2, 11), 52.12f);
  // Rows beyond the block are not touched.
  EXPECT_EQ(block()(3, 0), -1.0f);
}

TEST_F(ClimateReaderTest, SingleBlockEndsAtTheEndOfTheFileAndIsReadAgain) {
  // Blank lines after the last record are accepted, while a blank line among the records is a
  // fatal stop, as a case below shows.
  write_file("ONLY POINT\n" + record(1990) + record(1991) + "\n  \n");  // trailing blank lines
  rdpdsi4(*channels, 9, format, block(), years, first, last, header);
  EXPECT_EQ(years, 2);
  EXPECT_EQ(first, 1990);
  EXPECT_EQ(last, 1991);
  // Read again after the rewind, the block gives the same two rows, down to the last month of
  // 1991.
  channels->rewind(9);
  rdpdsi3(*channels, 9, format, years, block(), header);
  EXPECT_FLOAT_EQ(block()(1, 11), 91.12f);
}

TEST_F(ClimateReaderTest, ValuesWithPointsAndSigns) {
  // A point in the field overrides the implied decimals; a sign is allowed.
  write_file("GP\n 2000  -1.23   -123 12.345      0\n");
  // The fields are -1.23 with its point, -123 read with two implied decimals, 12.345 whose point
  // wins over them, and a plain 0; months past the line's end read as zero.
  rdpdsi4(*channels, 9, format, block(), years, first, last, header);
  ASSERT_EQ(years, 1);
  EXPECT_FLOAT_EQ(block()(0, 0), -1.23f);
  EXPECT_FLOAT_EQ(block()(0, 1), -1.23f);
  EXPECT_FLOAT_EQ(block()(0, 2), 12.345f);
  EXPECT_FLOAT_EQ(block()(0, 3), 0.0f);
  EXPECT_FLOAT_EQ(block()(0, 11), 0.0f);  // beyond the end of the line
}

TEST_F(ClimateReaderTest, ColumnsBeyondThreeHundredAreNotSeen) {
  // December's field lies in columns 303-309, past the 300 columns read.
  Format wide("(1x,i4,11f7.2,220x,f7.2)");
  // The record is 89 characters; once the line end is dropped, the first 82 hold the year and
  // eleven months and the last 7 hold December.
  std::string line = record(1901);
  line.pop_back();
  std::string december = line.substr(line.size() - 7);
  // 220 blanks push December to columns 303-309, where the wide format expects it.
  line = line.substr(0, line.size() - 7) + std::string(220, ' ') + december + "\n";
  // Two blocks of one year each, so that rdpdsi3 is called on both the first block and a later
  // one.
  write_file("GP1\n" + line + "GP2\n" + line);
  rdpdsi4(*channels, 9, wide, block(), years, first, last, header);
  ASSERT_EQ(years, 1);
  channels->rewind(9);
  rdpdsi3(*channels, 9, wide, years, block(), header);
  rdpdsi3(*channels, 9, wide, years, block(), header);
  // November (1901, month 11) is read as 1.11, while December, lying beyond column 300, reads as
  // zero.
  EXPECT_FLOAT_EQ(block()(0, 10), 1.11f);
  EXPECT_EQ(block()(0, 11), 0.0f);
}

TEST_F(ClimateReaderTest, FailuresNameTheFileAndTheLine) {
  // Every fatal stop here ends with this pause line, compared as given.
  const std::string pause = "*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***";
  // Each stop's console text starts by naming the file.
  const std::string file = "\n ERROR READING CLIMATE FIELD FILE: field.txt\n";
  struct Case {
    const char* what;
    std::string text;
    bool first_block;
    std::string expected;
  };
  // The line number fills the eight columns after LINE; where a line cannot be read, the line
  // itself follows, indented by one blank.
  const std::vector<Case> cases = {
      {"empty file: no header line", "", true,
       file + " ==> THE FILE ENDS AFTER LINE       0, WHERE A BLOCK HEADER LINE MUST FOLLOW\n"},
      {"a blank line among the first block's years", "GP1\n" + record(1901) + "\n" + record(1902),
       true, file + " ==> LINE       3 IS BLANK, AMONG THE YEAR RECORDS OF A BLOCK\n"},
      {"header followed directly by the next header (NY = 0)", "GP1\nGP2\n" + record(1901), true,
       file + " ==> NO YEAR RECORD READS AFTER THE HEADER LINE OF THE FIRST BLOCK (LINE       1)\n"
              " GP2\n"},
      {"header at the end of the file (NY = 0)", "GP1\n", true,
       file + " ==> NO YEAR RECORD READS AFTER THE HEADER LINE OF THE FIRST BLOCK (LINE       1)\n"},
      {"a blank line among a later block's years", "GP1\n" + record(1901) + "    \n" + record(1903),
       false, file + " ==> LINE       3 IS BLANK, AMONG THE YEAR RECORDS OF A BLOCK\n"},
      {"a later block with a letter in a value", "GP1\n 1901   1.00   2.0x\n", false,
       file + " ==> LINE       2 DOES NOT READ AS A YEAR RECORD WITH THE FORMAT (1x,i4,12f7.2):\n"
              "  1901   1.00   2.0x\n"},
      {"a later block shorter than the first", "GP1\n" + record(1901), false,
       file + " ==> THE FILE ENDS AFTER LINE       2, INSIDE THE YEAR RECORDS OF A BLOCK\n"},
      {"a later block missing its header", "", false,
       file + " ==> THE FILE ENDS AFTER LINE       0, WHERE A BLOCK HEADER LINE MUST FOLLOW\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes its own file and reopens channel 9 on it, so no case reads from where the
    // previous one stopped.
    write_file(c.text);
    Stop stop = stop_of([&] {
      // first_block cases go through rdpdsi4; the others call rdpdsi3 as if for a later block of
      // three years.
      if (c.first_block)
        rdpdsi4(*channels, 9, format, block(), years, first, last, header);
      else
        rdpdsi3(*channels, 9, format, 3, block(), header);
    });
    // All these failures are fatal and share the same pause line.
    EXPECT_EQ(stop.kind, Stop::Kind::fatal);
    EXPECT_EQ(stop.console, c.expected);
    EXPECT_EQ(stop.pause, pause);
  }
}

// The first year sets every year of the run: it must be one the periods can
// name, whatever field width or kind the format gives it.
TEST_F(ClimateReaderTest, FirstYearsBeyondWhatARunHolds) {
  // Dropping the first five characters, the blank and the year, leaves the twelve values and the
  // line end.
  const std::string months = record(1901).substr(5);  // the twelve values after the year
  const std::string file = "\n ERROR READING CLIMATE FIELD FILE: field.txt\n";
  const std::string outside = " THAT A RUN CAN HOLD:\n";
  struct Case {
    const char* what;
    const char* format;
    std::string year_field;
    std::string expected;  // the stop's text; none when the block reads
    int first_year;
  };
  // An int field reads 2147483647, but that year lies outside -9999 to 9999. Twelve digits
  // overflow an int, so that line is not a year record at all and gets a different message. A real
  // field is rounded, so 1931.4 gives 1931.
  const std::vector<Case> cases = {
      {"the largest int", "(1x,i10,12f7.2)", "2147483647",
       file + " ==> THE YEAR ON LINE       2 LIES OUTSIDE THE YEARS -9999 TO 9999" + outside + "  2147483647" + months, 0},
      {"one past the last year", "(1x,i5,12f7.2)", "10000",
       file + " ==> THE YEAR ON LINE       2 LIES OUTSIDE THE YEARS -9999 TO 9999" + outside + "  10000" + months, 0},
      {"a year in a real field beyond every int", "(1x,f12.0,12f7.2)", "99999999999.",
       file + " ==> THE YEAR ON LINE       2 LIES OUTSIDE THE YEARS -9999 TO 9999" + outside + "  99999999999." + months,
       0},
      {"digits no int holds read as no year record", "(1x,i12,12f7.2)", "999999999999",
       file + " ==> NO YEAR RECORD READS AFTER THE HEADER LINE OF THE FIRST BLOCK (LINE       1)\n  999999999999" +
           months,
       0},
      {"the last year", "(1x,i4,12f7.2)", "9999", "", 9999},
      {"the first year", "(1x,i5,12f7.2)", "-9999", "", -9999},
      {"a year in a real field, rounded", "(1x,f6.1,12f7.2)", "1931.4", "", 1931},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Format wide(c.format);
    // Both records carry the same year field, yet last is expected to be first + 1: the years
    // follow from the first year and the number of records.
    write_file("GP1\n " + c.year_field + months + " " + c.year_field + months);
    // An empty expected text means the block must read without a stop.
    if (c.expected.empty()) {
      rdpdsi4(*channels, 9, wide, block(), years, first, last, header);
      EXPECT_EQ(years, 2);
      EXPECT_EQ(first, c.first_year);
      EXPECT_EQ(last, c.first_year + 1);
      continue;
    }
    Stop stop = stop_of([&] { rdpdsi4(*channels, 9, wide, block(), years, first, last, header); });
    EXPECT_EQ(stop.kind, Stop::Kind::fatal);
    EXPECT_EQ(stop.console, c.expected);
  }
}

TEST_F(ClimateReaderTest, FormatWithoutTwelveMonthsIsRefused) {
  // Only five monthly fields: the format alone is refused, before any record fails.
  Format six("(1x,i4,5f7.2)");
  write_file("GP1\n" + record(1901));
  Stop stop = stop_of([&] { rdpdsi4(*channels, 9, six, block(), years, first, last, header); });
  EXPECT_EQ(stop.kind, Stop::Kind::fatal);
  EXPECT_NE(stop.console.find("THE FORMAT (1x,i4,5f7.2) DOES NOT READ A YEAR AND TWELVE MONTHLY VALUES"),
            std::string::npos);
}

TEST_F(ClimateReaderTest, FirstBlockLongerThanTheCapacityIsALimitStop) {
  // Capacity shrinks to two rows, and the storage is resized to match, 2 × 12 values.
  rows = 2;
  storage.assign(24, 0.0f);
  write_file("GP1\n" + record(1901) + record(1902) + record(1903));
  Stop stop = stop_of([&] { rdpdsi4(*channels, 9, format, block(), years, first, last, header); });
  // Overrunning the matrix is a limit stop, not a fatal one.
  EXPECT_EQ(stop.kind, Stop::Kind::limit);
  EXPECT_EQ(stop.console,
            "\n> You are trying to read in more than the maximum allowable climate years:       2\n"
            "> The program will not work. Reduce the number of climate years to this maximum or\n"
            "> get Qo to enlarge the maximum number to process. Say PLEASE and buy Qo a beer.\n");
  // Exactly the capacity is fine.
  write_file("GP1\n" + record(1901) + record(1902) + "GP2\n");
  // Two records and then the next header fill the two rows exactly.
  rdpdsi4(*channels, 9, format, block(), years, first, last, header);
  EXPECT_EQ(years, 2);
}

}  // namespace
}  // namespace quorvane
