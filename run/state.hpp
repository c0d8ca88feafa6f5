// The run state: everything a reconstruction run keeps from start to end.
//
// Plain data, owned by the run driver and handed to each stage by reference.
// A stage reads and writes the parts it names; nothing here does any work.
// Texts of a fixed width in the file layouts are held at that width (blank
// padded) where later stages copy them column by column; names are held
// without their trailing blanks. Vectors are sized to what was read.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "methods/random.hpp"
#include "run/climate_preparation.hpp"
#include "run/nest_components.hpp"
#include "run/nest_regression.hpp"
#include "run/nest_results.hpp"
#include "run/nest_verification.hpp"
#include "run/monthly_tables.hpp"
#include "run/predictor_pool.hpp"
#include "run/recon_table.hpp"
#include "run/settings_report.hpp"
#include "run/splicing.hpp"
#include "run/test_setup.hpp"
#include "run/test_tables.hpp"
#include "run/tree_ring_chain.hpp"

namespace quorvane {

// The channels of the whole run.
inline constexpr int params_channel = 8;    // run-time parameters file, open for the whole run
inline constexpr int climate_channel = 9;   // climate field file
inline constexpr int list_channel = 10;     // grid coordinates, header list, chronology files
inline constexpr int listing_channel = 11;  // the test listing file

// The fourteen values of one test line.
struct TestParameters {
  std::string dvar = "    ";  // 4 characters
  int dist = 0;
  int mins = 0;
  int minfy = 0;
  int minc = 0;
  int armod = 0;
  int nlag = 0;
  int screen = 0;
  int ntail = 0;
  int scale = 0;
  int save = 0;
  float wgt = 0.0f;
  int hplp = 0;
  int nboot = 0;
};

// The target season decoded from the climate mask. Positions are 1-based
// mask positions (1 to 24; 13 to 24 are the months of the following year).
struct Season {
  int first = 0;
  int last = 0;
  int months = 0;
  int mask_length = 0;     // non-blank mask positions, zeros included
  float divisor = 1.0f;    // months for a mean, 1 for a sum
  std::string code = "   ";
  bool monthly_mode = false;
};

// Where the entries of `setting_values` / `setting_ends` stand (0-based).
enum SettingIndex {
  setting_radius = 0,        // DIST
  setting_min_series = 1,    // MINS
  setting_chron_ar = 2,      // chronology AR window
  setting_climate_ar = 3,    // climate AR window
  setting_calibration = 4,   // calibration period
  setting_verification = 5,  // verification period
  setting_screen = 6,        // SCREEN
  setting_tails = 7,         // NTAIL
  setting_count = 17,        // entries 8..16 are the per-test switches
};

// The values read once from lines 1 to 18 of the run-time parameters file.
struct Settings {
  std::string climate_file;
  std::string climate_format;
  std::string latlon_file;
  std::string latlon_format;
  std::string latlon_order;  // "latlon" or "lonlat"; anything else stores no coordinates
  std::string header_file;
  std::array<float, setting_count> setting_values{};
  std::array<float, setting_count> setting_ends{};
  char climate_ar_period = ' ';  // '*': the entire climate record, ' ': the calibration period
  std::string mask_ruler;        // 40 characters
  std::string climate_mask;      // 24 characters
  std::string anomalies = "NO ";
  int order_criterion = 1;       // 1 t=1, 2 AIC, 3 BIC
  std::string backtracking = "NO ";
  std::string power_transform = "NO ";
  int power_setting = 0;         // 1 for YES
  int hipass_years = 0;
  float min_nest_corr = 0.0f;
  int stabilize_years = 0;
};

// Values derived from the current test line.
struct TestDerived {
  int hplp_active = 0;
  std::string ar_text = " NO";
  std::string scale_text = "   ";
};

struct GridPoint {
  float latitude = 0.0f;
  float longitude = 0.0f;
  std::string label;  // 13 characters: columns 1-8 of the point's line, then blanks
};

struct ChronologyHeader {
  std::string line;       // 90 characters: the 80 columns of the header, then blanks
  std::string site;       // 90 characters: location code, 2 blanks, site name
  float latitude = 0.0f;  // decimal degrees
  float longitude = 0.0f;
  int first_year = 0;     // one later for southern sites
  int last_year = 0;
};

struct RunState {
  RandomSeeds rand;
  std::array<std::string, 13> month_names{"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL",
                                          "AUG", "SEP", "OCT", "NOV", "DEC", "   "};
  int scan_mode = 0;
  std::string params_file;
  int open_failures = 0;
  std::string start_date = std::string(24, ' ');
  std::string finish_date = std::string(24, ' ');

  Settings settings;
  Season season;
  std::vector<GridPoint> grid;  // in file order; every point is processed
  std::vector<ChronologyHeader> headers;

  int ntest = 0;  // tests counted from 1
  TestParameters test;
  TestDerived derived;
  TestSetup test_setup;        // flags, working copies and file names of the test
  SavedPeriods saved_periods;  // the test's periods, restored at every grid point
  int point = 0;  // index into `grid` of the point in progress
  ClimatePreparation climate;  // the prepared climate of the grid point
  TreeRingChain chain;         // the chronologies found and prepared for the grid point
  PredictorPool pool;          // the lagged predictor pool of the month and pass
  NestPlan nest_plan;              // the nests of the month, made in pass 1
  NestComponents nest_components;  // the components of the nest in progress
  NestRegression nest_regression;  // the calibration of the nest in progress
  NestVerificationWork nest_verification;  // work of the nest verification
  NestResults nest_results;        // the accepted nests of the pass and the model summaries
  Splicing splicing;               // the spliced reconstruction, pass 1 kept apart
  ReconTable recon_table;          // the per-point table of the month
  MonthlyTables monthly_tables;    // monthly mode: the point's months side by side
  TestTables test_tables;          // per test: each point's power, for the climate tables
};

}  // namespace quorvane
