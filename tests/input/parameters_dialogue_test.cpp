/*
 * Exercises menu, the dialogue that builds the runtime parameters file, by feeding it scripted
 * console answers and reading back the file it writes on channel 8. run_menu joins a script's
 * answers into one input stream, runs menu in a fresh temporary folder and gathers the console
 * text, the file's bytes, the first line read afterwards and any Stop thrown. Expected files are
 * built with line, which puts each value in columns 1 to 95 and its comment from column 96.
 * replaced and until derive the other scripts from season_script, one complete set of accepted
 * answers.
 */
#include "input/parameters_dialogue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "build_limits.hpp"
#include "platform/stop.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The channel that run_menu opens the file on and passes to menu.
constexpr int channel = 8;
constexpr const char* file_name = "NRQ_d2o3v8e_Params_File.txt";
// The column titles of the runtime values, written to the file as a line of their own and shown on
// the console before those questions.
constexpr const char* column_header =
    "DVAR   DIST  MINS  MINFY  MINC  ARMOD  NLAG  SCREEN  NTAIL  SCALE  SAVE    WGT   HPLP   NBOOT";

// A prompt: "==> " from column 55.
std::string prompt(std::string text) {
  // Padding to 54 characters puts "==> " in columns 55 to 58.
  text.resize(54, ' ');
  return text + "==> ";
}

// One answer of a script, named by the question it answers.
struct Answer {
  // key only locates answers for replaced and until; menu sees only text.
  std::string key;
  std::string text;
};
using Script = std::vector<Answer>;

// A file line: the value from column 1, the comment from column 96.
std::string line(const std::string& value, const std::string& comment) {
  // resize pads a short value with blanks and cuts a long one, so the comment always starts at
  // index 95, column 96.
  std::string text = value;
  text.resize(95, ' ');
  return text + comment + "\n";
}

class Folder {
 public:
  // The atomic counter gives each Folder within a process its own path, so several runs in one
  // test do not collide.
  Folder() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("quorvane_menu_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // The error_code overload keeps the destructor from throwing when removal fails.
  ~Folder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }
  bool exists() const { return fs::exists(path_ / file_name); }
  // An absent file yields an empty string, which is what the tests compare after the file has been
  // deleted.
  std::string read() const {
    std::ifstream in(path_ / file_name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path path_;
};

struct Outcome {
  std::string console;
  std::string file;           // the file's bytes after the dialogue
  std::string first_line;     // the first line read after the dialogue's rewind
  bool file_exists = false;
  // Set only when menu threw; first_line then keeps its empty value.
  std::optional<Stop> stop;
};

// Runs the dialogue on the answers; the end of the script is the end of input.
Outcome run_menu(const Script& script, bool end_with_newline = true) {
  std::string input;
  for (std::size_t k = 0; k < script.size(); ++k) {
    input += script[k].text;
    // Answers are joined with line ends; with end_with_newline false the last answer has none, so
    // input ends inside its line.
    if (end_with_newline || k + 1 < script.size()) input += "\n";
  }
  Folder folder;
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out);
  Outcome outcome;
  {
    Channels channels(folder.path());
    // The file is created empty before menu runs, so the dialogue writes into a channel that is
    // already open.
    channels.open_new(channel, file_name);
    try {
      menu(console, channels, channel, max_passes);
      outcome.first_line = channels.read_line(channel).value_or("<none>");
    } catch (const Stop& stop) {
      outcome.stop = stop;
    }
    channels.close_all();
  }
  outcome.console = out.str();
  outcome.file_exists = folder.exists();
  outcome.file = folder.read();
  return outcome;
}

// Every question answered once: a season, one test line (the example line of
// the guide).
const Script season_script = {
    {"climate_file", "Qel_PDSI_RegEM_534.txt"},
    {"climate_format", "(1x,i4,12f7.2)"},
    {"latlon_file", "Qel_PDSI_xy_534.txt"},
    {"latlon_format", "(f9.2,f8.2)"},
    {"order", "1"},
    {"header_file", "High_Asia_Crns_List.txt"},
    {"cal_first", "1951"},
    {"cal_last", "1989"},
    {"ver_first", "1920"},
    {"ver_last", "1950"},
    {"ar_period", "1"},
    {"mask", "00000113"},
    {"anomalies", ""},
    {"order_criterion", "2"},
    {"backtrack", "n"},
    {"power", "N"},
    {"hipass", ""},
    {"min_corr", "0.5"},
    {"stabilize", ""},
    {"dvar", "PDSI"},
    {"dist", "500"},
    {"mins", "1"},
    {"minfy", "1800"},
    {"minc", "5"},
    {"armod", "0"},
    {"nlag", "2"},
    {"screen", "90"},
    {"ntail", "2"},
    {"scale", "2"},
    {"save", "2"},
    {"wgt", "0.0"},
    {"hplp", ""},
    {"nboot", "300"},
    {"another", ""},
};

// What season_script must produce: order 1 becomes latlon, the possible mask months precede the
// selected ones, empty answers give NO or 0, 0.5 is written 0.50, and the runtime values fill
// fixed-width columns under column_header.
const std::string season_file =
    line("Qel_PDSI_RegEM_534.txt", "!climate field to reconstruct") +
    line("(1x,i4,12f7.2)", "!climate field read format") +
    line("Qel_PDSI_xy_534.txt", "!climate field grid point LAT/LON file") +
    line("(f9.2,f8.2)", "!lat/lon coordinates read format") +
    line("latlon", "!lat/lon coordinates order read in") +
    line("High_Asia_Crns_List.txt", "!tree-ring data header file name") +
    line("1951 1989", "!calibration period first and last years") +
    line("1920 1950", "!verification period first and last years") +
    line("1", "!climate AR model: none (0) calib (1) entire (2)") +
    line("JFMAMJJASONDJFMAMJJASOND", "!possible climate mask months") +
    line("00000113", "!selected climate mask months") +
    line("NO ", "!reconstruct climate data anomalies?") +
    line("2", "!model order choice: t=1:1, AIC:2, BIC:3") +
    line("NO ", "!backtrack to best verified model?") +
    line("NO ", "!adaptive power transformation used?") +
    line("0", "!high-pass filter tree rings: spline in yrs") +
    line("0.50", "!minimum correlation between first & other nests") +
    line("0", "!spline stabilize reconstruction variance?") +
    line(column_header, "!runtime parameters list") +
    line("PDSI    500    1   1800     5     0      2     90      2      2      2   0.000      0     300",
         "!runtime parameters used");

// The script with `answers` given in place of the answer to `key`.
Script replaced(const Script& script, const std::string& key, const std::vector<std::string>& answers) {
  // Every answer to key is replaced by the whole list, so a key that appears twice receives the
  // list twice; a key absent from the script fails the test.
  Script result;
  bool found = false;
  for (const Answer& answer : script) {
    if (answer.key == key) {
      for (const std::string& text : answers) result.push_back({key, text});
      found = true;
    } else {
      result.push_back(answer);
    }
  }
  EXPECT_TRUE(found) << key;
  return result;
}

// The script up to (not including) the answer to `key`.
Script until(const Script& script, const std::string& key) {
  // A missing key fails the test and yields the whole script.
  Script result;
  for (const Answer& answer : script) {
    if (answer.key == key) return result;
    result.push_back(answer);
  }
  ADD_FAILURE() << key;
  return result;
}

TEST(ParametersDialogue, SeasonOneTestWrittenByteForByte) {
  Outcome outcome = run_menu(season_script);
  ASSERT_FALSE(outcome.stop) << outcome.console;
  EXPECT_EQ(outcome.file, season_file);
  // Rewound: the run reads the first line at once.
  std::string first = line("Qel_PDSI_RegEM_534.txt", "!climate field to reconstruct");
  // read_line returns the line without its line end.
  first.pop_back();
  EXPECT_EQ(outcome.first_line, first);
  // The first '!' at index 95 puts the comments in column 96.
  EXPECT_EQ(outcome.file.find('!'), 95u);

  // rfind with position 0 below matches only at the very start, so it checks that the console
  // begins with the guide.
  const std::string& console = outcome.console;
  // The guide, the prompts at column 55 and the closing line.
  EXPECT_EQ(console.rfind("\nHere is what an input runtime parameter file looks like as a guide:\n\n"
                          "Qel_PDSI_RegEM_534.txt",
                          0),
            0u);
  // The guide's comments differ from those written to the file: lowercase lat/lon here, and a 50%
  // spline for the filter.
  EXPECT_NE(console.find(line("Qel_PDSI_xy_534.txt", "!climate field grid point lat/lon file")), std::string::npos);
  EXPECT_NE(console.find(line("0", "!high-pass filter tree rings: 50% spline")), std::string::npos);
  EXPECT_NE(console.find("\n\nThis last line of runtime parameters can be repeated for ensemble processing\n"
                         "by varying them as desired. You will be asked for each parameter option now.\n\n" +
                         prompt("Climate field file to reconstruct (/ to quit)")),
            std::string::npos);
  EXPECT_NE(console.find("\nEnter the calibration period years:\n" + prompt("          First year")), std::string::npos);
  EXPECT_NE(console.find(std::string("\n").append(prompt("       Use the ENTIRE LENGTH        (2)"))),
            std::string::npos);
  // Input is not echoed: the blank line before a question ends the prompt's line.
  EXPECT_NE(console.find("==> \nEnter your climate mask now (type H for help):\n"
                         "JFMAMJJASONDJFMAMJJASOND: Possible Climate Mask Months\n>"),
            std::string::npos);
  // The column titles are shown indented by one blank before the runtime questions.
  EXPECT_NE(console.find("\nRuntime variables to add in now:\n " + std::string(column_header) + "\n"),
            std::string::npos);
  EXPECT_NE(console.find(std::string("\n").append(prompt("Maximum is currently set to 300"))), std::string::npos);
  EXPECT_NE(console.find("==> \n" + prompt("Add another set of runtime parameters? y/<n>")), std::string::npos);
  // Nothing follows the last prompt but a line end and the closing line.
  EXPECT_TRUE(console.ends_with("==> \nOkay, you are ready to rock and roll!\n")) << console;
  // Every prompt's "==> " starts in column 55.
  // (Input is not echoed, so a prompt's line starts after the last line end
  // or after the prompt before it.)
  std::size_t start = 0;
  // start is where the current prompt begins: after the last line end before it, or right after
  // the previous "==> " when no line end lies between them, as when two prompts share a console
  // line.
  for (std::size_t at = 0; (at = console.find("==> ", at)) != std::string::npos; at += 4) {
    std::size_t end = console.rfind('\n', at);
    if (end != std::string::npos && end + 1 > start) start = end + 1;
    // A distance of 54 from the start of the prompt means that "==> " begins in column 55.
    EXPECT_EQ(at - start, 54u) << console.substr(start, at - start);
    start = at + 4;
  }
}

// A one-month mask, the free-form coordinates, every switch on, cutoffs and
// three test lines ("y" and then "Y" to add another).
TEST(ParametersDialogue, MonthThreeTestsAndEverySwitch) {
  // The defaults and free-form reading: an empty lat/lon format becomes *, order 2 becomes lonlat,
  // "1980, 2000" keeps only 1980, an empty model order choice writes 1, and an empty minimum
  // correlation writes 0.00.
  Script script = {
      {"climate_file", "AZ_pdsi.txt"},
      {"climate_format", "(1x,i4,12f7.2)"},
      {"latlon_file", "AZ_grid.txt"},
      {"latlon_format", ""},
      {"order", "2"},
      {"header_file", "AZ_list.txt"},
      {"cal_first", "1931"},
      {"cal_last", "1980, 2000"},
      {"ver_first", " 1895"},
      {"ver_last", "1930"},
      {"ar_period", "2"},
      {"mask", "0000001"},
      {"anomalies", "Yes"},
      {"order_criterion", ""},
      {"backtrack", "yes"},
      {"power", "n"},
      {"hipass", "y"},
      {"hipass_years", "50"},
      {"min_corr", ""},
      {"stabilize", "Y"},
      {"stabilize_years", "100"},
      // Test 1: the low end of every range.
      {"dvar", "PD"},
      {"dist", "0"},
      {"mins", "1"},
      {"minfy", "-999999"},
      {"minc", "-99999"},
      {"armod", "-1"},
      {"nlag", "-3"},
      {"screen", "0"},
      {"ntail", "-1"},
      {"scale", "1"},
      {"save", "0"},
      {"wgt", "2"},
      {"hplp", "-5"},
      {"nboot", "-300"},
      {"another", "y"},
      // Test 2: the high end.
      {"dvar", "PDSI"},
      {"dist", "99999"},
      {"mins", "999"},
      {"minfy", "9999999"},
      {"minc", "999999"},
      {"armod", "1"},
      {"nlag", "3"},
      {"screen", "99"},
      {"ntail", "2"},
      {"scale", "2"},
      {"save", "2"},
      {"wgt", "1.2345"},
      {"hplp", "99999"},
      {"nboot", "10"},
      {"another", "Y"},
      // Test 3: free-form answers with more on the line.
      {"dvar", "TMAX"},
      {"dist", "250 km"},
      {"mins", "+3"},
      {"minfy", "1700,"},
      {"minc", "0"},
      {"armod", "0"},
      {"nlag", "1"},
      {"screen", "95"},
      {"ntail", "1"},
      {"scale", "1"},
      {"save", "1"},
      {"wgt", ".5"},
      {"hplp", "0"},
      {"nboot", "0"},
      {"another", "n"},
  };
  Outcome outcome = run_menu(script);
  ASSERT_FALSE(outcome.stop) << outcome.console;
  // Values that fill their columns touch. After MINS 1, MINFY -999999 takes all 7 columns and MINC
  // -99999 all 6, giving 1-999999-99999. In the second line, MINS 999, MINFY 9999999 and MINC
  // 999999 run together as 9999999999999999.
  const std::string expected =
      line("AZ_pdsi.txt", "!climate field to reconstruct") + line("(1x,i4,12f7.2)", "!climate field read format") +
      line("AZ_grid.txt", "!climate field grid point LAT/LON file") + line("*", "!lat/lon coordinates read format") +
      line("lonlat", "!lat/lon coordinates order read in") + line("AZ_list.txt", "!tree-ring data header file name") +
      line("1931 1980", "!calibration period first and last years") +
      line("1895 1930", "!verification period first and last years") +
      line("2", "!climate AR model: none (0) calib (1) entire (2)") +
      line("JFMAMJJASONDJFMAMJJASOND", "!possible climate mask months") +
      line("0000001", "!selected climate mask months") + line("YES", "!reconstruct climate data anomalies?") +
      line("1", "!model order choice: t=1:1, AIC:2, BIC:3") + line("YES", "!backtrack to best verified model?") +
      line("NO ", "!adaptive power transformation used?") +
      line("50", "!high-pass filter tree rings: spline in years") +
      line("0.00", "!minimum correlation between first & other nests") +
      line("100", "!spline stabilize reconstruction variance?") + line(column_header, "!runtime parameters list") +
      line("PD        0    1-999999-99999    -1     -3      0     -1      1      0   2.000     -5    -300",
           "!runtime parameters used") +
      // 1.2345 is 1.23450005 in single precision: it rounds up.
      line("PDSI  99999  9999999999999999     1      3     99      2      2      2   1.235  99999      10",
           "!runtime parameters used") +
      line("TMAX    250    3   1700     0     0      1     95      1      1      1   0.500      0       0",
           "!runtime parameters used");
  EXPECT_EQ(outcome.file, expected);
}

// Answers the run would refuse, or read otherwise, are asked again with a
// message; the accepted answer that follows gives the same file.
TEST(ParametersDialogue, RefusedAnswersAreAskedAgain) {
  struct Case {
    const char* key;
    std::vector<std::string> answers;  // refused ones, then the accepted one
    const char* message;               // shown after each refusal ("" for none)
  };
  // Longer than the 40 and 50 characters allowed for the header list name and for the other file
  // names.
  const std::string name45(45, 'h');
  const std::string name51(51, 'c');
  // Among the refusals: 4294967298 lies beyond every int, min_corr refuses nan and 1e40, and hplp
  // ends with an empty answer that writes 0, as in season_file.
  const Case cases[] = {
      {"climate_file", {"", name51, "Qel_PDSI_RegEM_534.txt"}, "\nEnter a name of 1 to 50 characters. Try again.\n"},
      {"climate_format", {"(1x,i4,6f7.2)", "1x,i4", "", "(1x,i4,12f7.2)"},
       "\nNot a record format of a year and 12 values in 40 columns. Try again.\n"},
      {"latlon_format", {"(f9.2)", "(f9.2,f8.2", "(f9.2,f8.2)"}, "\nNot * or a record format of 2 coordinates in 30 columns. Try again.\n"},
      {"order", {"", "3", "latlon", "1"}, "\nYou did not enter 1 for LAT/LON or 2 for LON/LAT data. Try again!\n"},
      // The run reads the header list name from 40 columns only.
      {"header_file", {name45, "High_Asia_Crns_List.txt"}, "\nEnter a name of 1 to 40 characters. Try again.\n"},
      // Unreadable, then a two-year period: the pair is asked again (the
      // last year of the script follows).
      {"cal_first", {"x", "1951", "1952", "1951"}, ""},
      {"ar_period", {"3", "-1", "one", "4294967298", "1"}, "\nAllowed: 0, 1 or 2. Try again.\n"},
      {"mask", {"00000000", "000001140", "0000011300000000000000000", "00000113"},
       "\nA mask of at most 24 months must select months and end them with 1, 2 or 3. Try again.\n"},
      {"anomalies", {"x", "?", ""}, "\nAllowed: y or n. Try again.\n"},
      {"order_criterion", {"4", "2"}, "\nInadmissible model selection choice. Try again!\n"},
      {"order_criterion", {"x", "2"}, "\nAllowed: 1, 2 or 3. Try again.\n"},
      {"backtrack", {"maybe", "n"}, "\nAllowed: y or n. Try again.\n"},
      {"min_corr", {"1.01", "-0.1", "abc", "nan", "1e40", "0.5"}, "\nAllowed: 0.00 to 1.00. Try again.\n"},
      {"dist", {"-1", "100000", "ten", "2147483648", "500"}, "\nAllowed: 0 to 99999. Try again.\n"},
      {"dist", {"", "", "500"}, ""},  // free form waits for a number
      {"mins", {"0", "1000", "1"}, "\nAllowed: 1 to 999. Try again.\n"},
      {"minfy", {"10000000", "-2147483649", "1800"}, "\nAllowed: -999999 to 9999999. Try again.\n"},
      {"minc", {"1000000", "5"}, "\nAllowed: -99999 to 999999. Try again.\n"},
      {"armod", {"2", "-2", "0"}, "\nAllowed: -1, 0 or 1. Try again.\n"},
      {"nlag", {"-1", "0", "4", "2"}, "\nAllowed: 1, 2, 3, -2 or -3. Try again.\n"},
      {"screen", {"100", "-1", "90"}, "\nAllowed: 0 to 99. Try again.\n"},
      {"ntail", {"0", "-2", "3", "2"}, "\nAllowed: 2, 1 or -1. Try again.\n"},
      {"scale", {"0", "3", "2"}, "\nAllowed: 1 or 2. Try again.\n"},
      {"save", {"3", "-1", "2"}, "\nAllowed: 0, 1 or 2. Try again.\n"},
      {"wgt", {"2.01", "-0.5", "inf", "0"}, "\nAllowed: 0.0 to 2.0. Try again.\n"},
      {"hplp", {"4", "-4", "1", "100000", "5 0", "x", ""},
       "\nAllowed: <RET> or 0, 5 or more, or -5 or less (5 columns). Try again.\n"},
      {"nboot", {"301", "-301", "9", "-9", "1", "300"}, "\nAllowed: 0, 10 to 300 or -300 to -10. Try again.\n"},
      {"dvar", {"PDSI5", "PDSI"}, "\nAllowed: at most 4 characters. Try again.\n"},
  };
  for (const Case& c : cases) {
    // Each case changes only the answers to one question, so the file must still match season_file
    // byte for byte.
    Outcome outcome = run_menu(replaced(season_script, c.key, c.answers));
    ASSERT_FALSE(outcome.stop) << c.key << "\n" << outcome.console;
    EXPECT_EQ(outcome.file, season_file) << c.key;
    if (*c.message != '\0') {
      std::size_t shown = 0;
      // Each refused answer shows the message once, so the count equals the number of answers
      // before the accepted one.
      for (std::size_t at = 0; (at = outcome.console.find(c.message, at)) != std::string::npos; ++at) ++shown;
      EXPECT_EQ(shown, c.answers.size() - 1) << c.key << "\n" << outcome.console;
    }
  }
}

TEST(ParametersDialogue, PeriodsAreAskedAgainAsAPair) {
  // x fails at the first year; 1951 to 1952 spans only 2 years; 10000 lies beyond 9999; the final
  // 1951 pairs with the script's 1989.
  Outcome outcome = run_menu(replaced(season_script, "cal_first", {"x", "1951", "1952", "1951", "10000", "1951"}));
  ASSERT_FALSE(outcome.stop) << outcome.console;
  EXPECT_EQ(outcome.file, season_file);
  const std::string heading = "\nEnter the calibration period years:\n";
  std::size_t headings = 0;
  for (std::size_t at = 0; (at = outcome.console.find(heading, at)) != std::string::npos; ++at) ++headings;
  // One heading for the first asking and one for each of the three refusals.
  EXPECT_EQ(headings, 4u);
  EXPECT_NE(outcome.console.find("==> \nAllowed years: -999 to 9999. Try again.\n"), std::string::npos);
  EXPECT_NE(outcome.console.find("==> \nA period must span at least 3 years, first to last. Try again.\n"),
            std::string::npos);
}

TEST(ParametersDialogue, CutoffsAndTheRangeTheRunAccepts) {
  struct Case {
    const char* key;
    std::vector<std::string> answers;
    std::string written;
    std::string comment;
    const char* message;
  };
  const char* frequency = "\nFrequency response must be .ge. 10 years. Try again.\n";
  // Cutoffs below 10 years draw the frequency message; the stabilising cutoff also refuses 10 to
  // 99 with its own message, yet an empty cutoff after y writes 0 for either question.
  const Case cases[] = {
      // "y" then 50 writes 50 for the high-pass filter ...
      {"hipass", {"y", "50"}, "50", "!high-pass filter tree rings: spline in years", ""},
      {"hipass", {"x", "5", "9", "10"}, "10", "!high-pass filter tree rings: spline in years", frequency},
      {"hipass", {"y", ""}, "0", "!high-pass filter tree rings: spline in yrs", ""},
      // ... but the run refuses a stabilisation cutoff from 1 to 99 years.
      {"stabilize", {"y", "5", "50", "99", "100"}, "100", "!spline stabilize reconstruction variance?",
       "\nAllowed: 100 to 99999 years or <RET>. Try again.\n"},
      {"stabilize", {"yes", "5", ""}, "0", "!spline stabilize reconstruction variance?", frequency},
  };
  for (const Case& c : cases) {
    Outcome outcome = run_menu(replaced(season_script, c.key, c.answers));
    ASSERT_FALSE(outcome.stop) << c.key << "\n" << outcome.console;
    // Only the line of the key's question differs from season_file; its comment reads yrs for 0
    // and years otherwise.
    const std::string old_line = c.key == std::string("hipass")
                                     ? line("0", "!high-pass filter tree rings: spline in yrs")
                                     : line("0", "!spline stabilize reconstruction variance?");
    std::string expected = season_file;
    expected.replace(expected.find(old_line), old_line.size(), line(c.written, c.comment));
    EXPECT_EQ(outcome.file, expected) << c.key;
    if (*c.message != '\0') {
      EXPECT_NE(outcome.console.find(c.message), std::string::npos) << outcome.console;
    }
  }
}

TEST(ParametersDialogue, PowerTransformationIsRefusedForAnomalies) {
  Script script = replaced(season_script, "anomalies", {"y"});
  // Both y and Y are refused while anomalies are on; n is then taken.
  script = replaced(script, "power", {"y", "Y", "n"});
  Outcome outcome = run_menu(script);
  ASSERT_FALSE(outcome.stop) << outcome.console;
  std::string expected = season_file;
  const std::string no = line("NO ", "!reconstruct climate data anomalies?");
  expected.replace(expected.find(no), no.size(), line("YES", "!reconstruct climate data anomalies?"));
  EXPECT_EQ(outcome.file, expected);
  const std::string message = "\nAnomalies are being reconstructed: no power transformation. Try again.\n";
  // The message is found again after its first position, so it appears at least twice.
  EXPECT_EQ(outcome.console.find(message, outcome.console.find(message) + 1) != std::string::npos, true);

  // Without anomalies the transformation is written.
  outcome = run_menu(replaced(season_script, "power", {"yes"}));
  expected = season_file;
  const std::string power = line("NO ", "!adaptive power transformation used?");
  expected.replace(expected.find(power), power.size(), line("YES", "!adaptive power transformation used?"));
  EXPECT_EQ(outcome.file, expected);
}

TEST(ParametersDialogue, MaskHelp) {
  // "h" shows the help; an empty answer to "More help?" shows screens 3 and 4.
  Outcome outcome = run_menu(replaced(season_script, "mask", {"h", "", "", "00000113"}));
  // The second empty answer meets the pause that closes the help, and the mask is given after it.
  ASSERT_FALSE(outcome.stop) << outcome.console;
  EXPECT_EQ(outcome.file, season_file);
  const std::string& console = outcome.console;
  const std::size_t help = console.find(">\nClimate mask help (at least I hope so):\n\n");
  ASSERT_NE(help, std::string::npos) << console;
  EXPECT_NE(console.find("\nJFMAMJJASONDJFMAMJJASOND\n00000000000113\n\nSo December-January-February climate will be "
                         "reconstructed\nby tree rings.\n\nMore help? Y/N: \nHere is another example:\n",
                         help),
            std::string::npos);
  EXPECT_NE(console.find("\n1 year. Capeche?\n\nHit return to return to main program\n\nEnter your climate mask now",
                         help),
            std::string::npos);

  // "N" to "More help?" returns after the second screen, without a pause.
  outcome = run_menu(replaced(season_script, "mask", {"H", "N", "00000113"}));
  EXPECT_EQ(outcome.file, season_file);
  // The example from the later screens never appears.
  EXPECT_EQ(outcome.console.find("000000000111111111112"), std::string::npos);
  EXPECT_NE(outcome.console.find("More help? Y/N: \nEnter your climate mask now"), std::string::npos);
}

TEST(ParametersDialogue, SlashAtEachFileQuestionStopsAtOnce) {
  struct Question {
    const char* key;
    const char* prompt;
    int lines_written;
  };
  const Question questions[] = {{"climate_file", "Climate field file to reconstruct (/ to quit)", 0},
                                {"climate_format", "Climate field file format (/ to quit)", 1},
                                {"latlon_file", "Climate field LAT/LON file to use (/ to quit)", 2},
                                {"latlon_format", "LAT/LON file format (* list read, / quit)", 3},
                                {"header_file", "Tree-ring header file to process (/ to quit)", 5}};
  for (const auto& [key, text, lines_written] : questions) {
    // The answers up to the question, then a slash with more text on its line, then an answer that
    // must never be read.
    Script script = until(season_script, key);
    script.push_back({key, "/ quit"});
    script.push_back({"unread", "more"});
    Outcome outcome = run_menu(script);
    ASSERT_TRUE(outcome.stop) << key;
    // An immediate stop carries no console text and no pause.
    EXPECT_EQ(outcome.stop->kind, Stop::Kind::immediate) << key;
    EXPECT_EQ(outcome.stop->console, "");
    EXPECT_FALSE(outcome.stop->pause);
    // Nothing after the prompt; the lines written so far stay.
    EXPECT_TRUE(outcome.console.ends_with(prompt(text))) << key;
    std::string expected;
    // lines_written counts the file lines written before the question, copied from season_file;
    // header_file comes after five, the order question having written latlon.
    for (std::size_t at = 0, k = 0; k < static_cast<std::size_t>(lines_written); ++k) {
      std::size_t end = season_file.find('\n', at) + 1;
      expected += season_file.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(outcome.file, expected) << key;
  }
}

TEST(ParametersDialogue, ClosedInput) {
  // Where a question has no default, the unfinished file is deleted.
  for (const char* key : {"climate_file", "order", "cal_last", "mask", "dvar", "nboot"}) {
    // Input that ends at any of these questions fails with a fatal stop and deletes the file.
    Outcome outcome = run_menu(until(season_script, key));
    ASSERT_TRUE(outcome.stop) << key;
    EXPECT_EQ(outcome.stop->kind, Stop::Kind::fatal) << key;
    EXPECT_EQ(outcome.stop->console,
              "\nInput ended before the run time parameters file was complete.\n"
              "File deleted                                     ==> NRQ_d2o3v8e_Params_File.txt\n");
    EXPECT_EQ(outcome.stop->pause, std::optional<std::string>("*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***"));
    EXPECT_FALSE(outcome.file_exists) << key;
  }
  // Questions with a default take it: the file is complete.
  Outcome outcome = run_menu(until(season_script, "another"));
  // The answers stop at another, whose default ends the dialogue with the file complete.
  ASSERT_FALSE(outcome.stop) << outcome.console;
  EXPECT_EQ(outcome.file, season_file);
  // A last answer without its line end still counts.
  outcome = run_menu(season_script, false);
  EXPECT_EQ(outcome.file, season_file);
  // Ending in the second test line abandons the file.
  Script two = replaced(season_script, "another", {"y", "TMAX", "300"});
  // The y starts a second test line, and input ends at its second answer.
  outcome = run_menu(two);
  ASSERT_TRUE(outcome.stop);
  EXPECT_FALSE(outcome.file_exists);
}

TEST(ParametersDialogue, TestLinesUpToTheRunsLimit) {
  Script script = until(season_script, "dvar");
  // The answers from dvar to nboot, without the closing another.
  Script test_line(season_script.begin() + static_cast<std::ptrdiff_t>(script.size()), season_script.end() - 1);
  // Each of the mxtst sets is followed by y, so the last y asks for one set more than the run
  // allows.
  for (int k = 0; k < mxtst; ++k) {
    script.insert(script.end(), test_line.begin(), test_line.end());
    script.push_back({"another", "y"});
  }
  Outcome outcome = run_menu(script);
  ASSERT_FALSE(outcome.stop) << outcome.console;
  std::string expected = season_file;
  const std::string test = line("PDSI    500    1   1800     5     0      2     90      2      2      2   0.000      0     300",
                                "!runtime parameters used");
  // season_file holds the first set, and mxtst - 1 identical lines follow it.
  for (int k = 1; k < mxtst; ++k) expected += test;
  EXPECT_EQ(outcome.file, expected);
  char message[80];
  // %2d matches the two-column count in the message.
  std::snprintf(message, sizeof message, "\nAllowed: at most %2d sets of runtime parameters. No more added.\n", mxtst);
  EXPECT_NE(outcome.console.find(message), std::string::npos);
}

}  // namespace
}  // namespace quorvane
