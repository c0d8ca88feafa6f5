// Whole-program runs: start-up, fixed inputs, test lines and the ways a run ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "run/driver.hpp"
#include "tests/run/program_fixture.hpp"

namespace quorvane {
namespace {

using testing::ProgramFolder;
using testing::ProgramRun;
using testing::open_params;
using testing::parameters_file;
using testing::standard_test;
using testing::write_inputs;

// The exact text printed first on every run; its limit lines match stops tested below, 10 grid
// points and 9 test lines.
const std::string banner = R"(
*************************************************************************************
*************************************************************************************
**                                                                                 **
**             Welcome to Quorvane (NRQ_v2o3r8a6_VEVozi) - 05/23/2020              **
**                                                                                 **
**   A program for producing fully nested reconstructions of gridded climate data  **
**   with parametric prediction intervals or optionally (if you have enough time)  **
**   semi-parametric prediction intervlas based on the maximum entropy bootstrap   **
**                                                                                 **
**   The program dimensions are currently set as follows:                          **
**                                                                                 **
**         mxg  (maximum number of grid coordinants to read in)     =    10        **
**         mxp  (maximum number of climate data years to read in)   =   180        **
**         mxy  (maximum number of years of tree-ring data to use)  =  2100        **
**         mxs  (maximum number of tree-ring series x their lags)   =   500        **
**        mxtst (maximum number of ensemble members to produce)     =     9        **
**         mxb  (maximum number of VEvozistrap replications)        =   300        **
**                                                                                 **
*************************************************************************************
*************************************************************************************
)";

// Answering n here skips straight to the closing sequence, and / does the same.
const std::string first_question = "\nHave you read this? Is your NRQ run the right size to fit? <y>/n: ";
// The two fatal lines differ only in their program tag: a missing tree-ring list and an unreadable
// test line end with the second, and the other fatal stops shown here end with the first.
const std::string fatal_v2 = "*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***\n";
const std::string fatal_d2 = "*** Fatal Exit NRQ_d2o3v8e_VEVozi ***\n";
// Twenty-four spaces, the width of a date like those finish_line matches, shown as the start time
// when no test has begun.
const std::string blank_date(24, ' ');
// Day of week, month, day padded with a space, time and year, as in ctime-style formatting.
const std::regex finish_line("Run finished on: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n");

// The console tail of a closing sequence; the finish time is checked apart.
std::string closing_console(const std::string& start) {
  // The text between the last prompt and the finish line; start is the 24-character start time.
  return "\nTerminat hora diem; terminat auctor opus - Tarquelo\n\nRun started on:  " + start + "\n";
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Splits off the closing sequence: checks its finish line and exeunt pause
// and returns what came before the finish line.
std::string before_finish(const std::string& console) {
  const std::string exeunt = "*** Exeunt NRQ_v2o3r8a6_VEVozi ***\n";
  EXPECT_TRUE(ends_with(console, exeunt)) << console;
  // std::min keeps the cut in range when the console is shorter than the exeunt line, after that
  // failure has been reported.
  std::string rest = console.substr(0, console.size() - std::min(console.size(), exeunt.size()));
  std::size_t finish = rest.rfind("Run finished on: ");
  EXPECT_NE(finish, std::string::npos) << console;
  // Without a finish line, the whole rest is returned, so the caller's own comparison still
  // reports what was shown.
  if (finish == std::string::npos) return rest;
  EXPECT_TRUE(std::regex_match(rest.substr(finish), finish_line)) << rest.substr(finish);
  return rest.substr(0, finish);
}

// Answer n, then a newline for the closing pause: the console holds only the banner, the first
// question and the closing, with a blank start time.
TEST(ProgramStart, AnswerNoRunsOnlyTheClosingSequence) {
  ProgramFolder folder;
  ProgramRun run = folder.run("n\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(before_finish(run.console), banner + first_question + closing_console(blank_date));
  // The listing lines go to channel 11's default file.
  std::string listing = folder.read("FOR011.DAT");
  // The listing gets a rule of 99 equals signs before the same closing text, then its own finish
  // line and no exeunt line.
  std::string expected = "\n" + std::string(99, '=') + "\n" + closing_console(blank_date);
  ASSERT_GT(listing.size(), expected.size());
  EXPECT_EQ(listing.substr(0, expected.size()), expected);
  EXPECT_TRUE(std::regex_match(listing.substr(expected.size()), finish_line)) << listing;
}

// A / to the first question also ends with status 0 and still writes the listing file.
TEST(ProgramStart, SlashToTheFirstQuestionAlsoCloses) {
  ProgramFolder folder;
  ProgramRun run = folder.run("/\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(folder.exists("FOR011.DAT"));
}

TEST(ProgramStart, SlashToALaterQuestionStopsAtOnce) {
  // Each string answers / to a later question, up to the parameters file name; the run stops right
  // after that prompt, with status 0, no closing sequence and no listing file.
  for (const char* answers : {"y\nn\n/\n", "y\nn\nn\n/\n", "y\nn\nn\nn\n/\n", "y\nn\nn\nn\ny\n/\n"}) {
    ProgramFolder folder;
    ProgramRun run = folder.run(answers);
    EXPECT_EQ(run.status, 0) << answers;
    EXPECT_TRUE(ends_with(run.console, "==> ")) << answers << run.console;
    EXPECT_FALSE(folder.exists("FOR011.DAT")) << answers;
  }
}

TEST(ProgramStart, ParametersFileNotFoundTwice) {
  ProgramFolder folder;
  // An invalid answer in between asks again without resetting the count.
  ProgramRun run = folder.run("y\nn\nn\nn\ny\nnone.txt\nx\ny\nagain.txt\n\n");
  EXPECT_NE(run.status, 0);
  const std::string question = "Use existing run time parameters file? <y>/n     ==> ";
  const std::string name = "\nEnter run time paramters file name (/ to exit)   ==> ";
  // Each missing name is reported; the second failure ends the run with the fatal line instead of
  // asking a third time.
  const std::string tail = question + name + "\nERROR FINDING RUN TIME PARAMETERS FILE: none.txt\n" + question +
                           "\nPlease enter the corrrect answer, moron!\n" + question + name +
                           "\nERROR FINDING RUN TIME PARAMETERS FILE: again.txt\n"
                           "TRIED AGAIN BUT FAILED, FOOL! SO STOP!\n" +
                           fatal_v2;
  EXPECT_TRUE(ends_with(run.console, tail)) << run.console;
  // Stopping here, before any test, leaves no listing file.
  EXPECT_FALSE(folder.exists("FOR011.DAT"));
}

TEST(ProgramStart, ClosedInputAtEveryPromptEndsTheRun) {
  // Every prefix of a full set of answers, including none at all: the
  // program must end on its own (the fixture kills a hung run).
  const std::string answers = "y\nn\nn\nn\ny\nparams.txt\n";
  for (std::size_t cut = 0; cut <= answers.size(); ++cut) {
    // Cuts only after a newline, so the run sees whole answers and then the end of input.
    if (cut != 0 && answers[cut - 1] != '\n') continue;
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, {}));
    ProgramRun run = folder.run(answers.substr(0, cut));
    // Whichever prompt finds the input closed, the run ends with status 0 or 1, through either the
    // fatal line or the normal exeunt line.
    EXPECT_GE(run.status, 0) << "cut at " << cut;
    EXPECT_LE(run.status, 1) << "cut at " << cut << run.console;
    EXPECT_TRUE(ends_with(run.console, fatal_v2) || ends_with(run.console, "*** Exeunt NRQ_v2o3r8a6_VEVozi ***\n"))
        << "cut at " << cut;
  }
}

TEST(ProgramStart, ClosedInputInTheHeaderDialogue) {
  // Two y answers enter the header dialogue; the rest fill one header.
  const std::string answers = "y\ny\nPK\nCHP1JU\nJUEX\n1640\n1993\n36\n20\n74\n2\nCHAPROT\n";
  // Cuts start after the first four characters, y and y, so the input closes inside the header
  // dialogue, which must still end with status 0.
  for (std::size_t cut = 4; cut <= answers.size(); ++cut) {
    if (answers[cut - 1] != '\n') continue;
    ProgramFolder folder;
    ProgramRun run = folder.run(answers.substr(0, cut));
    EXPECT_EQ(run.status, 0) << "cut at " << cut << run.console;
  }
}

TEST(HeaderDialogue, WritesHeaderFileAndDeletesItWhenEmpty) {
  {
    ProgramFolder folder;
    // Minutes 2 are written blank-filled; a too-long site id is cut; a first
    // year of 10000 is written as asterisks and the header is dropped.
    ProgramRun run = folder.run(
        "y\ny\nPK\nCHP1JUX\nJUEX\n1640\n1993\n36\n20\n74\n2\nCHAPROT CHAP1 ZORIX JUNIPER\n"
        "IN\nJAGECD\nCEDE\n10000\n1990\n29\n46\n79\n10\nJAGESWAR\n/\n\n");
    EXPECT_EQ(run.status, 0);
    // The saved record has fixed columns padded to its full width; only the first header, which
    // read cleanly, is in it.
    EXPECT_EQ(folder.read("headerfile.txt"),
              "PK    CHP1JU   JUEX   1640  1993   36 20    74  2   CHAPROT CHAP1 ZORIX JUNIPER"
              "                     \n");
    EXPECT_NE(run.console.find("\nHeader number:   1 correctly created and saved in HEADERFILE.TXT\n"),
              std::string::npos);
    // The second header's first year of 10000 fails the numeric read and is reported with a line
    // of X marks.
    EXPECT_NE(run.console.find("\nAn error has been detected in your header. Try again or quit!\n"), std::string::npos);
    EXPECT_NE(run.console.find(" Header numeric read error:   XXXX"), std::string::npos);
    EXPECT_TRUE(ends_with(run.console,
                          "\nNumber of headers created:   1 and saved in output file HEADERFILE.TXT\n\n"));
  }
  {
    ProgramFolder folder;
    // A / at the first header field leaves no header, so the empty header file is removed, and no
    // listing file is written.
    ProgramRun run = folder.run("y\ny\n/\n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(folder.exists("headerfile.txt"));
    EXPECT_TRUE(ends_with(run.console, "\nNo headers created. Output file HEADERFILE.TXT deleted\n\n")) << run.console;
    EXPECT_FALSE(folder.exists("FOR011.DAT"));
  }
}

TEST(FixedInputs, MissingClimateFile) {
  ProgramFolder folder;
  write_inputs(folder, parameters_file({{1, "nothere.txt"}}, {}));
  ProgramRun run = folder.run(open_params);
  // Missing input files end with status 1 and leave no listing file.
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(ends_with(run.console, "\nERROR FINDING GRIDDED PDSI DATA FILE: nothere.txt\n" + fatal_v2))
      << run.console;
  EXPECT_FALSE(folder.exists("FOR011.DAT"));
}

TEST(FixedInputs, MissingCoordinatesAndHeaderFiles) {
  {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({{3, "nogrid.txt"}}, {}));
    ProgramRun run = folder.run(open_params);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(ends_with(run.console, "\nERROR FINDING GRID COORDINATES FILE: nogrid.txt\n" + fatal_v2));
  }
  {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({{6, "nolist.txt"}}, {}));
    ProgramRun run = folder.run(open_params);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(ends_with(run.console, "\nERROR FINDING TREE-RING SERIES LIST FIlE: nolist.txt\n" + fatal_d2));
  }
}

TEST(FixedInputs, InadmissibleSwitches) {
  // Most refusals are followed by a pause, shown as a newline on the console; the extra newline
  // sent after open_params answers it.
  const std::string pause = "\n";
  struct Case {
    const char* what;
    std::map<int, std::string> lines;
    std::string tail;
  };
  const std::string rule(68, '=');
  const Case cases[] = {
      {"anomalies", {{12, "MAYBE"}}, "\nInadmissible anomaly calculation parameter. Must be YES or NO.\n" + pause},
      {"order criterion, no pause",
       {{13, "4"}},
       "\nInadmissible regression model selection criterion.\nMust be either 1 for t=1, 2 for AIC, or 3 for BIC.\n"},
      {"backtracking", {{14, "X"}}, "\nInadmissible model backtracking parameter. Must be YES or NO.\n" + pause},
      {"power", {{15, "Q"}}, "\nInadmissible power transformation parameter. Must be YES or NO.\n" + pause},
      {"power of anomalies",
       {{12, "yes"}, {15, "YES"}},
       "\nClimate data anomalies from full period are reconstucted\n"
       "\nt=1 regression model order selection criterion chosen\n"
       "\nNo backtracking to best verified model used.\n\n" +
           rule +
           "\nYou cannot apply a power transformation to data in anomaly form."
           "\nThe data must be .GE. zero before power transformations are applied."
           "\nGo back to the parameters file and set ANOMALIES to NO if you want"
           "\nto use the adaptive power transformation in the program. Capeche?\n" +
           rule + "\n" + pause},
      {"nest correlation", {{17, "1.01"}}, "\nCorrelation between nests must be in the range 0-1. Fix it!\n" + pause},
      {"stabilisation", {{18, "50"}},
       "\nVariance stabilization spline filter cutoff cannot be <100 yrs. Fix it!\n" + pause},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file(c.lines, {}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_TRUE(ends_with(run.console, c.tail)) << c.what << "\n" << run.console;
    EXPECT_FALSE(folder.exists("FOR011.DAT")) << c.what;
  }
}

TEST(FixedInputs, AcceptedSwitchMessages) {
  ProgramFolder folder;
  // Switch answers accept mixed case and single letters, Yes and y both meaning yes; 1.0 is the
  // top of the allowed correlation range.
  write_inputs(folder, parameters_file({{12, "Yes"}, {13, "3"}, {14, "y"}, {16, "25"}, {17, "1.0"}, {18, "-1"}}));
  ProgramRun run = folder.run(open_params + "\n");
  EXPECT_EQ(run.status, 0);
  const std::string expected =
      "\nClimate data anomalies from full period are reconstucted\n"
      "\nBIC regression model order selection criterion chosen\n"
      "\nBacktracking to best verified, most parsimonious, model used.\n"
      "\nNo adaptive power transformation applied to predictands.\n"
      "Predictand anomalies being reconstructed - no power.\n"
      "\nSpline hi-pass filtering applied to tree rings:    25 years\n"
      "\nMinimum acceptible correlation between nests:  1.00\n"
      // A negative stabilisation cutoff has no message.
      "\nTerminat hora diem";
  EXPECT_NE(run.console.find(expected), std::string::npos) << run.console;
  ProgramFolder other;
  write_inputs(other, parameters_file({{18, "100"}}, {}));
  // A cutoff of exactly 100 years is accepted and gets its own message.
  run = other.run(open_params + "\n");
  EXPECT_NE(run.console.find("\nStabilized reconstruction variance using a  100-yr spline.\n"), std::string::npos);
}

TEST(FixedInputs, SeasonExamples) {
  struct Case {
    const char* mask;
    std::string shown;
    bool previous_year;
  };
  const std::string previous =
      "\n This season is in the previous year. The first year of climate data\n"
      " will be shifted forward one year for proper alignment with the tree-ring data.\n";
  // Masks longer than twelve characters put the season in the previous year even when, as in the
  // third case, the selected months lie within the first twelve; the last case spans October to
  // the next September.
  const Case cases[] = {
      {"00000113", "Months  6  8  JJA", false},
      {"00000112", "Months  6  8  JJA", false},
      {"0000011300000000", "Months  6  8  JJA", true},
      {"00000000000113", "Months 12 14  DJF", true},
      {"000000000111111111112", "Months 10 21  OtS", true},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({{11, c.mask}}, {}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 0) << c.mask;
    std::string mask(c.mask);
    // The echo pads the mask to 24 characters, under the 24 month letters.
    mask.resize(24, ' ');
    const std::string expected = "\nClimate mask:\nJFMAMJJASONDJFMAMJJASOND                \n" + mask +
                                 "\n\nSeason to be reconstructed: " + c.shown + "\n" +
                                 (c.previous_year ? previous : std::string()) +
                                 "\nClimate data in original units as read in are reconstructed\n";
    EXPECT_NE(run.console.find(expected), std::string::npos) << c.mask << "\n" << run.console;
  }
}

TEST(FixedInputs, InadmissibleMasksAndPeriods) {
  struct Case {
    const char* what;
    std::map<int, std::string> lines;
    std::string tail;
  };
  // A mask must select a month and end on code 1, 2 or 3, and each period must run forward over at
  // least 3 years; the two-year verification period fails on length alone.
  const Case cases[] = {
      {"nothing selected", {{11, "000000000000"}},
       "\nInadmissible climate mask. No month is selected:\n000000000000            \n\n"},
      {"last code 4", {{11, "00000114"}},
       "\nInadmissible climate mask. The last month of the season must be coded 1, 2 or 3:\n00000114                \n\n"},
      {"calibration reversed", {{7, "1980 1931"}},
       "\nInadmissible calibration period. The first year must not be after the last year,\n"
       "and the period must hold at least 3 years. Fix it!\nOFFENDING LINE: 1980 1931\n\n"},
      {"verification too short", {{8, "1929 1930"}},
       "\nInadmissible verification period. The first year must not be after the last year,\n"
       "and the period must hold at least 3 years. Fix it!\nOFFENDING LINE: 1929 1930\n\n"},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file(c.lines, {}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_TRUE(ends_with(run.console, c.tail)) << c.what << "\n" << run.console;
  }
}

TEST(FixedInputs, ShortFileAndUnreadableFreeFormLines) {
  {
    ProgramFolder folder;
    write_inputs(folder, "climate.txt\n(1x,i4,12f7.2)\ngrid.txt\n(f9.2,f8.2)\nlatlon\nheaders.txt\n1931 1980\n");
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(ends_with(run.console,
                          "\nERROR READING RUN TIME PARAMETERS FILE: params.txt\n"
                          "THE FILE ENDS BEFORE LINE  8, WHICH MUST HOLD THE FIRST AND LAST YEARS OF THE "
                          "VERIFICATION PERIOD (2 WHOLE NUMBERS FROM -9999 TO 9999)\n" +
                              fatal_v2))
        << run.console;
  }
  {
    // A period with one year must not take its last year from line 8.
    ProgramFolder folder;
    write_inputs(folder, parameters_file({{7, "1931"}}, {standard_test}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(ends_with(run.console,
                          "\nERROR READING RUN TIME PARAMETERS FILE: params.txt\n"
                          "LINE  7 MUST HOLD THE FIRST AND LAST YEARS OF THE CALIBRATION PERIOD (2 WHOLE NUMBERS "
                          "FROM -9999 TO 9999)\n"
                          "OFFENDING LINE: 1931\n" +
                              fatal_v2))
        << run.console;
  }
  {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({{17, "half"}}, {standard_test}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.console.find("LINE 17 MUST HOLD THE MINIMUM CORRELATION BETWEEN NESTS (1 NUMBER)\n"
                               "OFFENDING LINE: half\n"),
              std::string::npos);
  }
  {
    // A file that ends right after line 19 runs no test.
    ProgramFolder folder;
    write_inputs(folder, parameters_file());
    ProgramRun run = folder.run(open_params + "\n");
    // The run still ends normally, with the stabilisation message as the last one before the
    // closing.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console.find("Test:"), std::string::npos);
    EXPECT_NE(run.console.find("\nNo spline variance stabilization is being applied.\n"
                               "\nTerminat hora diem"),
              std::string::npos);
  }
}

TEST(FixedInputs, UnreadableRecordFormats) {
  for (int line : {2, 4}) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({{line, "(1x,i4,12q7.2)"}}, {}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 1) << line;
    EXPECT_TRUE(ends_with(run.console, "\nCANNOT UNDERSTAND THE RECORD FORMAT ON LINE  " + std::to_string(line) +
                                           " OF THE RUN TIME PARAMETERS FILE:\n(1x,i4,12q7.2)\n" + fatal_v2))
        << run.console;
  }
}

TEST(TestLines, EchoCorrectsSave) {
  ProgramFolder folder;
  // A SAVE of 7 is accepted and shown as 1 in the echo of test 1.
  const std::string save7 =
      "PDSI    300    1   1700     5     1      2     90      1      2      7   0.000      0       0";
  // A blank line between the tests, and a trailing one, are not tests.
  write_inputs(folder, parameters_file({}, {save7, "", standard_test, "   "}));
  ProgramRun run = folder.run(open_params + "\n");
  EXPECT_EQ(run.status, 0);
  const std::string heading =
      "\n              DVAR  MON   DIST  MINS  MINFY  MINC  ARMOD  NLAG  SCREEN  NTAIL  SCALE  SAVE    WGT   HPLP   "
      "NBOOT\n";
  // With HPLP 0, each test is preceded by these two messages.
  const std::string hplp =
      "\nNo time-dependent reconstruction is being done.\n\nNo spline high-pass or low-pass filtering applied.\n";
  const std::string first = hplp + heading +
                            " Test:   1    PDSI  JJA    300    1   1700     5     1      2     90      1      2      1"
                            "   0.000      0       0\n";
  const std::string second = hplp + heading +
                             " Test:   2    PDSI  JJA    300    1   1700     5     1      2     90      1      2      2"
                             "   0.000      0       0\n";
  std::string shown = before_finish(run.console);
  std::size_t at = shown.find(first);
  ASSERT_NE(at, std::string::npos) << run.console;
  EXPECT_NE(shown.find(second, at + first.size()), std::string::npos) << run.console;
  // Only the two non-blank lines became tests.
  EXPECT_EQ(shown.find(" Test:   3"), std::string::npos);
  // The start time is taken once the first test reaches its grid points.
  std::size_t started = shown.rfind("\nRun started on:  ");
  ASSERT_NE(started, std::string::npos);
  // 18 skips the newline and the Run started on: prefix with its two spaces; the 24 characters
  // after it must not be blank.
  EXPECT_NE(shown.substr(started + 18, 24), blank_date);
}

TEST(TestLines, HighAndLowPassMessages) {
  ProgramFolder folder;
  // A positive HPLP asks for high-pass filtering and a negative one for low-pass, at its
  // magnitude.
  write_inputs(folder, parameters_file({}, {"PDSI    300    1   1700     5     1      2     90      1      2      2   0.000     50       0",
                                            "PDSI    300    1   1700     5     1      2     90      1      2      2   0.000    -20       0"}));
  ProgramRun run = folder.run(open_params + "\n");
  EXPECT_NE(run.console.find("\nOsborn-Briffa time-dependent climate reconstruction:\n"
                             "Spline high-pass filtering is applied:    50 years\n"),
            std::string::npos);
  EXPECT_NE(run.console.find("\nOsborn-Briffa time-dependent climate reconstruction:\n"
                             "Spline low-pass filtering is applied:     20 years\n"),
            std::string::npos);
}

TEST(TestLines, BootstrapLimit) {
  const std::string nboot_line = "PDSI    300    1   1700     5     1      2     90      1      2      2   0.000      0";
  {
    ProgramFolder folder;
    // 301 replications run; 302 stops with status 3, and so does -302, so the limit applies to the
    // magnitude.
    write_inputs(folder, parameters_file({}, {nboot_line + "     301"}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 0);
  }
  for (const char* nboot : {"     302", "    -302"}) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, {nboot_line + nboot}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 3) << nboot;
    // The limit message is followed at once by the closing sequence with a blank start time, since
    // no test began.
    EXPECT_NE(before_finish(run.console)
                  .find("\n> You are trying to perform more than the maximum allowable number of VEVozi "
                        "replications:     301\n"
                        "> The program will not work. Reduce the VEVozi replications to this maximum or\n"
                        "> get Qo to enlarge the maximum number to run. Say PLEASE and buy Qo a beer.\n" +
                        closing_console(blank_date)),
              std::string::npos)
        << run.console;
    // The stop on the first test line closes into channel 11's default file.
    EXPECT_TRUE(folder.exists("FOR011.DAT"));
  }
}

TEST(TestLines, LettersInDist) {
  ProgramFolder folder;
  write_inputs(folder, parameters_file({}, {standard_test,
                                            "PDSI    3x0    1   1700     5     1      2     90      1      2      2   0.000      0       0"}));
  ProgramRun run = folder.run(open_params + "\n");
  // Letters in a numeric column fail the read of that test line, giving status 1 and the second
  // fatal tag, naming test 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(ends_with(run.console, "\nERROR READING PARAMETER FILE NTEST LINE:   2\n" + fatal_d2)) << run.console;
}

TEST(TestLines, UnusableValuesAreRefused) {
  // Columns:       DVAR DIST  MINS MINFY  MINC ARMOD  NLAG SCREEN NTAIL SCALE  SAVE     WGT  HPLP   NBOOT
  struct Case {
    const char* line;
    const char* key;
    const char* allowed;
  };
  // Each case keeps standard_test except for one column out of range; placed second, its message
  // names test 2, and the refusal ends with status 2.
  const Case cases[] = {
      {"PDSI    300    1   1700     5     2      2     90      1      2      2   0.000      0       0", "ARMOD",
       "must be -1, 0 or 1."},
      {"PDSI    300    1   1700     5     1      0     90      1      2      2   0.000      0       0", "NLAG",
       "must be 1, 2, 3, -2 or -3."},
      {"PDSI    300    1   1700     5     1     -1     90      1      2      2   0.000      0       0", "NLAG",
       "must be 1, 2, 3, -2 or -3."},
      {"PDSI    300    1   1700     5     1      2    100      1      2      2   0.000      0       0", "SCREEN",
       "must be 0 to 99."},
      {"PDSI    300    1   1700     5     1      2     90      0      2      2   0.000      0       0", "NTAIL",
       "must be 2, 1 or -1."},
      {"PDSI    300    1   1700     5     1      2     90      1      3      2   0.000      0       0", "SCALE",
       "must be 1 or 2."},
      {"PDSI    300    1   1700     5     1      2     90      1      2      2   2.001      0       0", "WGT",
       "must be 0.0 to 2.0."},
      {"PDSI    300    1   1700     5     1      2     90      1      2      2  -0.500      0       0", "WGT",
       "must be 0.0 to 2.0."},
      {"PDSI    -10    1   1700     5     1      2     90      1      2      2   0.000      0       0", "DIST",
       "must be 0 to 99999."},
      {"PDSI 100000    1   1700     5     1      2     90      1      2      2   0.000      0       0", "DIST",
       "must be 0 to 99999."},
      {"PDSI    300 1000   1700     5     1      2     90      1      2      2   0.000      0       0", "MINS",
       "must be 0 to 999."},
      {"PDSI    300    1   1700     5     1      2     90      1      2      2   0.000      0       9", "NBOOT",
       "must be 0, 10 or more, or -10 or less."},
      {"PDSI    300    1   1700     5     1      2     90      1      2      2   0.000      0      -1", "NBOOT",
       "must be 0, 10 or more, or -10 or less."},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, {standard_test, c.line}));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 2) << c.line;
    EXPECT_TRUE(ends_with(run.console, std::string("\nInadmissible test  2 setting ") + c.key + ": " + c.allowed +
                                           " Fix it!\n\n"))
        << c.line << "\n" << run.console;
  }
}

TEST(TestLines, MoreTestsThanTheLimit) {
  // Nine test lines, the limit, all run; a tenth stops the run with status 3 before test 10 is
  // echoed.
  std::vector<std::string> tests(9, standard_test);
  {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, tests));
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.console.find(" Test:   9 "), std::string::npos);
  }
  tests.push_back(standard_test);
  ProgramFolder folder;
  write_inputs(folder, parameters_file({}, tests));
  ProgramRun run = folder.run(open_params + "\n");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.console.find(" Test:  10 "), std::string::npos);
  EXPECT_NE(run.console.find("\n> You are trying to run more than the maximum allowable number of ensemble members:       9\n"
                             "> The program will not work. Reduce the number of test lines to this maximum or\n"
                             "> get Qo to enlarge the maximum number to run. Say PLEASE and buy Qo a beer.\n"
                             "\nTerminat hora diem"),
            std::string::npos)
      << run.console;
}

TEST(GridCoordinates, TenPointsAndEleven) {
  std::string grid;
  // Ten copies of one point, the most the program accepts.
  for (int k = 0; k < 10; ++k) grid += "    35.60 -110.77\n";
  {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, {}));
    folder.write("grid.txt", grid);
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("Total number of climate grid points read         ==>    10\n"
                               "Number of climate grid points to process         ==>    10\n"),
              std::string::npos);
  }
  ProgramFolder folder;
  write_inputs(folder, parameters_file({}, {}));
  folder.write("grid.txt", grid + "    35.60 -110.77\n");
  ProgramRun run = folder.run(open_params + "\n");
  // An eleventh point stops with status 3 through the closing sequence, which writes the listing
  // file.
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(before_finish(run.console)
                .find("\n> You are trying to read in more than the maximum allowable grid points:      10\n"
                      "> The program will not work. Reduce the number of grid points to this maximum or\n"
                      "> get Qo to enlarge the maximum number to process. Say PLEASE and buy Qo a beer.\n" +
                      closing_console(blank_date)),
            std::string::npos)
      << run.console;
  EXPECT_TRUE(folder.exists("FOR011.DAT"));
}

TEST(GridCoordinates, ReadErrors) {
  struct Case {
    const char* format;
    const char* grid;
    std::string tail;
  };
  // In fixed format, the bad record is echoed with 84 trailing spaces. In list-directed format (*)
  // the echo is empty, as it is for an empty file and for a point cut short at the end of the
  // file.
  const Case cases[] = {
      {"(f9.2,f8.2)", "    35.60 -110.77\n   north  -110.8\n",
       "\nERROR READING GRID COORDINATES FILE:    north  -110.8" + std::string(84, ' ') + "\n"},
      {"*", "35.6, -110.77\nnorth -110.8\n", "\nERROR READING GRID COORDINATES FILE: \n"},
      // A point cut short by the end of the file.
      {"*", "35.6 -110.77\n33.8\n", "\nERROR READING GRID COORDINATES FILE: \n"},
      {"(f9.2,f8.2)", "", "\nERROR READING GRID COORDINATES FILE: \n"},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({{4, c.format}}, {}));
    folder.write("grid.txt", c.grid);
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 1) << c.grid;
    EXPECT_TRUE(ends_with(run.console, c.tail + fatal_v2)) << c.grid << "\n" << run.console;
  }
}

TEST(HeaderList, SpacingAndReadErrorsEndTheRun) {
  ProgramFolder folder;
  write_inputs(folder, parameters_file({}, {}));
  folder.write("headers.txt",
               testing::example_header + "\n"
               "AZ    AZ515    PSME   1600  1987   32 25x -110 44   AZ515 PSME az515.crn\n"
               "AZ    AZ531    PSME   16x8  1987   32 13  -110 33   AZ531 PSME az531.crn\n");
  ProgramRun run = folder.run(open_params + "\n");
  EXPECT_EQ(run.status, 3);
  const std::string expected =
      "\nTree-ring header file opened                     ==> headers.txt\n"
      "\n Header spacing test error:   XXXX      XXX    XX     XX    XX   X  XX    X  XXX\n"
      " Header line number      2: AZ    AZ515    PSME   1600  1987   32 25x -110 44   AZ515 PSME az515.crn\n"
      " An error was found comparing the spacing of header information vs what it must be. See X spacing above.\n"
      "\n Header numeric read error:   XXXX      XXX    XX     XX    XX   X  XX    X  XXX\n"
      " Header line number      3: AZ    AZ531    PSME   16x8  1987   32 13  -110 33   AZ531 PSME az531.crn\n"
      " An error was found trying to read in either the years or the latitude/longitude degrees/minutes data.\n"
      "Number of tree-ring header formats checked       ==>    3\n"
      "\n> Tree-ring header line errors have been encountered. Fix them both in the header file\n"
      "> and in the headers of the tree-ring series themselves.\n\n" +
      closing_console(blank_date);
  EXPECT_TRUE(ends_with(before_finish(run.console), expected)) << run.console;
  // The stop comes before the calibration period is echoed.
  EXPECT_EQ(run.console.find("Calibration period"), std::string::npos);
}

TEST(HeaderList, FiveHundredLinesAndFiveHundredOne) {
  std::string list;
  // 500 header lines are read; a 501st stops the run with status 3.
  for (int k = 0; k < 500; ++k) list += testing::example_header + "\n";
  {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, {}));
    folder.write("headers.txt", list);
    ProgramRun run = folder.run(open_params + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("Number of tree-ring header formats checked       ==>  500\n"
                               "Number of tree-ring headers formally read        ==>  500\n"),
              std::string::npos);
  }
  ProgramFolder folder;
  write_inputs(folder, parameters_file({}, {}));
  folder.write("headers.txt", list + testing::example_header + "\n");
  ProgramRun run = folder.run(open_params + "\n");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.console.find(
                "\n> You are trying to read in more than the maximum allowable tree-ring series headers:     501\n"
                "> The program will not work. Reduce the number of tree-ring series headers to read in or\n"
                "> get Qo to enlarge the maximum number to process. Say PLEASE and buy Qo a beer.\n"),
            std::string::npos)
      << run.console;
}

TEST(ExampleSet, RunsThroughTheTestLines) {
  ProgramFolder folder;
  // Copies the small example set from the source tree, including answers.txt, which drives the
  // run.
  const std::filesystem::path example = std::filesystem::path(QUORVANE_SOURCE_DIR) / "examples" / "small";
  for (const auto& entry : std::filesystem::directory_iterator(example)) {
    std::filesystem::copy_file(entry.path(), folder.path() / entry.path().filename());
  }
  // A zero status and the first test's echo show that the example answers reach the test lines.
  ProgramRun run = folder.run(folder.read("answers.txt"));
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find(" Test:   1 "), std::string::npos);
  EXPECT_TRUE(ends_with(run.console, "*** Exeunt NRQ_v2o3r8a6_VEVozi ***\n"));
}

TEST(ProgramEnd, AnInternalCheckThatFailsEndsWithItsMessage) {
  // The clock is the seam: a consistency check that throws, as the guards of
  // the numerical routines do, before the run closes and in its first test.
  struct Case {
    const char* what;
    std::string answers;
  };
  // The answer n reaches the clock when the run closes; open_params reaches it when the first test
  // starts.
  const Case cases[] = {{"before any test", "n\n"}, {"in the first test, files open", open_params}};
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, {standard_test}));
    std::istringstream in(c.answers);
    std::ostringstream out;
    // run_program is called directly with in-memory streams, the folder, and a clock that throws
    // instead of giving the time.
    const int status = run_program(in, out, folder.path(), [] () -> std::string {
      throw std::invalid_argument("clock: a check that failed");
    });
    // A thrown check gives status 6, the INTERNAL ERROR line and the first fatal tag, with no
    // closing text on the console or in any file.
    EXPECT_EQ(status, 6) << c.what;
    EXPECT_TRUE(ends_with(out.str(), "\nINTERNAL ERROR: clock: a check that failed\n" + fatal_v2))
        << c.what << "\n" << out.str();
    EXPECT_EQ(out.str().find("Terminat hora diem"), std::string::npos) << c.what;
    for (const std::string& name : folder.files()) {
      EXPECT_EQ(folder.read(name).find("Terminat hora diem"), std::string::npos) << c.what << ": " << name;
    }
  }
}

TEST(ProgramEnd, AListingThatCannotBeWrittenGetsNoClosingLines) {
  // Channel 11's default file takes the closing lines when no test opened a
  // listing; on a full disk the run says so instead of claiming its end.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // Eleven points, one past the limit, cause the limit stop that then writes the listing.
  std::string eleven_points;
  for (int k = 0; k < 11; ++k) eleven_points += "    35.60 -110.77\n";
  struct Case {
    const char* what;
    std::string answers;
    std::string grid;
    std::string before;  // what the console shows just before the message
  };
  // The first case closes after the first answer, the second after the grid limit stop; both must
  // write their closing lines to the listing file.
  const Case cases[] = {
      {"the first answer ends the run", "n\n", "", first_question},
      {"a limit stop", open_params + "\n", eleven_points, "Say PLEASE and buy Qo a beer.\n"},
  };
  for (const Case& c : cases) {
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, {}));
    if (!c.grid.empty()) folder.write("grid.txt", c.grid);
    // A listing file linked to /dev/full opens but fails on write with ENOSPC.
    std::filesystem::create_symlink("/dev/full", folder.path() / "FOR011.DAT");
    ProgramRun run = folder.run(c.answers);
    // The failed write ends with status 5 and the system error text right after the last thing
    // shown.
    EXPECT_EQ(run.status, 5) << c.what;
    EXPECT_TRUE(ends_with(run.console, c.before + "\nERROR WRITING RESULT FILE: FOR011.DAT (" +
                                           std::strerror(ENOSPC) + ")\n" + fatal_v2))
        << c.what << "\n" << run.console;
  }
}

TEST(ProgramEnd, AConsoleThatCannotBeWrittenGivesAFailedStatus) {
  struct Case {
    const char* what;
    std::string output;
    int error;
  };
  // Standard output that is full fails with ENOSPC, and one that is closed fails with EBADF; both
  // give status 5.
  const Case cases[] = {{"standard output full", "/dev/full", ENOSPC}, {"standard output closed", "&-", EBADF}};
  for (const Case& c : cases) {
    // Skips the full-device case where /dev/full does not exist.
    if (c.output == "/dev/full" && !std::filesystem::exists("/dev/full")) continue;
    ProgramFolder folder;
    write_inputs(folder, parameters_file({}, {standard_test}));
    ProgramRun run = folder.run_with_output(open_params, c.output);
    EXPECT_EQ(run.status, 5) << c.what;
    // The banner is the first thing the program says, so nothing else is
    // done: the error stream tells why, and no test has begun.
    EXPECT_EQ(run.console, "\nERROR WRITING TO THE CONSOLE (" + std::string(std::strerror(c.error)) + ")\n") << c.what;
    // Nothing ran past the banner, so no listing file is written.
    EXPECT_FALSE(folder.exists("FOR011.DAT")) << c.what;
  }
}

}  // namespace
}  // namespace quorvane
