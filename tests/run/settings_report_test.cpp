/*
 * Checks the listing header and statistics-file headings that `set_up_test` writes, and which
 * lines appear for each choice of settings. Each test first changes the fixture's state. It then
 * calls `report()`, which writes the climate file, runs the set-up, closes every channel and reads
 * the listing back as lines. Expected lines are built with `at_columns` and `comment_field`, so a
 * column shift in the output fails the exact comparison.
 */
#include "run/settings_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "run/test_setup.hpp"
#include "tests/run/stage_fixture.hpp"

namespace quorvane {
namespace {

// The default listing name. `RunSettingLines` reads an `_AR_` variant when armod is 1, and
// `MonthlyModeHeadsTheSummaryFilesInstead` reads a `MON` variant under monthly mode, so the name
// follows the settings.
const std::string listing = "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_out.txt";

// A text laid out at 1-based columns, blank-filled between the pieces.
std::string at_columns(std::initializer_list<std::pair<int, std::string>> pieces) {
  // Pieces must come in rising column order. `resize` pads with blanks up to column-1 but cuts off
  // text already past it. For example, {{2,"ab"},{5,"c"}} gives " ab" padded to " ab " and then "
  // ab c".
  std::string line;
  for (const auto& [column, text] : pieces) {
    line.resize(static_cast<std::size_t>(column - 1), ' ');
    line += text;
  }
  return line;
}

std::string comment_field(const std::string& comment) {
  std::string field = comment;
  // Pads the comment to 100 characters and truncates a longer one. A settings line therefore runs
  // to column 147, and an empty comment gives 100 blanks.
  field.resize(100, ' ');
  return field;
}

class SettingsReport : public testing::StageFixture {
 protected:
  // The listing's name is taken from its channel before `close_all`, so it matches whatever name
  // set-up chose. Closing comes before the read so the read gets the written text.
  std::vector<std::string> report() {
    write_climate(1901, 1920);
    set_up_test(state, *console, *channels);
    const std::string name = channels->name(listing_channel);
    channels->close_all();
    return lines_of(read(name));
  }
  // Whole-line equality, not a substring search.
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(SettingsReport, NumberedSettingsWithTheirCommentsFromColumn48) {
  const std::vector<std::string> lines = report();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " " + std::string(99, '='));
  EXPECT_EQ(lines[2], "");
  // The label starts at column 2, and the value, 5 wide and right-aligned, fills columns 35-39.
  // Two-year settings start at column 32 with two 6-wide years ("  1911  1920", columns 32-43).
  // Every comment starts at column 48.
  EXPECT_EQ(lines[3], at_columns({{2, "[ 1] TREE-RING SEARCH RADIUS"},
                                  {35, "  500"},
                                  {48, comment_field("!PREDICTOR SEARCH RADIUS IN KILOMETERS")}}));
  EXPECT_EQ(lines[4], at_columns({{2, "[ 2] MINIMUM NUMBER OF SERIES"},
                                  {35, "    1"},
                                  {48, comment_field("!MINIMUM NUMBER OF PREDICTORS TO FIND")}}));
  EXPECT_EQ(lines[5], at_columns({{2, "[ 3] CALIBRATION PERIOD"},
                                  {32, "  1911  1920"},
                                  {48, comment_field("!FIRST/LAST YEARS OF CALIBRATION PERIOD")}}));
  EXPECT_EQ(lines[6], at_columns({{2, "[ 4] VERIFICATION PERIOD"},
                                  {32, "  1901  1910"},
                                  {48, comment_field("!FIRST/LAST YEARS OF VERIFICATION PERIOD")}}));
  EXPECT_EQ(lines[7], at_columns({{2, "[ 5] SCREENING CRITERION"},
                                  {35, "   90"},
                                  {48, comment_field("!SCREENING SIGNIFICANCE LEVEL (PERCENT)")}}));
  EXPECT_EQ(lines[8], at_columns({{2, "[ 6] HYPOTHESIS TEST TAILS"},
                                  {35, "    2"},
                                  {48, comment_field("!SCREEN WITH TWO-TAILED HYPOTHESIS TEST")}}));
  EXPECT_EQ(lines[9], "");
  // The climate file name is padded to 50 characters from column 38.
  EXPECT_EQ(lines[10], at_columns({{2, "CLIMATE VARIABLE FILE OPENED: "}, {38, std::string("pdsi.grid.txt") + std::string(37, ' ')}}));
  // The fixture sets 2 grid points and resizes the header list to 3.
  EXPECT_EQ(lines[11], at_columns({{2, "NUMBER OF CLIMATE GRID POINTS READ: "}, {41, "    2"}}));
  EXPECT_EQ(lines[12], at_columns({{2, "NUMBER OF TREE-RING HEADERS READ: "}, {41, "    3"}}));
  EXPECT_EQ(lines[14], " CLIMATE MASK:");
  EXPECT_EQ(lines[15], " JFMAMJJASONDJFMAMJJASOND                ");
  // `set_mask` padded the mask to 24 characters; the listing shows it with one leading blank.
  EXPECT_EQ(lines[16], " 00000113                ");
  EXPECT_EQ(lines[18], " SEASON CONCURRENT WITH GROWTH TO BE RECONSTRUCTED:   8  6  8  3  JJA");
}

TEST_F(SettingsReport, TailCommentByNtail) {
  struct Case {
    int ntail;
    std::string comment;
  };
  const Case cases[] = {{2, "!SCREEN WITH TWO-TAILED HYPOTHESIS TEST"},
                        {1, "!SCREEN WITH ONE-TAILED HYPOTHESIS TEST"},
                        {-1, ""}};
  for (const Case& c : cases) {
    // This overrides the value `set_test` gave the tails setting. An unrecognised count (-1) gets
    // an empty comment field.
    state.settings.setting_values[setting_tails] = static_cast<float>(c.ntail);
    std::vector<std::string> lines = report();
    const std::string value = format_integer(c.ntail, 5);
    EXPECT_EQ(lines[8], at_columns({{2, "[ 6] HYPOTHESIS TEST TAILS"}, {35, value}, {48, comment_field(c.comment)}}))
        << c.ntail;
  }
}

TEST_F(SettingsReport, SeasonLineByMaskAndSeason) {
  struct Case {
    const char* mask;
    const char* line;  // empty: no season line
  };
  const Case cases[] = {
      {"00000113", " SEASON CONCURRENT WITH GROWTH TO BE RECONSTRUCTED:   8  6  8  3  JJA"},
      {"0000011300000", " SEASON SOLELY IN PREVIOUS YEAR TO BE RECONSTRUCTED:  13  6  8  3  JJA"},
      {"0000000000000113", " SEASON SOLELY IN FOLLOWING YEAR TO BE RECONSTRUCTED:  16 14 16  3  FMA"},
      {"00000000000111", ""},  // December to February spans the turn of the year
  };
  for (const Case& c : cases) {
    // Each case re-decodes the season from the fixture's ruler, and `report()` rewrites the
    // climate file. Masks ending in the first 12 months give the concurrent label. A mask reaching
    // month 13 with the season still inside months 1-12 gives the previous-year label. A season
    // wholly in months 13-24 gives the following-year label.
    set_mask(c.mask);
    const std::vector<std::string> lines = report();
    const bool any = std::any_of(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.find("TO BE RECONSTRUCTED:") != std::string::npos; });
    // An empty expectation means no line may carry the label at all.
    if (*c.line == '\0') {
      EXPECT_FALSE(any) << c.mask;
    } else {
      EXPECT_TRUE(has(lines, c.line)) << c.mask;
    }
  }
}

TEST_F(SettingsReport, RunSettingLines) {
  state.settings.anomalies = "YES";
  state.settings.order_criterion = 2;
  state.settings.backtracking = "YES";
  state.settings.stabilize_years = 100;
  // The sixth field (armod) is 1, so this run writes the AR-named listing. `report()` still finds
  // it through the channel's name.
  set_test("PDSI 500 1 1700 5 1 2 90 2 1 0 0.0 0 0");
  // '*' picks the full-period AR model, reported with the climate file's span 1901-1920 rather
  // than the calibration years.
  state.settings.climate_ar_period = '*';
  std::vector<std::string> lines = report();
  EXPECT_TRUE(has(lines, " CLIMATE DATA ANOMALIES FROM FULL PERIOD ARE RECONSTUCTED"));
  EXPECT_TRUE(has(lines, " CLIMATE DATA PREWHITENING BASED ON A FULL DATA PERIOD AR MODEL:  1901 1920"));
  EXPECT_TRUE(has(lines, " AIC REGRESSION MODEL ORDER SELECTION CRITERION USED"));
  EXPECT_TRUE(has(lines, " BACKTRACKING TO BEST VERIFIED, MOST PARSIMONIOUS, MODEL USED"));
  EXPECT_TRUE(has(lines, " MINIMUM ACCEPTIBLE CORRELATION BETWEEN NESTS:  0.50"));
  EXPECT_TRUE(has(lines, " SPLINE VARIANCE STABILIZATION APPLIED TO THE RECONSTRUCTIONS:  100 YRS"));

  struct Case {
    int stabilize;
    char ar_period;
    int armod;
    int criterion;
    const char* expected;
    const char* absent;
  };
  const Case cases[] = {
      {0, ' ', 1, 1, " NO SPLINE VARIANCE STABILIZATION APPLIED TO THE RECONSTRUCTIONS", "SPLINE VARIANCE STABILIZATION APPLIED TO THE RECONSTRUCTIONS:"},
      {-5, ' ', 1, 3, " NO SPLINE VARIANCE STABILIZATION APPLIED TO THE RECONSTRUCTIONS", "t=1"},
      {0, ' ', 1, 1, " CLIMATE DATA PREWHITENING BASED ON A CALIBRATION PERIOD AR MODEL:  1911 1920", "FULL DATA"},
      {0, '*', 0, 1, " t=1 REGRESSION MODEL ORDER SELECTION CRITERION USED", "PREWHITENING"},
      {0, ' ', 0, 3, " BIC REGRESSION MODEL ORDER SELECTION CRITERION USED", "AIC"},
  };
  for (const Case& c : cases) {
    // Each case repeats `report()`'s steps by hand, because the listing name depends on `c.armod`.
    channels->rewind(climate_channel);
    state.settings.stabilize_years = c.stabilize;
    state.settings.climate_ar_period = c.ar_period;
    state.settings.order_criterion = c.criterion;
    state.test.armod = c.armod;
    // Kept in step with armod, as `set_test` would do.
    state.derived.ar_text = c.armod <= 0 ? " NO" : "YES";
    // Removes the previous case's listing so that leftover text cannot satisfy this case's checks.
    std::filesystem::remove(folder / listing);
    write_climate(1901, 1920);
    set_up_test(state, *console, *channels);
    channels->close_all();
    // armod 1 writes the `_AR_` listing; armod 0 writes the `noAR` one.
    const std::string name = c.armod == 1 ? "PDSI_JJA_00500_001_90cl_0.00wgt_AR_out.txt" : listing;
    lines = lines_of(read(name));
    EXPECT_TRUE(has(lines, c.expected)) << c.expected;
    // The absent text is searched over the whole file, not line by line.
    EXPECT_EQ(read(name).find(c.absent), std::string::npos) << c.absent;
  }
}

TEST_F(SettingsReport, HeadingsOfTheStatisticsFilesAndTheConsole) {
  // Two tests plus a bootstrap count of 10 (the last test-line field) make set-up write the
  // statistics and bootstrap headings checked below.
  state.ntest = 2;
  set_test("PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 10");
  report();
  const std::string p = "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_";
  const std::string model =
      "   GPT    LAT    LON   MON  MOD  IFYR  ILYR   DIS  NSR  NTR  EIG  "
      "EV1  ORD   WRSQ   WCVRE   WR2    WRR     WRE     WCE    AR1    CRSQ    "
      "CVRE   VR2    VRR     VRE     VCE     RMSE\n";
  const std::string console_line =
      "   NUM   GPT    LAT    LON   MON  MOD  IFYR  ILYR   DIS  NSR  NTR  EIG  "
      "EV1  ORD   RSQ    CVRE   NYV    R2     RR      RE      CE       RMSE\n";
  EXPECT_EQ(read(p + "mod_stat.txt"), model);
  EXPECT_EQ(read(p + "boot_stat.txt"), model);
  EXPECT_EQ(read(p + "mod1_stat.txt"), "   LAT    LON     CRSQ    CVRE    VRSQ     VRE     VCE     RMSE\n");
  EXPECT_EQ(read(p + "mod2_stat.txt"), console_line);
  EXPECT_EQ(console_out.str(), "\n" + console_line);
  EXPECT_EQ(read(p + "boot_stats.txt"),
            "   NUM    LAT    LON    MOD   IFY   ILY"
            "  CRSQMD  CRSQ05  CRSQ95  CVREMD  CVRE05  CVRE95"
            "  VRSQMD  VRSQ05  VRSQ95  VRRQMD  VRRQ05  VRRQ95"
            "   VREMD   VRE05   VRE95   VCEMD   VCE05   VCE95"
            "   RMSMD   RMS05   RMS95\n");
  // One numbered column for each bootstrap replicate, 1 to 10.
  const std::string numbers = "   NUM    LAT    LON    MOD   IFY   ILY       1        2        3        4        5"
                              "        6        7        8        9       10\n";
  for (const char* table : {"CRSQ_boot_stats.txt", "VRSQ_boot_stats.txt", "VRE_boot_stats.txt", "VCE_boot_stats.txt"}) {
    EXPECT_EQ(read(p + table), numbers) << table;
  }
  // Set-up saves the periods, and the verification length is 1910-1901+1 = 10.
  EXPECT_EQ(state.saved_periods.calibration, (YearSpan{1911, 1920}));
  EXPECT_EQ(state.saved_periods.verification, (YearSpan{1901, 1910}));
  EXPECT_EQ(state.saved_periods.verif_length, 10);
}

TEST_F(SettingsReport, BootstrapFileNumbersFollowAbsNboot) {
  state.ntest = 2;
  set_test("PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 -20");
  report();
  const std::vector<std::string> lines = lines_of(read("PDSI_JJA_00500_001_90cl_0.00wgt_noAR_VCE_boot_stats.txt"));
  ASSERT_EQ(lines.size(), 1u);
  // The six label columns are 39 wide, column 1 is 8 wide and columns 2-20 are 9 wide each. Twenty
  // columns show that a negative count is used by its absolute value: 39+8+171 = 218.
  EXPECT_EQ(lines[0].size(), 39u + 8u + 19u * 9u);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 9), "       20");
}

TEST_F(SettingsReport, MonthlyModeHeadsTheSummaryFilesInstead) {
  set_mask("000111");  // positions 4 to 6 under the ruler "MON" switch monthly mode on
  state.settings.mask_ruler = "JFMMONJASONDJFMAMJJASOND                ";
  // Decodes the mask again under the new ruler. The first call decoded it under the fixture's
  // ruler, where positions 4-6 do not read "MON".
  set_mask("000111");
  ASSERT_TRUE(state.season.monthly_mode);
  state.ntest = 2;
  report();
  const std::string heading = "  LAT     LON     JAN     FEB     MAR     APR     MAY     JUN     "
                              "JUL     AUG     SEP     OCT     NOV     DEC\n";
  // Under monthly mode, channels 19-24, under their default names, each get the month heading.
  for (int channel = 19; channel <= 24; ++channel) EXPECT_EQ(read(Channels::default_name(channel)), heading);
  // The model statistics file is still created but gets no heading, and nothing goes to the
  // console.
  EXPECT_EQ(read("PDSI_MON_00500_001_90cl_0.00wgt_noAR_mod_stat.txt"), "");
  EXPECT_EQ(console_out.str(), "");
}

}  // namespace
}  // namespace quorvane
