/*
 * Builds each test's flags, working copies of its settings and result-file names, and opens those
 * files before the test's first grid point. `open_test_files` reads the first climate block only
 * for its years, derives the AR windows, switches and MINFY from the test line and the run
 * settings, then builds the prefix, variant tag and listing name from which every later name is
 * cut. `set_up_test` fixes the order: the listing name and tag must exist before the settings
 * report and `finish_test_files` call `per_test_name`, which reads the first 32 columns of
 * `listing_name`.
 */
#include "run/test_setup.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "input/climate_reader.hpp"
#include "run/settings_report.hpp"
#include "run/state.hpp"

namespace quorvane {

namespace {

// A heading made only of quoted text, so it is written with no arguments and becomes the first
// line of both F-test files.
constexpr std::string_view stats_heading =
    "('    LAT     LON    CALAVE    VERAVE      CALVAR      VERVAR   FRATIO     PROB')";
constexpr std::size_t climate_name_width = 50;
constexpr std::size_t table_part_width = 28;

// Keeps everything up to the last non-blank; an empty or all-blank text gives an empty string.
std::string trailing_trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// The test listing name: the prefix, then the variant tag and "out.txt".
std::string listing_name(const std::string& prefix, const std::string& tag) {
  // Starts from 60 blanks, puts the prefix at column 0 and the tag plus "out.txt" (cut to 28) at
  // column 32, so the width stays 60; with tag "AR_hp_" columns 32 to 44 hold "AR_hp_out.txt".
  std::string name(per_test_name_width, ' ');
  name.replace(0, prefix.size(), prefix);
  const std::string table = tag + "out.txt";
  name.replace(test_prefix_width, std::min(table.size(), table_part_width), table, 0, table_part_width);
  return name;
}

// A number field of the prefix whose leading blanks are zeros.
std::string zero_filled(int value, int width) {
  // Only the leading blanks become zeros: a right-aligned 500 of width 5 becomes "00500".
  std::string field = format_integer(value, width);
  for (char& c : field) {
    if (c != ' ') break;
    c = '0';
  }
  return field;
}

}  // namespace

// NBOOT counts by its size, so -10 is a bootstrap test and 9, 0 or -9 are not.
bool bootstrap_test(int nboot) { return std::abs(nboot) >= 10; }

std::string test_prefix(const TestParameters& test, std::string_view season_code) {
  // Template slots (0-based): DVAR 0-3, season 5-7, DIST 9-13, MINS 15-17, SCREEN 19-20, WGT
  // 24-27; the underscores, "cl_" and "wgt_" stay as they are.
  std::string prefix = "    _   _     _   _  cl_    wgt_";
  std::string dvar = test.dvar;
  // Padded or cut to exactly 4 characters so the replace below never shifts the later fields.
  dvar.resize(4, ' ');
  for (char& c : dvar) {
    if (c == '/' || c == '\\') c = '_';
  }
  prefix.replace(0, 4, dvar);
  // The season code is likewise held at exactly 3 characters.
  std::string season(season_code.substr(0, 3));
  season.resize(3, ' ');
  prefix.replace(5, 3, season);
  prefix.replace(9, 5, zero_filled(test.dist, 5));
  prefix.replace(15, 3, zero_filled(test.mins, 3));
  prefix.replace(19, 2, zero_filled(test.screen, 2));
  prefix.replace(24, 4, format_real(test.wgt, 4, 2));
  return prefix;
}

// HPLP of zero adds no filter part, giving just "noAR_" or "AR_".
std::string variant_tag(int armod, int hplp) {
  std::string tag = armod < 1 ? "noAR_" : "AR_";
  if (hplp > 0) tag += "hp_";
  if (hplp < 0) tag += "lp_";
  return tag;
}

// The table part (tag plus table) is padded or cut to 28 columns, so the untrimmed name is 60
// wide; with tag "noAR_" and "mod_stat.txt" the result is the prefix followed by
// "noAR_mod_stat.txt".
std::string per_test_name(const TestSetup& setup, std::string_view table) {
  std::string name = setup.listing_name.substr(0, test_prefix_width);
  std::string part = setup.variant_tag + std::string(table);
  part.resize(table_part_width, ' ');
  return trailing_trimmed(name + part);
}

// Padding to 60 first lets the 4-character window run over the whole fixed width; each match has
// only its fourth character changed, so "..._AR_mod1_stat.txt" becomes "..._AR_mod2_stat.txt".
std::string mod2_name(std::string name) {
  name.resize(per_test_name_width, ' ');
  for (std::size_t start = 0; start + 4 <= name.size(); ++start) {
    if (name.compare(start, 4, "mod1") == 0) name[start + 3] = '2';
  }
  return trailing_trimmed(name);
}

// Only the first 50 characters are searched for the last dot; a name with no dot there gives a
// stem of length 0, so the result is the ending alone.
std::string stats_file_name(std::string_view climate_file, std::string_view ending) {
  std::string climate(climate_file.substr(0, climate_name_width));
  const std::size_t dot = climate.rfind('.');
  const std::size_t stem = dot == std::string::npos ? 0 : dot;
  std::string name = climate.substr(0, stem) + std::string(ending);
  name.resize(per_test_name_width, ' ');
  return trailing_trimmed(name);
}

void open_replacing(Channels& channels, int channel, std::string_view name) {
  // The channel table creates every output empty, which is what replacing
  // asks for, whether or not a file of that name was there.
  channels.create(channel, name);
}

void open_test_files(RunState& state, Channels& channels) {
  TestSetup& setup = state.test_setup;
  const Settings& settings = state.settings;
  TestParameters& test = state.test;
  std::array<float, setting_count>& values = state.settings.setting_values;
  std::array<float, setting_count>& ends = state.settings.setting_ends;

  {
    // Only the extent of the first block is kept: every grid point reads
    // its own block again.
    const Format climate_format(settings.climate_format);
    // Space for `mxp` points by 12 months; only the year counts the reader returns are kept.
    std::vector<float> block(static_cast<std::size_t>(mxp) * 12);
    std::string block_header;
    rdpdsi4(channels, climate_channel, climate_format, MatrixView<float>(block.data(), mxp, 12),
            setup.field_years, setup.field_first, setup.field_last, block_header);
    // Rewinding lets the first grid point read this same block again from the start of the file.
    channels.rewind(climate_channel);
  }

  // The period ends are the last years of the calibration and verification periods.
  const int calib_last = static_cast<int>(ends[setting_calibration]);
  const int verif_last = static_cast<int>(ends[setting_verification]);
  // With AR on, the chronology window runs from 1700 to the later period end and the climate
  // window is the calibration period; calibration 1901-1960 and verification 1961-1990 give
  // 1700-1990 and 1901-1960.
  if (state.derived.ar_text == "YES") {
    setup.climate_ar_active = 1;
    setup.chron_ar_active = 1;
    values[setting_chron_ar] = 1700.0f;
    ends[setting_chron_ar] = static_cast<float>(std::max(calib_last, verif_last));
    values[setting_climate_ar] = values[setting_calibration];
    ends[setting_climate_ar] = ends[setting_calibration];
  } else {
    setup.climate_ar_active = 0;
    setup.chron_ar_active = 0;
  }

  setup.save_active = test.save == 0 ? 0 : 1;
  setup.chron_stabilize_switch = 0;
  setup.rewhiten_switch = 1;
  // Entries 8 to 15 are cleared and entry 16 is set only for SAVE 2, so of the nine copied
  // switches only the last can be non-zero.
  for (int k = 8; k < 16; ++k) values[static_cast<std::size_t>(k)] = 0.0f;
  values[16] = test.save == 2 ? 1.0f : 0.0f;
  setup.weight_active = test.wgt == 0.0f ? 0 : 1;

  // Calibration ending 1960, verification 1990 and NLAG 3 (or -3) give 1992.
  setup.last_needed_year = std::max(calib_last, verif_last) + std::abs(test.nlag) - 1;

  TestSettings& copies = setup.settings;
  copies.dist = test.dist;
  copies.search_radius = static_cast<float>(test.dist);
  copies.mins = test.mins;
  // The working copies truncate the stored real years to whole years.
  copies.chron_ar_window = {static_cast<int>(values[setting_chron_ar]), static_cast<int>(ends[setting_chron_ar])};
  copies.climate_ar_window = {static_cast<int>(values[setting_climate_ar]),
                              static_cast<int>(ends[setting_climate_ar])};
  copies.calibration = {static_cast<int>(values[setting_calibration]), calib_last};
  copies.verification = {static_cast<int>(values[setting_verification]), verif_last};
  copies.screen = test.screen;
  copies.ntail = test.ntail;
  for (std::size_t k = 0; k < copies.switches.size(); ++k) {
    copies.switches[k] = static_cast<int>(values[8 + k]);
  }

  // A chronology used must hold both periods, so it may start no later than
  // the earlier of their first years: every lagged column of a chronology
  // starts in the chronology's first year whatever the lag (the later lags
  // end sooner instead, which last_needed_year allows for), and the reader's
  // low-sample truncation stops at MINFY.
  test.minfy = std::min({test.minfy, copies.calibration.first, copies.verification.first});

  setup.prefix = test_prefix(test, state.season.code);
  setup.variant_tag = variant_tag(test.armod, test.hplp);
  setup.listing_name = listing_name(setup.prefix, setup.variant_tag);
  // The listing name is kept blank-padded to 60 for `per_test_name`; only the file is opened under
  // the trimmed name.
  open_replacing(channels, listing_channel, trailing_trimmed(setup.listing_name));

  open_replacing(channels, mod_stat_channel, per_test_name(setup, "mod_stat.txt"));
  const std::string mod1 = per_test_name(setup, "mod1_stat.txt");
  open_replacing(channels, mod1_stat_channel, mod1);
  // The mod2 file's name is the mod1 name with every "mod1" turned into "mod2".
  open_replacing(channels, mod2_stat_channel, mod2_name(mod1));

  // The bootstrap statistics file exists only for a test with at least 10 replicates by size.
  if (bootstrap_test(test.nboot)) open_replacing(channels, boot_stat_channel, per_test_name(setup, "boot_stat.txt"));
  if (setup.save_active == 1) {
    open_replacing(channels, tr_used_channel, per_test_name(setup, "tr_used.txt"));
    static constexpr std::array<std::string_view, 8> decadal = {
        "dec_crns.txt", "dec_core.txt", "dec_crsq.txt", "dec_cvre.txt",
        "dec_vrsq.txt", "dec_vre.txt",  "dec_vce.txt",  "dec_rmse.txt"};
    for (std::size_t k = 0; k < decadal.size(); ++k) {
      // The eight decadal files take channels 32 to 39 in the order of the array.
      open_replacing(channels, dec_first_channel + static_cast<int>(k), per_test_name(setup, decadal[k]));
    }
    // Between tests the working power switch holds the run's setting.
    const bool power = settings.power_setting == 1;
    // With the power setting on, the reconstructions go to "dec_ptrecs.txt" and "dec_iptrecs.txt"
    // also opens on channel 46; otherwise only "dec_recs.txt".
    open_replacing(channels, dec_recs_channel, per_test_name(setup, power ? "dec_ptrecs.txt" : "dec_recs.txt"));
    if (power) open_replacing(channels, dec_iptrecs_channel, per_test_name(setup, "dec_iptrecs.txt"));
  }
}

void finish_test_files(RunState& state, Channels& channels) {
  const TestSetup& setup = state.test_setup;
  // Only the first test creates the two F-test files and writes the heading line into each.
  if (state.ntest == 1) {
    // Parsed once for the whole run; later calls reuse it.
    static const Format heading(stats_heading);
    const std::string line = heading.write({});
    open_replacing(channels, stats_channel, stats_file_name(state.settings.climate_file, "_Stats.txt"));
    channels.write(stats_channel, line);
    open_replacing(channels, stats1_channel, stats_file_name(state.settings.climate_file, "_Stats1.txt"));
    channels.write(stats1_channel, line);
  }
  open_replacing(channels, nest_screen_channel, per_test_name(setup, "nest_screen.txt"));
}

void set_up_test(RunState& state, Console& console, Channels& channels) {
  // Must run first: it sets the prefix, tag and listing name that the two later steps build their
  // file names from.
  open_test_files(state, channels);
  settings_report(state, console, channels);
  finish_test_files(state, channels);
}

}  // namespace quorvane
