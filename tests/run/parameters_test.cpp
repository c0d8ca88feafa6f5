/*
 * Tests how climate masks are decoded into seasons, how test parameters are range-checked, and how
 * whole program runs behave with settings at and past their limits. decode_season receives masks
 * laid under a 24-letter ruler, and its first month, last month, month count, mask length, divisor
 * and code are compared with the expected values. check_test_parameters must accept both ends of
 * every range, and otherwise throw a Stop of kind inadmissible carrying an exact console message.
 * The extreme-settings test writes a parameters file with one line or one test field changed, runs
 * the program in a fresh folder, and checks the exit status, the console and part of the listing.
 */
#include "run/parameters.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/stop.hpp"
#include "tests/run/program_fixture.hpp"

namespace quorvane {
namespace {

// Two years of month initials, so positions 13 to 24 name the months of the following year.
constexpr const char* ruler = "JFMAMJJASONDJFMAMJJASOND";

TEST(DecodeSeason, MasksUnderTheStandardRuler) {
  struct Case {
    const char* mask;
    int first, last, months, mask_length;
    float divisor;
    const char* code;
  };
  // A 2 or 3 is itself the last month of the run: 3 divides by the month count, giving a mean, and
  // 2 divides by 1, giving a sum. A run ended by 0 or by the end of the mask also divides by the
  // count. Three months spell the ruler letters, two or five months put the count between the
  // first and last letters, and one month gets a month name.
  const Case cases[] = {
      {"00000113", 6, 8, 3, 8, 3.0f, "JJA"},                 // a mean of three months
      {"00000112", 6, 8, 3, 8, 1.0f, "JJA"},                 // the same months summed
      {"0000011300000000", 6, 8, 3, 16, 3.0f, "JJA"},        // zeros into the second year count
      {"00000000000113", 12, 14, 3, 14, 3.0f, "DJF"},
      {"000000000111111111112", 10, 21, 12, 21, 1.0f, "OtS"},
      {"1101", 1, 2, 2, 4, 2.0f, "J2F"},                     // the later "1" is ignored
      {"000001", 6, 6, 1, 6, 1.0f, "JUN"},
      {"0000000000000001", 16, 16, 1, 16, 1.0f, "APR"},      // a month of the following year
      {"0000011113", 6, 10, 5, 10, 5.0f, "J5O"},
      {"000000000000000000000013", 23, 24, 2, 24, 2.0f, "N2D"},  // the run ends at position 24
      {"00000000000000000000002", 23, 23, 1, 23, 1.0f, "NOV"},
  };
  for (const Case& c : cases) {
    Season season = decode_season(ruler, c.mask);
    EXPECT_EQ(season.first, c.first) << c.mask;
    EXPECT_EQ(season.last, c.last) << c.mask;
    EXPECT_EQ(season.months, c.months) << c.mask;
    EXPECT_EQ(season.mask_length, c.mask_length) << c.mask;
    EXPECT_EQ(season.divisor, c.divisor) << c.mask;
    EXPECT_EQ(season.code, c.code) << c.mask;
    // The standard ruler never sets monthly mode; MonthlyModeFromTheRuler shows that a ruler
    // containing MON does.
    EXPECT_FALSE(season.monthly_mode) << c.mask;
  }
}

TEST(DecodeSeason, MonthlyModeFromTheRuler) {
  // The run at positions 5 to 7 falls under the letters M, O and N, which gives the code MON and
  // turns on monthly mode.
  Season season = decode_season("xxxxMONxxxxx", "0000111");
  EXPECT_EQ(season.code, "MON");
  EXPECT_TRUE(season.monthly_mode);
}

TEST(DecodeSeason, MasksWithoutAUsableSeasonAreRefused) {
  // Refused in turn: an empty mask, one with no run, a run ended by 4, and a run ended by a
  // character that is not a digit.
  for (const char* mask : {"", "000000000000", "00000114", "000001x"}) {
    try {
      decode_season(ruler, mask);
      ADD_FAILURE() << mask;
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.kind, Stop::Kind::inadmissible) << mask;
      EXPECT_NE(stop.console.find("Inadmissible climate mask."), std::string::npos) << mask;
    }
  }
  // A blank ends the run like a zero: "0000011 1" is a usable June-July mean.
  EXPECT_EQ(decode_season(ruler, "0000011 1").code, "J2J");
}

TEST(CheckTestParameters, TheEdgesOfTheUsableValues) {
  // low and high hold the smallest and largest accepted value of each field; parametric checks
  // that NBOOT 0 is accepted between the two bootstrap ranges.
  TestParameters low;
  low.dist = 0;
  low.mins = 0;
  low.armod = -1;
  low.nlag = -3;
  low.screen = 0;
  low.ntail = -1;
  low.scale = 1;
  low.wgt = 0.0f;
  low.hplp = -99999;
  low.nboot = -10;
  TestParameters high = low;
  high.dist = 99999;
  high.mins = 999;
  high.armod = 1;
  high.nlag = 3;
  high.screen = 99;
  high.ntail = 2;
  high.scale = 2;
  high.wgt = 2.0f;
  high.hplp = 99999;
  high.nboot = 10;
  TestParameters parametric = low;
  parametric.nboot = 0;
  // The second argument is the test number; the 4 passed below appears in the refusal message.
  for (const TestParameters& t : {low, high, parametric}) EXPECT_NO_THROW(check_test_parameters(t, 1));
  TestParameters bad = high;
  bad.nboot = -9;
  try {
    check_test_parameters(bad, 4);
    ADD_FAILURE();
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.kind, Stop::Kind::inadmissible);
    EXPECT_EQ(stop.console, "\nInadmissible test  4 setting NBOOT: must be 0, 10 or more, or -10 or less. Fix it!\n");
    // The refusal also carries an empty pause prompt, which ends the console as a blank line.
    EXPECT_EQ(stop.pause, std::optional<std::string>(""));
  }
}

// A test line of the parameters file, every field in its columns, from the
// standard test with the named values changed.
std::string test_line(const std::map<std::string, long long>& changed) {
  // Fields follow the four-letter variable name, each right-aligned in its width. WGT is fixed
  // text after SAVE, so this helper cannot change it.
  struct Field {
    const char* key;
    std::size_t width;
    long long value;
  };
  const Field fields[] = {{"DIST", 7, 300},  {"MINS", 5, 1},  {"MINFY", 7, 1700}, {"MINC", 6, 5},
                          {"ARMOD", 6, 1},   {"NLAG", 7, 2},  {"SCREEN", 7, 90},  {"NTAIL", 7, 1},
                          {"SCALE", 7, 2},   {"SAVE", 7, 2},  {"HPLP", 7, 0},     {"NBOOT", 8, 0}};
  std::string line = "PDSI";
  for (const Field& field : fields) {
    auto it = changed.find(field.key);
    // A value must be no wider than its field. The extreme cases fill fields exactly, for example
    // DIST -999999 in 7 columns and NBOOT -9999999 in 8, leaving no blank before the field.
    std::string text = std::to_string(it == changed.end() ? field.value : it->second);
    line += std::string(field.width - text.size(), ' ') + text;
    if (std::string_view(field.key) == "SAVE") line += "   0.000";  // WGT
  }
  return line;
}

// Settings at and beyond what they can hold, each run whole: a value outside
// its range is refused, naming its line, before any conversion could
// overflow; the widest values accepted run to the normal end.
TEST(ExtremeSettings, EachEndsWithItsMessageAndStatus) {
  using testing::ProgramFolder;
  using testing::ProgramRun;
  // Refusals that pause end with this blank line after their message.
  const std::string blank_pause = "\n";
  auto range = [&](int line, const std::string& contents, const std::string& shown) {
    return "\nINADMISSIBLE SETTING IN RUN TIME PARAMETERS FILE: params.txt\nLINE" + std::string(line < 10 ? "  " : " ") +
           std::to_string(line) + " MUST HOLD " + contents + "\nOFFENDING LINE: " + shown + "\n" + blank_pause;
  };
  const std::string calibration = "THE FIRST AND LAST YEARS OF THE CALIBRATION PERIOD (2 WHOLE NUMBERS FROM -9999 TO 9999)";
  const std::string verification =
      "THE FIRST AND LAST YEARS OF THE VERIFICATION PERIOD (2 WHOLE NUMBERS FROM -9999 TO 9999)";
  const std::string hipass =
      "THE SPLINE HI-PASS CUTOFF OF THE CHRONOLOGIES IN YEARS (1 WHOLE NUMBER FROM -99999 TO 99999)";
  const std::string stabilize =
      "THE VARIANCE STABILIZATION SPLINE CUTOFF IN YEARS (1 WHOLE NUMBER FROM -99999 TO 99999)";
  auto refused = [&](const std::string& key, const std::string& allowed) {
    // Message for a test-line field out of range; every case here uses test 1.
    return "\nInadmissible test  1 setting " + key + ": " + allowed + " Fix it!\n" + blank_pause;
  };
  // Both NBOOT extremes end with status 3 and this message, yet the run still reaches the closing
  // line checked in the loop.
  const std::string nboot_limit =
      "\n> You are trying to perform more than the maximum allowable number of VEVozi replications:     301\n";
  // A line-9 value other than 2 gives the calibration-period line, and 2 gives the full-record
  // line; the years show the period the AR model used.
  const std::string prewhiten_calibration = "\n CLIMATE DATA PREWHITENING BASED ON A CALIBRATION PERIOD AR MODEL:  1931 1980\n";
  const std::string prewhiten_full = "\n CLIMATE DATA PREWHITENING BASED ON A FULL DATA PERIOD AR MODEL:  1895 2013\n";

  struct Case {
    const char* what;
    // Parameters-file line numbers mapped to their replacement text; test maps field keys of the
    // single test line to new values.
    std::map<int, std::string> lines;
    std::map<std::string, long long> test;
    // 0 is a normal end, 1 a read error ending in the fatal-exit line, 2 a refused setting whose
    // message ends the console, and 3 the NBOOT limit.
    int status;
    std::string console;       // the end of the console, or a part of it for a run that ends normally
    std::string listing_part;  // a part of the test listing, when there is one
  };
  const Case cases[] = {
      // Lines 7 and 8: years as the readers can hold them.
      {"calibration ending at the largest int", {{7, "1931 2147483647"}}, {}, 2, range(7, calibration, "1931 2147483647"), ""},
      {"calibration ending beyond the largest int", {{7, "1931 2147483648"}}, {}, 2,
       range(7, calibration, "1931 2147483648"), ""},
      {"calibration starting at the smallest int", {{7, "-2147483648 1980"}}, {}, 2,
       range(7, calibration, "-2147483648 1980"), ""},
      {"calibration year beyond every integer", {{7, "1931 99999999999999999999"}}, {}, 2,
       range(7, calibration, "1931 99999999999999999999"), ""},
      {"calibration one year past the last", {{7, "1931 10000"}}, {}, 2, range(7, calibration, "1931 10000"), ""},
      {"verification one year before the first", {{8, "-10000 1930"}}, {}, 2, range(8, verification, "-10000 1930"), ""},
      {"verification at the largest int", {{8, "2147483645 2147483647"}}, {}, 2,
       range(8, verification, "2147483645 2147483647"), ""},
      {"the widest periods, clipped to the climate years", {{7, "-9999 9999"}, {8, "-9999 9999"}}, {}, 0,
       "Calibration period first and last years          ==> -9999  9999\n"
       "Verification period first and last years         ==> -9999  9999\n",
       "\n CLIMATE DATA PREWHITENING BASED ON A CALIBRATION PERIOD AR MODEL: -9999 9999\n"},
      // Line 9: 2 is the whole climate record, any other number the calibration period.
      {"AR period 2", {{9, "2"}}, {}, 0, "", prewhiten_full},
      {"AR period beyond every int", {{9, "2147483650"}}, {}, 0, "", prewhiten_calibration},
      {"AR period beyond single precision", {{9, "1e40"}}, {}, 0, "", prewhiten_calibration},
      {"AR period beyond double precision", {{9, "1e400"}}, {}, 1,
       "\nERROR READING RUN TIME PARAMETERS FILE: params.txt\nLINE  9 MUST HOLD THE CLIMATE AR MODEL PERIOD (1 NUMBER)\n"
       "OFFENDING LINE: 1e400\n*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***\n",
       ""},
      // Lines 13, 16, 17 and 18.
      {"order criterion beyond every int", {{13, "4294967297"}}, {}, 2,
       "\nInadmissible regression model selection criterion.\nMust be either 1 for t=1, 2 for AIC, or 3 for BIC.\n", ""},
      {"hi-pass cutoff beyond the largest int", {{16, "2147483648"}}, {}, 2, range(16, hipass, "2147483648"), ""},
      {"hi-pass cutoff below the smallest int", {{16, "-2147483649"}}, {}, 2, range(16, hipass, "-2147483649"), ""},
      {"hi-pass cutoff one past the longest", {{16, "100000"}}, {}, 2, range(16, hipass, "100000"), ""},
      {"the longest hi-pass cutoff", {{16, "99999"}}, {}, 0, "\nSpline hi-pass filtering applied to tree rings: 99999 years\n",
       ""},
      {"nest correlation beyond single precision", {{17, "1e40"}}, {}, 2,
       "\nCorrelation between nests must be in the range 0-1. Fix it!\n" + blank_pause, ""},
      {"stabilisation cutoff at the smallest int", {{18, "-2147483648"}}, {}, 2, range(18, stabilize, "-2147483648"), ""},
      {"stabilisation cutoff one past the longest", {{18, "100000"}}, {}, 2, range(18, stabilize, "100000"), ""},
      {"the most negative stabilisation cutoff: none", {{18, "-99999"}}, {}, 0, "",
       "\n NO SPLINE VARIANCE STABILIZATION APPLIED TO THE RECONSTRUCTIONS\n"},
      // Test lines: every field fits an int; its own range decides.
      {"negative radius", {}, {{"DIST", -999999}}, 2, refused("DIST", "must be 0 to 99999."), ""},
      {"huge radius", {}, {{"DIST", 9999999}}, 2, refused("DIST", "must be 0 to 99999."), ""},
      {"the widest radius", {}, {{"DIST", 99999}}, 0, "", "GRID POINT:     1  -110.77  35.60"},
      {"no first year is early enough", {}, {{"MINFY", -999999}}, 0,
       "   ==> GRID POINT     1: FEWER THAN   1 TREE-RING SERIES QUALIFY AT ANY SEARCH RADIUS -- GRID POINT SKIPPED\n", ""},
      {"every first year is early enough", {}, {{"MINFY", 9999999}}, 0, " Test:   1    PDSI  JJA    300    1",
       "GRID POINT:     1  -110.77  35.60"},
      {"more cores than any year has", {}, {{"MINC", 999999}}, 0, "", "GRID POINT:     1  -110.77  35.60"},
      {"fewer cores than any year has", {}, {{"MINC", -99999}}, 0, "", "GRID POINT:     1  -110.77  35.60"},
      {"high-pass cutoff beyond the longest", {}, {{"HPLP", 9999999}}, 2, refused("HPLP", "must be -99999 to 99999."), ""},
      {"low-pass cutoff beyond the longest", {}, {{"HPLP", -999999}}, 2, refused("HPLP", "must be -99999 to 99999."), ""},
      {"the longest low-pass cutoff", {}, {{"HPLP", -99999}}, 0, "\nSpline low-pass filtering is applied:  99999 years\n",
       "GRID POINT:     1  -110.77  35.60"},
      {"the most replications the field holds", {}, {{"NBOOT", 99999999}}, 3, nboot_limit, ""},
      {"the most copies the field holds", {}, {{"NBOOT", -9999999}}, 3, nboot_limit, ""},
  };
  // Each case runs in a fresh folder with the standard inputs, its altered parameter lines and its
  // single test line.
  for (const Case& c : cases) {
    ProgramFolder folder;
    testing::write_inputs(folder, testing::parameters_file(c.lines, {test_line(c.test)}));
    ProgramRun run = folder.run(testing::open_params + "\n");
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.console;
    // Runs that end normally or at the NBOOT limit must contain the expected text somewhere and
    // reach the closing line; refused runs must end with exactly the expected text.
    if (c.status == 0 || c.status == 3) {
      EXPECT_NE(run.console.find(c.console), std::string::npos) << c.what << "\n" << run.console;
      EXPECT_NE(run.console.find("\nTerminat hora diem"), std::string::npos) << c.what;
    } else {
      EXPECT_TRUE(run.console.size() >= c.console.size() &&
                  run.console.compare(run.console.size() - c.console.size(), c.console.size(), c.console) == 0)
          << c.what << "\n" << run.console;
    }
    if (!c.listing_part.empty()) {
      std::string text;
      // The listing is the file whose name ends in _out.txt; if several match, the last one listed
      // is read.
      for (const std::string& name : folder.files()) {
        if (name.ends_with("_out.txt")) text = folder.read(name);
      }
      EXPECT_NE(text.find(c.listing_part), std::string::npos) << c.what << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace quorvane
