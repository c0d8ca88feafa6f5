// Whole-program runs that build the run-time parameters file by dialogue and
// then read it back: the file the dialogue writes must run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run/program_fixture.hpp"

namespace quorvane {
namespace {

using testing::ProgramFolder;
using testing::ProgramRun;
using testing::write_inputs;

// Start-up answers that lead to the dialogue: "n" to "Use existing run time
// parameters file?".
const std::string roll_own = "y\nn\nn\nn\nn\n";

// Joins the answers, one per line, into the text the run reads as standard input.
std::string answers(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Lines 1 to 18 for the inputs of `write_inputs`, with the given mask.
std::vector<std::string> settings_answers(const std::string& mask) {
  // The mask is the twelfth answer; the file names match those that write_inputs provides.
  return {"climate.txt", "(1x,i4,12f7.2)", "grid.txt", "(f9.2,f8.2)", "1", "headers.txt", "1931", "1980", "1895",
          "1930",        "1",              mask,       "n",           "1", "n", "n",           "",     "0.5",  ""};
}

std::vector<std::string> test_answers(const std::string& dist, const std::string& save) {
  // Fourteen answers per test line, with DVAR first; DIST is the second and SAVE the eleventh, the
  // two values the tests vary.
  return {"PDSI", dist, "1", "1700", "5", "1", "2", "90", "1", "2", save, "0", "", "0"};
}

const std::string heading =
    "\n              DVAR  MON   DIST  MINS  MINFY  MINC  ARMOD  NLAG  SCREEN  NTAIL  SCALE  SAVE    WGT   HPLP   "
    "NBOOT\n";

std::string test_echo(int number, const std::string& season, const std::string& dist, const std::string& save) {
  // Expected echo of one test read back from the new file; only the test number, season, DIST and
  // SAVE vary.
  return heading + " Test:   " + std::to_string(number) + "    PDSI  " + season + "    " + dist +
         "    1   1700     5     1      2     90      1      2      " + save + "   0.000      0       0\n";
}

// Mask 00000113 gives the JJA season; one test is entered, and the final n declines another.
TEST(DialogueRoundTrip, SeasonOneTest) {
  ProgramFolder folder;
  write_inputs(folder, "");
  std::vector<std::string> script = settings_answers("00000113");
  for (const std::string& answer : test_answers("300", "2")) script.push_back(answer);
  script.push_back("n");
  ProgramRun run = folder.run(roll_own + answers(script));
  EXPECT_EQ(run.status, 0) << run.console;
  const std::string& console = run.console;
  // Searches start at this message, so the echoes found come from the run of the new file and not
  // from the dialogue.
  const std::size_t ready = console.find("\nOkay, you are ready to rock and roll!\n");
  ASSERT_NE(ready, std::string::npos) << console;
  // The settings echo of the run, read from the new file.
  for (const char* echo : {"\nClimate variable file opened                     ==> climate.txt\n",
                           "Climate variable format to use                   ==> (1x,i4,12f7.2)\n",
                           "Lat-Lon coordinates order read                   ==> latlon\n",
                           "\nCalibration period first and last years          ==>  1931  1980\n",
                           "\nSeason to be reconstructed: Months  6  8  JJA\n",
                           "\nMinimum acceptible correlation between nests:  0.50\n"}) {
    EXPECT_NE(console.find(echo, ready), std::string::npos) << echo << "\n" << console.substr(ready);
  }
  EXPECT_NE(console.find(test_echo(1, "JJA", "300", "2"), ready), std::string::npos) << console.substr(ready);
  // Only one test was entered, so there is no second echo.
  EXPECT_EQ(console.find(" Test:   2"), std::string::npos);
  // The dialogue saved the parameters under this name.
  EXPECT_TRUE(folder.exists("NRQ_d2o3v8e_Params_File.txt"));
}

TEST(DialogueRoundTrip, MonthThreeTests) {
  ProgramFolder folder;
  write_inputs(folder, "");
  // Mask 0000001 selects July alone, echoed as months 7 to 7, JUL.
  std::vector<std::string> script = settings_answers("0000001");
  const std::vector<std::pair<std::string, std::string>> tests = {{"300", "2"}, {"250", "1"}, {"200", "0"}};
  for (std::size_t k = 0; k < tests.size(); ++k) {
    for (const std::string& answer : test_answers(tests[k].first, tests[k].second)) script.push_back(answer);
    // Between tests, both y and Y ask for another; the blank after the third adds none, as the
    // absent Test 4 shows.
    script.push_back(k + 1 < tests.size() ? (k == 0 ? "y" : "Y") : "");
  }
  ProgramRun run = folder.run(roll_own + answers(script));
  EXPECT_EQ(run.status, 0) << run.console;
  const std::size_t ready = run.console.find("\nOkay, you are ready to rock and roll!\n");
  ASSERT_NE(ready, std::string::npos) << run.console;
  EXPECT_NE(run.console.find("\nSeason to be reconstructed: Months  7  7  JUL\n", ready), std::string::npos);
  std::size_t at = ready;
  for (std::size_t k = 0; k < tests.size(); ++k) {
    // Each search starts from the previous match, so the three echoes must appear in order.
    at = run.console.find(test_echo(static_cast<int>(k) + 1, "JUL", tests[k].first, tests[k].second), at);
    ASSERT_NE(at, std::string::npos) << k << "\n" << run.console.substr(ready);
  }
  EXPECT_EQ(run.console.find(" Test:   4"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
