/*
 * Writes the run's settings section on the listing: a rule, then six numbered settings, each
 * followed by text from `gmh1`. Next come the climate file and the grid and header counts, the
 * climate mask and season line, and the option lines. The table headings then go either to the
 * model statistics channels and the console, or, in monthly mode, to six monthly summary channels.
 * After the report, the calibration and verification periods are copied into saved_periods. In a
 * bootstrap test, the boot_stats file and the four per-statistic replicate tables are opened, each
 * replacing any earlier file, with their headings.
 */
#include "run/settings_report.hpp"

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "results/comments.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

// `gmh1` fills a blank string of this width, which the numbered lines place from column 48.
constexpr std::size_t comment_width = 100;

// The model statistics heading of the mod_stat and boot_stat files.
constexpr std::string_view mod_stat_heading =
    "   GPT    LAT    LON   MON  MOD  IFYR  ILYR   DIS  NSR  NTR  EIG  "
    "EV1  ORD   WRSQ   WCVRE   WR2    WRR     WRE     WCE    AR1    CRSQ    "
    "CVRE   VR2    VRR     VRE     VCE     RMSE";
// Written to the console and to mod2_stat.
constexpr std::string_view console_heading =
    "   NUM   GPT    LAT    LON   MON  MOD  IFYR  ILYR   DIS  NSR  NTR  EIG  "
    "EV1  ORD   RSQ    CVRE   NYV    R2     RR      RE      CE       RMSE";
// Written once to each of the six monthly summary channels.
constexpr std::string_view monthly_heading =
    "  LAT     LON     JAN     FEB     MAR     APR     MAY     JUN     "
    "JUL     AUG     SEP     OCT     NOV     DEC";
// Each statistic has a median column and 05 and 95 columns.
constexpr std::string_view boot_stats_heading =
    "   NUM    LAT    LON    MOD   IFY   ILY"
    "  CRSQMD  CRSQ05  CRSQ95  CVREMD  CVRE05  CVRE95"
    "  VRSQMD  VRSQ05  VRSQ95  VRRQMD  VRRQ05  VRRQ95"
    "   VREMD   VRE05   VRE95   VCEMD   VCE05   VCE95"
    "   RMSMD   RMS05   RMS95";

// The text is filled in place. Items follow the listed setting numbers only for [1] and [2]: [3]
// to [6] use items 5 to 8.
std::string comment(int item, int option) {
  std::string text(comment_width, ' ');
  gmh1(item, option, text);
  return text;
}

void write_numbered_settings(const RunState& state, Channels& channels) {
  static const Format radius("(t2,'[ 1] TREE-RING SEARCH RADIUS',t35,i5,t48,a)");
  static const Format minimum("(t2,'[ 2] MINIMUM NUMBER OF SERIES',t35,i5,t48,a)");
  static const Format calibration("(t2,'[ 3] CALIBRATION PERIOD',t32,2i6,t48,a)");
  static const Format verification("(t2,'[ 4] VERIFICATION PERIOD',t32,2i6,t48,a)");
  static const Format screening("(t2,'[ 5] SCREENING CRITERION',t35,i5,t48,a)");
  static const Format tails("(t2,'[ 6] HYPOTHESIS TEST TAILS',t35,i5,t48,a)");
  const auto& values = state.settings.setting_values;
  const auto& ends = state.settings.setting_ends;
  // Truncates toward zero, so 2500.7 prints as 2500.
  auto whole = [](float v) { return static_cast<int>(v); };
  // The tails comment alone takes an option, the tail count itself.
  const int ntail = whole(values[setting_tails]);
  channels.write(listing_channel, radius.write({whole(values[setting_radius]), comment(1, 0)}));
  channels.write(listing_channel, minimum.write({whole(values[setting_min_series]), comment(2, 0)}));
  // The first year comes from setting_values and the last year from setting_ends.
  channels.write(listing_channel, calibration.write({whole(values[setting_calibration]),
                                                     whole(ends[setting_calibration]), comment(5, 0)}));
  channels.write(listing_channel, verification.write({whole(values[setting_verification]),
                                                      whole(ends[setting_verification]), comment(6, 0)}));
  channels.write(listing_channel, screening.write({whole(values[setting_screen]), comment(7, 0)}));
  channels.write(listing_channel, tails.write({ntail, comment(8, ntail)}));
}

void write_season(const RunState& state, Channels& channels) {
  static const Format concurrent("(/1x,'SEASON CONCURRENT WITH GROWTH TO BE RECONSTRUCTED: ',4i3,2x,a)");
  static const Format previous("(/1x,'SEASON SOLELY IN PREVIOUS YEAR TO BE RECONSTRUCTED: ',4i3,2x,a)");
  static const Format following("(/1x,'SEASON SOLELY IN FOLLOWING YEAR TO BE RECONSTRUCTED: ',4i3,2x,a)");
  const Season& season = state.season;
  const Format* line = nullptr;
  // A mask of up to 12 months lies in the growth year. A longer mask counts as the previous year
  // when it ends by month 12, and as the following year when it starts at month 13 or later. A
  // span such as 10 to 15 matches neither.
  if (season.mask_length <= 12) {
    line = &concurrent;
  } else if (season.last <= 12) {
    line = &previous;
  } else if (season.first >= 13) {
    line = &following;
  }
  if (line == nullptr) return;  // a season across the turn of the year has no line
  std::string ruler = state.settings.mask_ruler;
  // Padded to 40 characters, so months 13 and up still find their letters; months 13 to 15 give
  // ruler characters 13 to 15.
  ruler.resize(40, ' ');
  const std::string letters =
      ruler.substr(static_cast<std::size_t>(season.first - 1), static_cast<std::size_t>(season.last - season.first + 1));
  channels.write(listing_channel,
                 line->write({season.mask_length, season.first, season.last, season.months, letters}));
}

void write_run_settings(const RunState& state, Channels& channels) {
  static const Format climate_file("(/1x,'CLIMATE VARIABLE FILE OPENED: ',t38,a)");
  static const Format grid_points("(1x,'NUMBER OF CLIMATE GRID POINTS READ: ',t41,i5)");
  static const Format headers("(1x,'NUMBER OF TREE-RING HEADERS READ: ',t41,i5)");
  static const Format mask_title("(/1x,'CLIMATE MASK:')");
  static const Format ruler_line("(1x,a)");
  static const Format mask_line("(1x,24a1)");
  static const Format anomalies("(/1x,'CLIMATE DATA ANOMALIES FROM FULL PERIOD ARE RECONSTUCTED')");
  static const Format original("(/1x,'CLIMATE DATA IN ORIGINAL UNITS AS READ IN ARE RECONSTRUCTED')");
  static const Format calibration_ar(
      "(/1x,'CLIMATE DATA PREWHITENING BASED ON A CALIBRATION PERIOD AR MODEL: ',2i5)");
  static const Format full_ar("(/1x,'CLIMATE DATA PREWHITENING BASED ON A FULL DATA PERIOD AR MODEL: ',2i5)");
  static const Format t1("(/1x,'t=1 REGRESSION MODEL ORDER SELECTION CRITERION USED')");
  static const Format aic("(/1x,'AIC REGRESSION MODEL ORDER SELECTION CRITERION USED')");
  static const Format bic("(/1x,'BIC REGRESSION MODEL ORDER SELECTION CRITERION USED')");
  static const Format backtracking("(/1x,'BACKTRACKING TO BEST VERIFIED, MOST PARSIMONIOUS, MODEL USED')");
  static const Format no_backtracking("(/1x,'NO BACKTRACKING TO BEST VERIFIED, MOST PARSIMONIOUS, MODEL USED')");
  static const Format nest_corr("(/1x,'MINIMUM ACCEPTIBLE CORRELATION BETWEEN NESTS: ',F5.2)");
  static const Format no_stabilize("(/1x,'NO SPLINE VARIANCE STABILIZATION APPLIED TO THE RECONSTRUCTIONS')");
  static const Format stabilize("(/1x,'SPLINE VARIANCE STABILIZATION APPLIED TO THE RECONSTRUCTIONS: ',i4,' YRS')");

  const Settings& settings = state.settings;
  const TestSetup& setup = state.test_setup;
  std::string climate = settings.climate_file;
  // The file name is cut or padded to exactly 50 characters.
  climate.resize(50, ' ');
  channels.write(listing_channel, climate_file.write({climate}));
  channels.write(listing_channel, grid_points.write({state.grid.size()}));
  channels.write(listing_channel, headers.write({state.headers.size()}));

  channels.write(listing_channel, mask_title.write({}));
  std::string ruler = settings.mask_ruler;
  ruler.resize(40, ' ');
  channels.write(listing_channel, ruler_line.write({ruler}));
  std::string mask = settings.climate_mask;
  // The mask is cut or padded to 24 codes, one argument per character for the 24a1 format.
  mask.resize(24, ' ');
  std::vector<Arg> codes;
  codes.reserve(mask.size());
  // These views point into `mask`, so they are used only while it is in scope.
  for (std::size_t k = 0; k < mask.size(); ++k) codes.emplace_back(std::string_view(mask).substr(k, 1));
  channels.write(listing_channel, mask_line.write(std::span<const Arg>(codes)));

  write_season(state, channels);

  // Only an exact "YES" selects anomalies; any other text reports the original units.
  channels.write(listing_channel, (settings.anomalies == "YES" ? anomalies : original).write({}));
  if (setup.climate_ar_active == 1) {
    // '*' selects the full field period's AR model; any other mark selects the calibration years.
    if (settings.climate_ar_period == '*') {
      channels.write(listing_channel, full_ar.write({setup.field_first, setup.field_last}));
    } else {
      channels.write(listing_channel, calibration_ar.write({setup.settings.calibration.first,
                                                            setup.settings.calibration.last}));
    }
  }
  // Criteria 1 to 3 each have one line; any other value writes none.
  if (settings.order_criterion == 1) channels.write(listing_channel, t1.write({}));
  if (settings.order_criterion == 2) channels.write(listing_channel, aic.write({}));
  if (settings.order_criterion == 3) channels.write(listing_channel, bic.write({}));
  channels.write(listing_channel, (settings.backtracking == "YES" ? backtracking : no_backtracking).write({}));
  channels.write(listing_channel, nest_corr.write({settings.min_nest_corr}));
  // Fewer than 100 years counts as no stabilization.
  if (settings.stabilize_years < 100) {
    channels.write(listing_channel, no_stabilize.write({}));
  } else {
    channels.write(listing_channel, stabilize.write({settings.stabilize_years}));
  }
}

// The console's heading comes after one blank line. Monthly mode writes only the monthly heading,
// on channels monthly_summary_first_channel through that channel plus 5.
void write_table_headings(const RunState& state, Console& console, Channels& channels) {
  const std::string mod_stat = std::string(mod_stat_heading) + "\n";
  const std::string heading = std::string(console_heading) + "\n";
  if (!state.season.monthly_mode) {
    static const Format mod1("('   LAT    LON     CRSQ    CVRE    VRSQ     VRE     VCE     RMSE')");
    channels.write(mod_stat_channel, mod_stat);
    if (bootstrap_test(state.test.nboot)) channels.write(boot_stat_channel, mod_stat);
    channels.write(mod1_stat_channel, mod1.write({}));
    console.write("\n" + heading);
    channels.write(mod2_stat_channel, heading);
  } else {
    const std::string monthly = std::string(monthly_heading) + "\n";
    for (int k = 0; k < 6; ++k) channels.write(monthly_summary_first_channel + k, monthly);
  }
}

// The boot_stats file gets the statistics heading. Each replicate table instead gets a line
// numbering the replicates from 1 to |NBOOT|; NBOOT 3 gives 1, 2 and 3 after the fixed labels.
void open_bootstrap_files(const RunState& state, Channels& channels) {
  const TestSetup& setup = state.test_setup;
  open_replacing(channels, boot_stats_channel, per_test_name(setup, "boot_stats.txt"));
  channels.write(boot_stats_channel, std::string(boot_stats_heading) + "\n");

  static const Format numbers("('   NUM    LAT    LON    MOD   IFY   ILY',i8,2999i9)");
  std::vector<int> replicate(static_cast<std::size_t>(std::abs(state.test.nboot)));
  std::iota(replicate.begin(), replicate.end(), 1);
  const std::string line = numbers.write({std::span<const int>(replicate)});
  static constexpr std::array<std::string_view, 4> tables = {"CRSQ_boot_stats.txt", "VRSQ_boot_stats.txt",
                                                             "VRE_boot_stats.txt", "VCE_boot_stats.txt"};
  // Channels run from crsq_boot_channel upward in the order CRSQ, VRSQ, VRE, VCE, all with the
  // same numbering line.
  for (std::size_t k = 0; k < tables.size(); ++k) {
    const int channel = crsq_boot_channel + static_cast<int>(k);
    open_replacing(channels, channel, per_test_name(setup, tables[k]));
    channels.write(channel, line);
  }
}

}  // namespace

void settings_report(RunState& state, Console& console, Channels& channels) {
  static const Format rule("(/1x,99('=')/)");
  channels.write(listing_channel, rule.write({}));
  write_numbered_settings(state, channels);
  write_run_settings(state, channels);
  write_table_headings(state, console, channels);

  // The calibration and verification periods of the test settings are kept in saved_periods,
  // together with the verification length.
  const TestSettings& copies = state.test_setup.settings;
  state.saved_periods.calibration = copies.calibration;
  state.saved_periods.verification = copies.verification;
  state.saved_periods.verif_length = copies.verification.length();

  if (bootstrap_test(state.test.nboot)) open_bootstrap_files(state, channels);
}

}  // namespace quorvane
