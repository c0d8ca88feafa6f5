// Per-test set-up: the flags and working copies of a test, the names of its
// result files and the channels they are opened on.
//
// Every test starts here, before its first grid point. `set_up_test` runs
// the whole set-up: `open_test_files` (the first block's years, the flags
// and copies, the test prefix, the listing and the first group of files),
// then the settings report (which opens the second group through
// `per_test_name`), then `finish_test_files` (the variance F-test files of
// the first test and the nest screening file). The run driver takes the
// start date right after it.
//
// Every per-test name is the 32-character test prefix, built from `DVAR`,
// the season code, DIST, MINS, SCREEN and WGT, followed by the variant tag
// ("noAR_" or "AR_", then "hp_", "lp_" or nothing) and the table part. A
// file is opened replacing any file of its name; one that cannot be created
// stops the run (Stop::fatal naming the file). A "/" or "\" in `DVAR` is
// written as "_" in every name, so no name points outside the working folder.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "methods/series_views.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

struct RunState;
struct TestParameters;

// Channels of the per-test files.
inline constexpr int per_point_channel = 30;
inline constexpr int tr_used_channel = 31;
inline constexpr int dec_first_channel = 32;  // 32 to 39: crns ... rmse
inline constexpr int dec_recs_channel = 40;
inline constexpr int boot_stats_channel = 41;  // also the climate data tables
inline constexpr int crsq_boot_channel = 42;   // 42 to 45: CRSQ, VRSQ, VRE, VCE
inline constexpr int dec_iptrecs_channel = 46;
inline constexpr int mod_stat_channel = 18;
inline constexpr int monthly_summary_first_channel = 19;  // 19 to 24, default files
inline constexpr int mod1_stat_channel = 25;
inline constexpr int mod2_stat_channel = 27;
inline constexpr int year_month_first_channel = 50;       // 50 to 58, default files
inline constexpr int boot_stat_channel = 59;
inline constexpr int nest_corr_channel = 68;
inline constexpr int nest_screen_channel = 69;
inline constexpr int stats_channel = 70;
inline constexpr int stats1_channel = 71;

inline constexpr int test_prefix_width = 32;
inline constexpr int per_test_name_width = 60;

// Working copies of a test's settings; later stages read these, not
// `setting_values`. `calibration` and `verification` are the periods in
// force: each grid point restores them from `saved_periods` and clips them
// to its climate years.
struct TestSettings {
  int dist = 0;
  float search_radius = 0.0f;  // DIST in km, where every grid point starts
  int mins = 0;
  YearSpan chron_ar_window;
  YearSpan climate_ar_window;
  YearSpan calibration;
  YearSpan verification;
  int screen = 0;
  int ntail = 0;
  std::array<int, 9> switches{};  // settings 9 to 17
};

struct TestSetup {
  // Years of the first block of the climate field file.
  int field_years = 0;
  int field_first = 0;
  int field_last = 0;
  int climate_ar_active = 0;
  int chron_ar_active = 0;
  int save_active = 0;
  int chron_stabilize_switch = 0;
  int rewhiten_switch = 1;
  int weight_active = 0;
  int last_needed_year = 0;
  TestSettings settings;
  std::string prefix;        // 32 characters
  std::string variant_tag;   // "noAR_", "AR_hp_", ...
  std::string listing_name;  // 60 characters, blank-filled
};

// True for a test with bootstrap (or copied) replicates: abs(NBOOT) >= 10.
bool bootstrap_test(int nboot);

// The 32-character test prefix, e.g. "PDSI_JJA_00500_001_90cl_0.00wgt_".
std::string test_prefix(const TestParameters& test, std::string_view season_code);

// "noAR_" (ARMOD below 1) or "AR_" (ARMOD 1), then "hp_" (HPLP above 0),
// "lp_" (HPLP below 0) or nothing.
std::string variant_tag(int armod, int hplp);

// The file name of a per-test table: the prefix, the variant tag and
// `table` (e.g. "mod_stat.txt"), without trailing blanks.
std::string per_test_name(const TestSetup& setup, std::string_view table);

// Every "mod1" in the 60-character name, scanned from the left, made "mod2".
std::string mod2_name(std::string name);

// The climate file name (its first 50 characters) up to its last ".",
// followed by `ending` ("_Stats.txt" or "_Stats1.txt").
std::string stats_file_name(std::string_view climate_file, std::string_view ending);

// Opens `name` on `channel`, replacing any file of that name.
void open_replacing(Channels& channels, int channel, std::string_view name);

// First group: reads the first climate block on channel 9 (and rewinds it),
// sets the flags, copies, prefix and names, lowers MINFY to the earlier of
// the first calibration and verification years, and opens the listing and
// the first group of files.
void open_test_files(RunState& state, Channels& channels);

// Third group: the F-test files of the first test with their first line,
// and the nest screening file.
void finish_test_files(RunState& state, Channels& channels);

// The whole set-up of a test: the first group, the settings report, the
// third group.
void set_up_test(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
