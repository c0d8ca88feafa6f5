/*
 * Checks header validation and the dialogue that writes header lines. headcheck compares one
 * header line against a template of columns that must stay blank and of numeric fields; it counts
 * spacing and read errors and writes a report to the console. headers asks for each field on a
 * Console over string streams and writes headerfile.txt in the folder given to Channels. When that
 * file cannot be created, it throws a write_failed Stop.
 */
#include "input/headers.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

// In this layout the years fill columns 23-26 and 29-32, the coordinates follow, and the names
// start at column 53.
const std::string example = "PK    CHP1JU   JUEX   1640  1993   36 20    74 02   CHAPROT CHAP1 ZORIX JUNIPER";

struct Checked {
  std::string console;
  int read_errors = 0;
  int spacing_errors = 0;
};

// The Console reads from an empty stream and writes into out, so the report comes back as text;
// both counters start at zero.
Checked check(const std::string& header, int line_number = 1) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  Checked result;
  headcheck(console, line_number, header, result.read_errors, result.spacing_errors);
  result.console = out.str();
  return result;
}

TEST(Headcheck, PassingHeadersWriteNothing) {
  for (const std::string& header :
       {example, example + std::string(21, ' '),
        std::string("AZ    AZ514    PSME   1566  1987   33 48  -109 19   AZ514 PSME az514.crn"),
        std::string("NZ    NZ001    LIBI   1600  1990  -33 45   172  5"), std::string()}) {
    // Trailing blanks, a header without names and the empty header all pass with no report.
    Checked result = check(header);
    EXPECT_EQ(result.console, "") << header;
    EXPECT_EQ(result.read_errors + result.spacing_errors, 0) << header;
  }
}

TEST(Headcheck, EveryTemplateColumnIsChecked) {
  // A character in any "X" column is a spacing error, and nothing else is checked.
  for (int column : {3, 4, 5, 6, 13, 14, 15, 20, 21, 27, 28, 33, 34, 38, 41, 42, 47, 50, 51, 52}) {
    std::string header = example;
    // Columns count from 1, so the index is column - 1.
    header[static_cast<std::size_t>(column - 1)] = 'Q';
    Checked result = check(header);
    EXPECT_EQ(result.spacing_errors, 1) << column;
    EXPECT_EQ(result.read_errors, 0) << column;
  }
}

TEST(Headcheck, ReportsPutTheTemplateOverTheHeader) {
  std::string header = example;
  // Even a digit counts here, because column 38 separates the latitude degrees from the minutes
  // and must be blank.
  header[37] = '7';  // column 38
  Checked spacing = check(header, 12);
  EXPECT_EQ(spacing.console,
            "\n Header spacing test error:   XXXX      XXX    XX     XX    XX   X  XX    X  XXX\n"
            " Header line number     12: PK    CHP1JU   JUEX   1640  1993   36720    74 02   CHAPROT CHAP1 ZORIX JUNIPER\n"
            " An error was found comparing the spacing of header information vs what it must be. See X spacing above.\n");
  // The offending column stands under an "X".
  std::size_t template_at = spacing.console.find("  XXXX");
  // template_at - 1 drops the leading line end and gives the offset of template column 1 within
  // its line; header_at is where the header starts within its own line, so equal values mean the
  // columns line up.
  std::size_t header_at = spacing.console.find("PK    CHP1JU") - spacing.console.find(" Header line number");
  EXPECT_EQ(template_at - 1, header_at);

  // The asterisks fill the first year's columns, none of which is an X column, so they count as a
  // read error only.
  Checked numeric = check("PK    CHP1JU   JUEX   ****  1993   36 20    74 02   CHAPROT", 3);
  EXPECT_EQ(numeric.read_errors, 1);
  EXPECT_EQ(numeric.spacing_errors, 0);
  EXPECT_EQ(numeric.console,
            "\n Header numeric read error:   XXXX      XXX    XX     XX    XX   X  XX    X  XXX\n"
            " Header line number      3: PK    CHP1JU   JUEX   ****  1993   36 20    74 02   CHAPROT\n"
            " An error was found trying to read in either the years or the latitude/longitude degrees/minutes data.\n");
}

TEST(HeaderDialogue, BuildsHeadersInTheirColumns) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvane_headers_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    // A non-numeric year, or one beyond every int, is asked for again;
    // southern and western degrees are negative; a name over 47 characters
    // is cut.
    std::istringstream in(
        "NZ\nNZ0001\nLIBI\nsoon\n2147483648\n1600\n1990\n-33\n45\n172\n5\n" + std::string(50, 'N') + "\n"
        "PK\nCHP1JU\nJUEX\n1640\n1993\n-100\n0\n74\n2\nTOO FAR SOUTH\n/\n");
    std::ostringstream out;
    Console console(in, out);
    Channels channels(folder);
    // The second set of answers, with latitude degrees of -100, ends at the slash; only the first
    // header reaches the file, and headers returns 1.
    EXPECT_EQ(headers(console, channels), 1);
    EXPECT_NE(out.str().find("Please enter a whole number."), std::string::npos);
    EXPECT_NE(out.str().find("           Enter the degrees      ==> "), std::string::npos);
  }
  std::ifstream saved(folder / "headerfile.txt");
  std::string line;
  ASSERT_TRUE(std::getline(saved, line));
  // The name is cut to 47 characters and followed by one blank; degrees and minutes are
  // right-justified, so 5 minutes appears as " 5".
  EXPECT_EQ(line, "NZ    NZ0001   LIBI   1600  1990  -33 45   172  5   " + std::string(47, 'N') + " ");
  EXPECT_FALSE(std::getline(saved, line));
  std::filesystem::remove_all(folder);
}

TEST(HeaderDialogue, AHeaderFileThatCannotBeCreatedEndsTheRunNamingIt) {
  // A folder of that name stands where the file would go.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvane_headers_blocked";
  std::filesystem::remove_all(folder);
  // A directory at the file's path makes creating the file fail with EISDIR, whose system text
  // ends the message.
  std::filesystem::create_directories(folder / "headerfile.txt");
  std::istringstream in("/\n");
  std::ostringstream out;
  Console console(in, out);
  Channels channels(folder);
  try {
    headers(console, channels);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.kind, Stop::Kind::write_failed);
    EXPECT_EQ(stop.console, "\nERROR CREATING RESULT FILE: headerfile.txt (" + std::string(std::strerror(EISDIR)) + ")\n");
    EXPECT_EQ(stop.pause, "*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***");
    // The stop also carries a nonzero exit status.
    EXPECT_NE(stop.status, 0);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvane
