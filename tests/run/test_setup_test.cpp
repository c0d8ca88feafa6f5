/*
 * Checks how a test's result files are named and created. The naming helpers are pure functions,
 * tested from tables of cases. The fixture tests run set_up_test in StageFixture's temporary
 * folder and look at the files it creates, at the flags, copied settings and year windows it
 * stores in state.test_setup, and at state.test.minfy. Each fixture test writes the climate file,
 * may replace the test parameters with a line passed to set_test, calls set_up_test and closes all
 * channels before reading files back. In that line the fourth value is MINFY, the sixth ARMOD, the
 * seventh NLAG, the eighth SCREEN, the eleventh SAVE, the twelfth WGT, the thirteenth HPLP and the
 * last NBOOT.
 */
#include "run/test_setup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "tests/run/stage_fixture.hpp"

namespace quorvane {
namespace {

using testing::StageFixture;

TEST(TestPrefix, FieldsAndTheirFilling) {
  struct Case {
    const char* shows;
    std::string dvar;
    int dist, mins, screen;
    float wgt;
    const char* season;
    const char* prefix;
  };
  // Each field has a fixed width and ends in an underscore. DVAR is padded with blanks to four
  // characters, with a slash turned into an underscore. Then come the season, DIST zero-filled to
  // five digits, MINS to three, SCREEN to two before "cl", and WGT with two decimals before "wgt";
  // DIST 5 thus gives "00005".
  const Case cases[] = {
      {"the worked example", "PDSI", 500, 1, 90, 0.0f, "JJA", "PDSI_JJA_00500_001_90cl_0.00wgt_"},
      {"DIST 5 zero-filled", "PDSI", 5, 1, 90, 0.0f, "JJA", "PDSI_JJA_00005_001_90cl_0.00wgt_"},
      {"DIST 50 zero-filled", "PDSI", 50, 1, 90, 0.0f, "JJA", "PDSI_JJA_00050_001_90cl_0.00wgt_"},
      {"DIST 12345 fills the field", "PDSI", 12345, 1, 90, 0.0f, "JJA", "PDSI_JJA_12345_001_90cl_0.00wgt_"},
      {"MINS 7, SCREEN 0, WGT 1.5", "PDSI", 500, 7, 0, 1.5f, "JJA", "PDSI_JJA_00500_007_00cl_1.50wgt_"},
      {"SCREEN 5, WGT 0.5", "PDSI", 500, 12, 5, 0.5f, "DJF", "PDSI_DJF_00500_012_05cl_0.50wgt_"},
      {"a short DVAR keeps its blanks", "PD", 500, 1, 90, 0.0f, "JJA", "PD  _JJA_00500_001_90cl_0.00wgt_"},
      {"a slash in DVAR stays in the folder", "../x", 500, 1, 90, 0.0f, "JJA", ".._x_JJA_00500_001_90cl_0.00wgt_"},
  };
  for (const Case& c : cases) {
    TestParameters test;
    test.dvar = c.dvar;
    test.dist = c.dist;
    test.mins = c.mins;
    test.screen = c.screen;
    test.wgt = c.wgt;
    EXPECT_EQ(test_prefix(test, c.season), c.prefix) << c.shows;
  }
}

TEST(TestPrefix, VariantTagLooksOnlyAtTheSigns) {
  struct Case {
    int armod, hplp;
    const char* tag;
  };
  // Only the signs count. A positive ARMOD gives "AR_" and zero or a negative value gives "noAR_";
  // a positive HPLP adds "hp_", a negative one "lp_".
  const Case cases[] = {{0, 0, "noAR_"},  {-1, 0, "noAR_"},  {1, 0, "AR_"},     {0, 3, "noAR_hp_"},
                        {1, 10, "AR_hp_"}, {1, -10, "AR_lp_"}, {0, -1, "noAR_lp_"}};
  for (const Case& c : cases) EXPECT_EQ(variant_tag(c.armod, c.hplp), c.tag) << c.armod << " " << c.hplp;
}

TEST(TestPrefix, Mod2NameChangesEveryMod1) {
  // The second case shows that every "mod1" is replaced, including the one that opens the name.
  EXPECT_EQ(mod2_name("PDSI_JJA_00500_001_90cl_0.00wgt_noAR_mod1_stat.txt"),
            "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_mod2_stat.txt");
  EXPECT_EQ(mod2_name("mod1_JJA_00500_001_90cl_0.00wgt_AR_hp_mod1_stat.txt"),
            "mod2_JJA_00500_001_90cl_0.00wgt_AR_hp_mod2_stat.txt");
}

TEST(TestPrefix, StatsFileNameFromTheClimateStem) {
  struct Case {
    const char* climate;
    const char* ending;
    const char* name;
  };
  const std::string long_name = std::string(50, 'a') + ".txt";
  // The stem ends at the last point, as "pdsi.grid.txt" shows. When no point lies within the first
  // 50 characters, the name is the ending alone.
  const Case cases[] = {
      {"pdsi.grid.txt", "_Stats.txt", "pdsi.grid_Stats.txt"},
      {"pdsi.txt", "_Stats1.txt", "pdsi_Stats1.txt"},
      {"pdsigrid", "_Stats.txt", "_Stats.txt"},
      {long_name.c_str(), "_Stats.txt", "_Stats.txt"},  // the point lies beyond character 50
  };
  for (const Case& c : cases) EXPECT_EQ(stats_file_name(c.climate, c.ending), c.name) << c.climate;
}

class TestSetupFiles : public StageFixture {};

TEST_F(TestSetupFiles, FileFamilyFollowsSaveNbootAndPower) {
  const std::string p = "PDSI_JJA_00500_001_90cl_0.00wgt_";
  struct Case {
    const char* shows;
    const char* line;
    int power;
    std::vector<std::string> files;
  };
  const std::vector<std::string> basic = {p + "noAR_mod1_stat.txt", p + "noAR_mod2_stat.txt",
                                          p + "noAR_mod_stat.txt", p + "noAR_nest_screen.txt",
                                          p + "noAR_out.txt"};
  auto with = [&](std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
  };
  // Only a negative NBOOT opens these six files; a positive one, as in the second case, opens
  // none.
  const std::vector<std::string> bootstrap = {
      p + "noAR_CRSQ_boot_stats.txt", p + "noAR_VCE_boot_stats.txt", p + "noAR_VRE_boot_stats.txt",
      p + "noAR_VRSQ_boot_stats.txt", p + "noAR_boot_stat.txt",      p + "noAR_boot_stats.txt"};
  // SAVE 1 and SAVE 2 both open these nine. SAVE 1 adds the records file, and SAVE 2 with the
  // power setting adds the two files named in its case instead.
  const std::vector<std::string> saved = {
      p + "noAR_dec_core.txt", p + "noAR_dec_crns.txt", p + "noAR_dec_crsq.txt", p + "noAR_dec_cvre.txt",
      p + "noAR_dec_rmse.txt", p + "noAR_dec_vce.txt",  p + "noAR_dec_vre.txt",  p + "noAR_dec_vrsq.txt",
      p + "noAR_tr_used.txt"};
  const Case cases[] = {
      {"parametric, SAVE 0", "PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 0", 0, basic},
      {"NBOOT 9 opens no bootstrap file", "PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 9", 0, basic},
      {"NBOOT -20 is a bootstrap test", "PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 0 -20", 0, with(basic, bootstrap)},
      {"SAVE 1", "PDSI 500 1 1700 5 0 2 90 2 1 1 0.0 0 0", 0,
       with(with(basic, saved), {p + "noAR_dec_recs.txt"})},
      {"SAVE 2 with the power transformation", "PDSI 500 1 1700 5 0 2 90 2 1 2 0.0 0 0", 1,
       with(with(basic, saved), {p + "noAR_dec_iptrecs.txt", p + "noAR_dec_ptrecs.txt"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // A fresh folder and Channels for each case keep one case's files out of the next case's
    // listing.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    channels = std::make_unique<Channels>(folder);
    state.ntest = 2;  // the F-test files belong to the first test only
    set_test(c.line);
    state.settings.power_setting = c.power;
    write_climate(1901, 1920);
    set_up_test(state, *console, *channels);
    channels->close_all();
    std::vector<std::string> expected = c.files;
    // The climate file written by the fixture is the only other file expected in the folder.
    expected.push_back("pdsi.grid.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
  }
}

TEST_F(TestSetupFiles, FirstTestOpensTheFTestFilesWithTheirHeading) {
  write_climate(1901, 1920);
  set_up_test(state, *console, *channels);
  channels->close_all();
  const std::string heading =
      "    LAT     LON    CALAVE    VERAVE      CALVAR      VERVAR   FRATIO     PROB\n";
  // Both Stats names come from the climate file "pdsi.grid.txt", and each file holds the heading
  // and nothing more.
  EXPECT_EQ(read("pdsi.grid_Stats.txt"), heading);
  EXPECT_EQ(read("pdsi.grid_Stats1.txt"), heading);
}

TEST_F(TestSetupFiles, FlagsCopiesAndWindowsOfTwoTests) {
  write_climate(1901, 1920);
  state.test.minfy = 1950;
  set_test("PDSI 500 1 1950 5 1 2 90 2 1 2 0.5 0 0");
  set_up_test(state, *console, *channels);
  const TestSetup& setup = state.test_setup;
  EXPECT_EQ(setup.field_years, 20);
  EXPECT_EQ(setup.field_first, 1901);
  EXPECT_EQ(setup.field_last, 1920);
  EXPECT_EQ(setup.climate_ar_active, 1);
  EXPECT_EQ(setup.chron_ar_active, 1);
  EXPECT_EQ(setup.settings.chron_ar_window, (YearSpan{1700, 1920}));
  EXPECT_EQ(setup.settings.climate_ar_window, (YearSpan{1911, 1920}));
  // The 20 climate years split into a later calibration half and an earlier verification half, and
  // the climate AR window matches the calibration.
  EXPECT_EQ(setup.settings.calibration, (YearSpan{1911, 1920}));
  EXPECT_EQ(setup.settings.verification, (YearSpan{1901, 1910}));
  EXPECT_EQ(setup.save_active, 1);
  EXPECT_EQ(setup.settings.switches[8], 1);  // SAVE 2: the per-point tables
  EXPECT_EQ(setup.weight_active, 1);
  // With NLAG 2, the later last year 1920 plus 2 minus 1 gives 1921.
  EXPECT_EQ(setup.last_needed_year, 1920 + 2 - 1);
  EXPECT_EQ(state.test.minfy, 1901);  // lowered to the earlier first year of the two periods
  EXPECT_TRUE(channels->is_open(listing_channel));
  EXPECT_EQ(channels->name(listing_channel), "PDSI_JJA_00500_001_90cl_0.50wgt_AR_out.txt");

  // A second test without AR modelling: flags off, windows kept, noAR names.
  channels->rewind(climate_channel);
  state.ntest = 2;
  // The calibration start moves to 1905, yet the climate AR window checked below keeps 1911-1920.
  state.settings.setting_values[setting_calibration] = 1905;
  // ARMOD 0, SAVE 0, WGT 0.0 and HPLP -10 turn every flag off and give the "noAR_lp_" tag.
  set_test("PDSI 500 1 1700 5 0 2 90 2 1 0 0.0 -10 0");
  set_up_test(state, *console, *channels);
  EXPECT_EQ(setup.climate_ar_active, 0);
  EXPECT_EQ(setup.chron_ar_active, 0);
  EXPECT_EQ(setup.settings.climate_ar_window, (YearSpan{1911, 1920}));
  EXPECT_EQ(setup.settings.switches[8], 0);
  EXPECT_EQ(setup.weight_active, 0);
  EXPECT_EQ(channels->name(listing_channel), "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_lp_out.txt");
  channels->close_all();
  // The first test's listing was closed when the second opened its own.
  EXPECT_TRUE(exists("PDSI_JJA_00500_001_90cl_0.50wgt_AR_out.txt"));
}

TEST_F(TestSetupFiles, ChronologiesMustHoldBothPeriods) {
  // Every lagged column of a chronology starts in the chronology's first
  // year, so MINFY comes down to the earlier first year of the calibration
  // and the verification, whichever comes first and whatever the lag; the
  // later lags reach |NLAG| - 1 years past the later last year.
  struct Case {
    const char* shows;
    YearSpan calibration, verification;
    int minfy, nlag;
    int lowered, last_needed;
  };
  // Traced for the second case: verification starts in 1895, before calibration's 1931, so MINFY
  // 1960 drops to 1895. The later last year, 1980, plus |2| - 1 gives 1981. For NLAG -3, 1920 plus
  // 2 gives 1922.
  const Case cases[] = {
      {"calibration first", {1931, 1980}, {1981, 1987}, 1960, 1, 1931, 1987},
      {"verification first", {1931, 1980}, {1895, 1930}, 1960, 2, 1895, 1981},
      {"an earlier MINFY stays", {1931, 1980}, {1981, 1987}, 1700, 3, 1700, 1989},
      {"NLAG -2 needs its first year too", {1931, 1980}, {1981, 1987}, 1960, -2, 1931, 1988},
      {"NLAG -3", {1901, 1910}, {1911, 1920}, 1950, -3, 1901, 1922},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::array<float, setting_count>& values = state.settings.setting_values;
    std::array<float, setting_count>& ends = state.settings.setting_ends;
    values[setting_calibration] = static_cast<float>(c.calibration.first);
    ends[setting_calibration] = static_cast<float>(c.calibration.last);
    values[setting_verification] = static_cast<float>(c.verification.first);
    ends[setting_verification] = static_cast<float>(c.verification.last);
    char line[128];
    std::snprintf(line, sizeof line, "PDSI 500 1 %d 5 0 %d 90 2 1 0 0.0 0 0", c.minfy, c.nlag);
    set_test(line);
    // Climate years 1895-1990 cover every case's periods.
    write_climate(1895, 1990);
    set_up_test(state, *console, *channels);
    channels->close_all();
    EXPECT_EQ(state.test.minfy, c.lowered);
    EXPECT_EQ(state.test_setup.last_needed_year, c.last_needed);
  }
}

TEST_F(TestSetupFiles, AnExistingFileOfTheSameNameIsReplaced) {
  const std::string name = "PDSI_JJA_00500_001_90cl_0.00wgt_noAR_mod_stat.txt";
  // The file exists before the run, and set_up_test opens it anew, so the old line is gone.
  std::ofstream(folder / name) << "an older run's lines\n";
  write_climate(1901, 1920);
  set_up_test(state, *console, *channels);
  channels->close_all();
  EXPECT_EQ(read(name).find("older"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
