/*
 * Tests for reading climate grid points and tree-ring header lists from text files. The ListFiles
 * fixture writes each test's input into its own temporary folder. It then opens that input through
 * Channels and runs read_grid_coordinates or read_header_list with a Console whose output is
 * captured. Each test checks the parsed RunState and the exact console report. A plain test also
 * covers decimal_degrees on its own.
 */
#include "run/grid_and_headers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

// Each test gets a folder named after the test itself, so tests never share input files.
class ListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("quorvane_grid_headers_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removing first clears anything left from an earlier run before the folder is recreated
    // empty.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write(const std::string& name, const std::string& text) {
    // Binary mode writes the newlines exactly as given, so the reader sees the same line breaks
    // the test spells out.
    std::ofstream out(folder_ / name, std::ios::binary);
    out << text;
  }

  void read_grid(RunState& state, const std::string& text) {
    write("grid.txt", text);
    Channels channels(folder_);
    // A failed ASSERT here leaves only this helper, so the read is then skipped rather than run
    // against a closed channel.
    ASSERT_TRUE(channels.open_existing(list_channel, "grid.txt"));
    std::istringstream in;
    // The console's input stream is empty, so any console input the reader takes is empty; its
    // report goes to out_.
    Console console(in, out_);
    read_grid_coordinates(state, console, channels);
    // Both readers must close the list channel before they return.
    EXPECT_FALSE(channels.is_open(list_channel));
  }

  void read_headers(RunState& state, const std::string& text) {
    write("headers.txt", text);
    // Unlike read_grid, the channel is not opened here: the header reader opens the file itself by
    // the name stored in settings.
    state.settings.header_file = "headers.txt";
    Channels channels(folder_);
    std::istringstream in;
    Console console(in, out_);
    read_header_list(state, console, channels);
    EXPECT_FALSE(channels.is_open(list_channel));
  }

  std::filesystem::path folder_;
  // This stream collects every report written during one test, and the tests compare it whole.
  std::ostringstream out_;
};

TEST_F(ListFiles, CoordinatesWithAFormat) {
  RunState state;
  state.settings.latlon_format = "(f9.2,f8.2)";
  state.settings.latlon_order = "latlon";
  // A blank line is a point at 0, 0 with a blank label.
  read_grid(state, "    35.60 -110.77 AZ02\n\n    33.80 -110.81\n");
  ASSERT_EQ(state.grid.size(), 3u);
  EXPECT_FLOAT_EQ(state.grid[0].latitude, 35.60f);
  EXPECT_FLOAT_EQ(state.grid[0].longitude, -110.77f);
  EXPECT_EQ(state.grid[0].label, "    35.6     ");
  EXPECT_EQ(state.grid[1].latitude, 0.0f);
  EXPECT_EQ(state.grid[1].longitude, 0.0f);
  EXPECT_EQ(state.grid[1].label, std::string(13, ' '));
  EXPECT_EQ(out_.str(),
            "Total number of climate grid points read         ==>     3\n"
            "Number of climate grid points to process         ==>     3\n");
}

TEST_F(ListFiles, CoordinateOrderAndFreeForm) {
  struct Case {
    const char* format;
    const char* order;
    const char* text;
    float latitude, longitude;
  };
  // With "lonlat" the first number read becomes the longitude. With "LATLON" the order word does
  // not match, so both coordinates stay 0.
  const Case cases[] = {
      {"(f9.2,f8.2)", "lonlat", "  -110.77   35.60\n", 35.60f, -110.77f},
      {"(f9.2,f8.2)", "LATLON", "    35.60 -110.77\n", 0.0f, 0.0f},  // the word is compared exactly
      {"*", "latlon", "\n35.6, -110.77\n", 35.6f, -110.77f},
      {"*", "latlon", "35.6 -110.77\n", 35.6f, -110.77f},
      {"*", "latlon", "35.6\n\n  -110.77\n", 35.6f, -110.77f},  // a pair may span lines
      // One point per line: what follows the second number is not read.
      {"*", "latlon", "35.6 -110.77 2105\n", 35.6f, -110.77f},
      {"*", "latlon", "35.6 -110.77 Flagstaff\n", 35.6f, -110.77f},
  };
  for (const Case& c : cases) {
    RunState state;
    state.settings.latlon_format = c.format;
    state.settings.latlon_order = c.order;
    read_grid(state, c.text);
    ASSERT_EQ(state.grid.size(), 1u) << c.text;
    EXPECT_FLOAT_EQ(state.grid[0].latitude, c.latitude) << c.text;
    EXPECT_FLOAT_EQ(state.grid[0].longitude, c.longitude) << c.text;
    // Only free-form input is checked for its label, which is always 13 blanks.
    if (c.format[0] == '*') {
      EXPECT_EQ(state.grid[0].label, std::string(13, ' '));
    }
  }
}

TEST_F(ListFiles, FreeFormPointsStartOnAFreshLine) {
  RunState state;
  state.settings.latlon_format = "*";
  state.settings.latlon_order = "latlon";
  // The elevation after each pair is not read, so it cannot become the
  // latitude of the next point.
  read_grid(state, "35.6 -110.77 2105\n33.8 -110.81 1200\n\n32.2\n -110.6\n");
  ASSERT_EQ(state.grid.size(), 3u);
  const float expected[3][2] = {{35.6f, -110.77f}, {33.8f, -110.81f}, {32.2f, -110.6f}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(state.grid[k].latitude, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(state.grid[k].longitude, expected[k][1]) << k;
  }
}

TEST_F(ListFiles, HeaderFieldsNormalShiftedAndSouthern) {
  RunState state;
  read_headers(state,
               "AZ    AZ514    PSME   1566  1987   33 48  -109 19   AZ514 PSME az514.crn\n"
               "        NZ    NZ001    LIBI   1600  1990  -33 45   172 30   NEW ZEALAND LIBOCEDRUS\n"
               "EC    EC001    POLE   1700  1995   -0 30   -78 30   EQUATOR SITE\n");
  ASSERT_EQ(state.headers.size(), 3u);
  const ChronologyHeader& north = state.headers[0];
  // The stored line is padded with blanks on the right to a fixed width.
  EXPECT_EQ(north.line, "AZ    AZ514    PSME   1566  1987   33 48  -109 19   AZ514 PSME az514.crn" + std::string(18, ' '));
  // The site joins the first field with the text after the coordinates: 24 characters padded to
  // 90.
  EXPECT_EQ(north.site, "AZ  AZ514 PSME az514.crn" + std::string(66, ' '));
  // For example, 33 48 gives 33 + 48/60 = 33.8.
  EXPECT_FLOAT_EQ(north.latitude, 33.0f + 48.0f / 60.0f);
  EXPECT_FLOAT_EQ(north.longitude, -109.0f - 19.0f / 60.0f);
  EXPECT_EQ(north.first_year, 1566);
  EXPECT_EQ(north.last_year, 1987);

  // Shifted 8 columns to the right; a southern site's years are one later.
  const ChronologyHeader& south = state.headers[1];
  EXPECT_EQ(south.line, std::string("NZ    NZ001    LIBI   1600  1990  -33 45   172 30   NEW ZEALAND LIBOCEDRUS")
                            .append(16, ' '));
  EXPECT_EQ(south.site.substr(0, 36), "NZ  NEW ZEALAND LIBOCEDRUS          ");
  // The minutes take the sign of the degrees: -33 45 gives -33 - 0.75 = -33.75.
  EXPECT_FLOAT_EQ(south.latitude, -33.75f);
  EXPECT_FLOAT_EQ(south.longitude, 172.5f);
  // The latitude is negative, so both years move one later: 1600 becomes 1601 and 1990 becomes
  // 1991.
  EXPECT_EQ(south.first_year, 1601);
  EXPECT_EQ(south.last_year, 1991);

  // Degrees -0 count as positive: +0.5 and no shift.
  const ChronologyHeader& equator = state.headers[2];
  EXPECT_FLOAT_EQ(equator.latitude, 0.5f);
  EXPECT_EQ(equator.first_year, 1700);
  EXPECT_EQ(equator.last_year, 1995);

  // The report shows two passes over the file, one that checks formats and one that formally reads
  // the headers, each with its own count.
  EXPECT_EQ(out_.str(),
            "\nTree-ring header file opened                     ==> headers.txt\n"
            "Number of tree-ring header formats checked       ==>    3\n"
            "Number of tree-ring headers formally read        ==>    3\n");
}

TEST_F(ListFiles, EmptyHeaderListPassesBothPasses) {
  RunState state;
  // An empty file must finish both passes and leave the header list empty.
  read_headers(state, "");
  EXPECT_TRUE(state.headers.empty());
  EXPECT_NE(out_.str().find("formally read        ==>    0\n"), std::string::npos);
}

TEST(DecimalDegrees, SignOfTheDegrees) {
  EXPECT_FLOAT_EQ(decimal_degrees(36.0f, 20.0f), 36.0f + 20.0f / 60.0f);
  EXPECT_FLOAT_EQ(decimal_degrees(-33.0f, 45.0f), -33.75f);
  // Negative zero degrees count as positive, so the 30 minutes are added and the result is 0.5.
  EXPECT_FLOAT_EQ(decimal_degrees(-0.0f, 30.0f), 0.5f);
  EXPECT_FLOAT_EQ(decimal_degrees(0.0f, 0.0f), 0.0f);
}

}  // namespace
}  // namespace quorvane
