#include "run/parameters.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <span>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "platform/stop.hpp"

namespace quorvane {

namespace {

// The pause text given to the fatal stop for an unreadable test line, used in place of
// fatal_exit_pause, which the settings lines use.
constexpr std::string_view test_fatal_pause = "*** Fatal Exit NRQ_d2o3v8e_VEVozi ***";
// The fixed columns of a test line: four characters of DVAR, then thirteen numeric fields with WGT
// as the one real, in the order read_test_line stores them.
constexpr std::string_view test_line_format = "(a4,i7,i5,i7,i6,i6,i7,i7,i7,i7,i7,f8.3,i7,i8)";

// Spline cutoffs in years, at most the five columns the dialogue takes,
// either sign (below the shortest cutoff means no spline).
constexpr int longest_cutoff = 99999;

// What each of lines 1 to 19 must hold, for the messages about them.
constexpr std::array<std::string_view, 20> line_contents = {
    "",
    "THE CLIMATE FIELD FILE NAME",
    "THE RECORD FORMAT OF THE CLIMATE FIELD FILE",
    "THE GRID COORDINATES FILE NAME",
    "THE RECORD FORMAT OF THE GRID COORDINATES",
    "THE COORDINATE ORDER, latlon OR lonlat",
    "THE TREE-RING HEADER LIST FILE NAME",
    "THE FIRST AND LAST YEARS OF THE CALIBRATION PERIOD (2 WHOLE NUMBERS FROM -9999 TO 9999)",
    "THE FIRST AND LAST YEARS OF THE VERIFICATION PERIOD (2 WHOLE NUMBERS FROM -9999 TO 9999)",
    "THE CLIMATE AR MODEL PERIOD (1 NUMBER)",
    "THE MASK RULER",
    "THE CLIMATE MASK",
    "RECONSTRUCT ANOMALIES, YES OR NO",
    "THE REGRESSION MODEL ORDER CRITERION (1 WHOLE NUMBER)",
    "BACKTRACKING TO THE BEST VERIFIED MODEL, YES OR NO",
    "ADAPTIVE POWER TRANSFORMATION, YES OR NO",
    "THE SPLINE HI-PASS CUTOFF OF THE CHRONOLOGIES IN YEARS (1 WHOLE NUMBER FROM -99999 TO 99999)",
    "THE MINIMUM CORRELATION BETWEEN NESTS (1 NUMBER)",
    "THE VARIANCE STABILIZATION SPLINE CUTOFF IN YEARS (1 WHOLE NUMBER FROM -99999 TO 99999)",
    "THE COLUMN HEADER OF THE TEST LINES",
};

// Formats the arguments with the given format and writes the text to the console; with no
// arguments it writes the format's literal text.
void say(Console& console, const Format& format, std::initializer_list<Arg> args = {}) {
  console.write(format.write(args));
}

// The first `width` columns of a line, blank-padded.
std::string padded(std::string_view line, std::size_t width) {
  // A line longer than width is cut, and a shorter one is filled with blanks, so callers can index
  // any column below width.
  std::string text(line.substr(0, std::min(line.size(), width)));
  text.resize(width, ' ');
  return text;
}

// The first `width` columns of a line without trailing blanks.
std::string trimmed(std::string_view line, std::size_t width) {
  // On an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased and the result is empty.
  std::string text(line.substr(0, std::min(line.size(), width)));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Takes the next line of the parameters channel; number only names the line in the message, so it
// must match the reader's place in the file. An end of file before the line is a fatal stop.
std::string setting_line(const RunState& state, Channels& channels, int number) {
  static const Format ends(
      "(/'ERROR READING RUN TIME PARAMETERS FILE: ',a/'THE FILE ENDS BEFORE LINE',i3,', WHICH MUST HOLD ',a)");
  std::optional<std::string> line = channels.read_line(params_channel);
  if (!line) {
    throw Stop::fatal(ends.write({state.params_file, number, line_contents[static_cast<std::size_t>(number)]}),
                      std::string(fatal_exit_pause));
  }
  return *line;
}

// For a line whose numbers cannot be read at all: a fatal stop with the usual pause, naming the
// file, the line and what it must hold.
[[noreturn]] void unreadable_line(const RunState& state, int number, std::string_view line) {
  static const Format bad(
      "(/'ERROR READING RUN TIME PARAMETERS FILE: ',a/'LINE',i3,' MUST HOLD ',a/'OFFENDING LINE: ',a)");
  throw Stop::fatal(bad.write({state.params_file, number, line_contents[static_cast<std::size_t>(number)],
                               std::string(line)}),
                    std::string(fatal_exit_pause));
}

// A line whose numbers read but lie outside what its setting can hold.
[[noreturn]] void out_of_range_line(const RunState& state, int number, std::string_view line) {
  // Unlike unreadable_line, this stop is inadmissible and carries an empty pause text.
  static const Format bad(
      "(/'INADMISSIBLE SETTING IN RUN TIME PARAMETERS FILE: ',a/'LINE',i3,' MUST HOLD ',a/'OFFENDING LINE: ',a)");
  throw Stop::inadmissible(bad.write({state.params_file, number, line_contents[static_cast<std::size_t>(number)],
                                      std::string(line)}),
                           std::string());
}

// Reads numbers separated by blanks or commas from the start of the line;
// what follows the last one needed is not looked at. False when the line has
// fewer readable numbers than asked for. A whole number too long for any
// integer reads as an infinity of its sign, and a real beyond single
// precision keeps its double value, so that the range check of its setting
// judges it like any other value; "inf" and "nan" are no numbers.
bool read_free_form(std::string_view line, std::span<double> values, bool whole_numbers) {
  // Each loop pass skips separators from pos, takes one token up to the next blank, tab or comma,
  // and leaves pos at its end for the next value.
  std::size_t pos = 0;
  for (double& value : values) {
    pos = line.find_first_not_of(" \t,", pos);
    if (pos == std::string_view::npos) return false;
    std::size_t end = line.find_first_of(" \t,", pos);
    if (end == std::string_view::npos) end = line.size();
    std::string_view token = line.substr(pos, end - pos);
    pos = end;
    // std::from_chars accepts a leading minus but not a plus, so the plus is stripped here; a
    // token that was only "+" is then empty and refused.
    if (token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    const char* last = token.data() + token.size();
    if (whole_numbers) {
      long long number = 0;
      auto [ptr, error] = std::from_chars(token.data(), last, number);
      // The whole token must be consumed: "12x" or "3.5" read as whole numbers are refused, not
      // cut short.
      if (ptr != last) return false;
      if (error == std::errc::result_out_of_range) {
        // For example "99999999999999999999" becomes +infinity, which within() then refuses, so
        // the message calls the value out of range rather than unreadable.
        value = token.front() == '-' ? -HUGE_VAL : HUGE_VAL;
      } else if (error != std::errc()) {
        return false;
      } else {
        value = static_cast<double>(number);
      }
    } else {
      float number = 0;
      // std::from_chars for floating types parses "inf" and "nan", so the isfinite test below is
      // what refuses them.
      auto [ptr, error] = std::from_chars(token.data(), last, number, std::chars_format::general);
      if (ptr != last) return false;
      if (error == std::errc::result_out_of_range) {
        // Beyond single precision either way: the value as written, for the
        // setting's own check to judge.
        auto [wide_ptr, wide_error] = std::from_chars(token.data(), last, value, std::chars_format::general);
        // A token that is out of range even as a double, or that does not read fully as one, is
        // unreadable. An underflow such as "1e-50" also arrives here and keeps its double value.
        if (wide_error != std::errc() || wide_ptr != last) return false;
      } else if (error != std::errc() || !std::isfinite(number)) {
        return false;
      } else {
        value = number;
      }
    }
  }
  return true;
}

// Reads the first N numbers of the next line; an unreadable line stops the run, and range checks
// are left to the caller.
template <std::size_t N>
std::array<double, N> free_form_line(const RunState& state, Channels& channels, int number, bool whole_numbers) {
  std::string line = setting_line(state, channels, number);
  std::array<double, N> values{};
  if (!read_free_form(line, values, whole_numbers)) unreadable_line(state, number, line);
  return values;
}

// Inclusive at both ends. Infinities from overlong whole numbers fail it, so the int conversions
// after a passing check stay within int.
bool within(double value, int lowest, int highest) { return value >= lowest && value <= highest; }

// The one whole number of a free-form line, refused (naming the line) when
// it lies outside [lowest, highest].
int whole_number_line(const RunState& state, Channels& channels, int number, int lowest, int highest) {
  std::string line = setting_line(state, channels, number);
  std::array<double, 1> values{};
  if (!read_free_form(line, values, true)) unreadable_line(state, number, line);
  if (!within(values[0], lowest, highest)) out_of_range_line(state, number, line);
  // Exact, because the value read as a whole number and lies inside [lowest, highest].
  return static_cast<int>(values[0]);
}

// A format text the engine cannot parse cannot read any record of its file.
void check_record_format(std::string_view text, int number) {
  static const Format message(
      "(/'CANNOT UNDERSTAND THE RECORD FORMAT ON LINE',i3,' OF THE RUN TIME PARAMETERS FILE:'/a)");
  try {
    // Parsing is the only test: the object is discarded, and a FormatError becomes a fatal stop
    // naming the parameters line.
    Format parsed(text);
  } catch (const FormatError&) {
    throw Stop::fatal(message.write({number, std::string(text)}), std::string(fatal_exit_pause));
  }
}

// Every inadmissible stop raised through this helper carries an empty pause text.
[[noreturn]] void inadmissible(std::string text) { throw Stop::inadmissible(std::move(text), std::string()); }

// Reads, stores, echoes and checks the period of line 7 or 8. Each year is
// refused (naming the line) outside the years the readers can hold, before
// it is converted.
void read_period(RunState& state, Console& console, Channels& channels, int number, std::size_t setting,
                 const Format& echo, std::string_view name) {
  static const Format message(
      "(/'Inadmissible ',a,' period. The first year must not be after the last year,'"
      "/'and the period must hold at least 3 years. Fix it!'/'OFFENDING LINE: ',a)");
  // Both years are range-checked before the casts, so an infinity or a year the readers cannot
  // hold never reaches the int conversion.
  const std::string line = setting_line(state, channels, number);
  std::array<double, 2> years{};
  if (!read_free_form(line, years, true)) unreadable_line(state, number, line);
  for (double year : years) {
    if (!within(year, earliest_year, latest_year)) out_of_range_line(state, number, line);
  }
  const int first = static_cast<int>(years[0]);
  const int last = static_cast<int>(years[1]);
  // The first year goes to setting_values and the last to setting_ends, at the same index given by
  // setting.
  state.settings.setting_values[setting] = static_cast<float>(first);
  state.settings.setting_ends[setting] = static_cast<float>(last);
  // The period is echoed before it is judged, so a refused period still shows on the console.
  say(console, echo, {first, last});
  // At least three years: 1900 1902 passes (3 years), while 1900 1901 (2 years) and 1902 1900 are
  // refused.
  if (first > last || last - first + 1 < 3) inadmissible(message.write({name, line}));
}

// Reads a YES/NO switch; nothing when its first character is neither.
std::optional<bool> yes_no(std::string_view line) {
  // Only the first character counts, so "Yes" or "yes please" read as true and "Nope" as false.
  // The callers pad the line to three columns, so it is never empty there.
  char c = line.empty() ? ' ' : line.front();
  if (c == 'Y' || c == 'y') return true;
  if (c == 'N' || c == 'n') return false;
  return std::nullopt;
}

}  // namespace

void read_settings_1_to_5(RunState& state, Console& console, Channels& channels) {
  static const Format climate_opened("(/'Climate variable file opened',t50,'==> ',a)");
  static const Format climate_missing("(/'ERROR FINDING GRIDDED PDSI DATA FILE: ',a)");
  static const Format climate_format("('Climate variable format to use',t50,'==> ',a)");
  static const Format latlon_opened("(/'Climate variable lat-lon file opened',t50,'==> ',a)");
  static const Format latlon_missing("(/'ERROR FINDING GRID COORDINATES FILE: ',a)");
  static const Format latlon_format("('Lat-Lon read format to use',t50,'==> ',a)");
  static const Format latlon_order("('Lat-Lon coordinates order read',t50,'==> ',a)");
  Settings& settings = state.settings;

  settings.climate_file = trimmed(setting_line(state, channels, 1), 50);
  if (!channels.open_existing(climate_channel, settings.climate_file)) {
    throw Stop::fatal(climate_missing.write({settings.climate_file}), std::string(fatal_exit_pause));
  }
  say(console, climate_opened, {settings.climate_file});

  settings.climate_format = trimmed(setting_line(state, channels, 2), 40);
  say(console, climate_format, {settings.climate_format});
  // The format is echoed before it is checked, so an unparseable format still appears on the
  // console ahead of the stop.
  check_record_format(settings.climate_format, 2);

  settings.latlon_file = trimmed(setting_line(state, channels, 3), 50);
  if (!channels.open_existing(list_channel, settings.latlon_file)) {
    throw Stop::fatal(latlon_missing.write({settings.latlon_file}), std::string(fatal_exit_pause));
  }
  say(console, latlon_opened, {settings.latlon_file});

  settings.latlon_format = trimmed(setting_line(state, channels, 4), 30);
  settings.latlon_order = trimmed(setting_line(state, channels, 5), 6);
  say(console, latlon_format, {settings.latlon_format});
  say(console, latlon_order, {settings.latlon_order});
  // A coordinates format that begins with '*' is not parsed at all; any other format must parse
  // and must read two numbers.
  if (settings.latlon_format.empty() || settings.latlon_format.front() != '*') {
    check_record_format(settings.latlon_format, 4);
    // A coordinates record delivers two numbers; a format with fewer numeric
    // fields would leave a coordinate unread.
    std::array<double, 2> probe{};
    // The probe reads an empty record, so the count the format reports comes from its fields
    // alone, without any file data.
    if (Format(settings.latlon_format).read("", probe) < 2) {
      static const Format message(
          "(/'CANNOT UNDERSTAND THE RECORD FORMAT ON LINE',i3,' OF THE RUN TIME PARAMETERS FILE:'/a"
          "/'IT MUST READ TWO NUMBERS.')");
      throw Stop::fatal(message.write({4, settings.latlon_format}), std::string(fatal_exit_pause));
    }
  }
}

void read_settings_6(RunState& state, Channels& channels) {
  state.settings.header_file = trimmed(setting_line(state, channels, 6), 40);
}

// Finds the selected months of the 24-column mask and names the season from the 40-column ruler. A
// month counts as selected when its column is neither blank nor '0'. The season is the first
// unbroken run of selected columns; any selected columns after that run are ignored.
Season decode_season(std::string_view ruler, std::string_view mask_text) {
  static const Format none_selected("(/'Inadmissible climate mask. No month is selected:'/a)");
  static const Format bad_code(
      "(/'Inadmissible climate mask. The last month of the season must be coded 1, 2 or 3:'/a)");
  static const std::array<std::string_view, 12> months = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string mask = padded(mask_text, 24);
  const std::string rule = padded(ruler, 40);
  Season season;
  for (char c : mask) {
    // mask_length counts every non-blank column, zeros and columns past the selected run included.
    if (c != ' ') ++season.mask_length;
  }
  auto selected = [&](std::size_t k) { return mask[k] != ' ' && mask[k] != '0'; };
  std::size_t k = 0;
  while (k < mask.size() && !selected(k)) ++k;
  if (k == mask.size()) inadmissible(none_selected.write({mask}));
  // Worked case: for mask "000000111" the scan stops at index 6, so first = 7; the run ends at
  // index 9, so months = 9 + 1 - 7 = 3 and last = 9.
  season.first = static_cast<int>(k) + 1;
  while (k < mask.size() && selected(k)) ++k;
  season.months = static_cast<int>(k) + 1 - season.first;
  season.last = season.first + season.months - 1;
  // Only the code of the last selected month is checked: '1' or '3' divide by the number of months
  // (3 in the case above), and '2' keeps a divisor of 1.
  const char code = mask[static_cast<std::size_t>(season.last - 1)];
  if (code == '1' || code == '3') {
    season.divisor = static_cast<float>(season.months);
  } else if (code == '2') {
    season.divisor = 1.0f;
  } else {
    inadmissible(bad_code.write({mask}));
  }

  // Positions are 1-based, and last is at most 24, so the lookups stay within the 40-column ruler.
  auto r = [&](int position) { return rule[static_cast<std::size_t>(position - 1)]; };
  std::string text(3, ' ');
  if (season.months == 1) {
    // A single month in columns 13 to 24 wraps to its calendar month, so column 14 gives "FEB".
    int month = season.first > 12 ? season.first - 12 : season.first;
    text = months[static_cast<std::size_t>(month - 1)];
  } else if (season.months == 2) {
    // Names take three characters: two months show the ruler letter of each with '2' between,
    // three months show three ruler letters, four to nine months show the month count as a digit,
    // and ten or more show 't'.
    text = {r(season.first), '2', r(season.last)};
  } else if (season.months == 3) {
    text = {r(season.first), r(season.first + 1), r(season.last)};
  } else if (season.months <= 9) {
    text = {r(season.first), static_cast<char>('0' + season.months), r(season.last)};
  } else {
    text = {r(season.first), 't', r(season.last)};
  }
  season.code = text;
  // Monthly mode depends on the code text alone, so any season whose ruler letters spell "MON"
  // turns it on.
  season.monthly_mode = season.code == "MON";
  return season;
}

void read_settings_7_to_18(RunState& state, Console& console, Channels& channels) {
  Settings& settings = state.settings;

  static const Format calibration("(/'Calibration period first and last years',t50,'==> ',i5,i6)");
  static const Format verification("('Verification period first and last years',t50,'==> ',i5,i6)");
  read_period(state, console, channels, 7, setting_calibration, calibration, "calibration");
  read_period(state, console, channels, 8, setting_verification, verification, "verification");

  const double ar_period = free_form_line<1>(state, channels, 9, false)[0];
  settings.climate_ar_period = ar_period == 2.0 ? '*' : ' ';

  settings.mask_ruler = padded(setting_line(state, channels, 10), 40);
  settings.climate_mask = padded(setting_line(state, channels, 11), 24);
  static const Format mask_echo("(/'Climate mask:'/a/a)");
  say(console, mask_echo, {settings.mask_ruler, settings.climate_mask});
  state.season = decode_season(settings.mask_ruler, settings.climate_mask);
  // The season code is stored at index 12 of month_names.
  state.month_names[12] = state.season.code;
  static const Format season_echo("(/'Season to be reconstructed: Months ',i2,1x,i2,2x,a)");
  say(console, season_echo, {state.season.first, state.season.last, state.season.code});
  // Thirteen or more non-blank mask columns means the mask reaches into its second twelve columns.
  if (state.season.mask_length >= 13) {
    static const Format previous_year(
        "(/' This season is in the previous year. The first year of climate data'"
        "/' will be shifted forward one year for proper alignment with the tree-ring data.')");
    say(console, previous_year);
  }

  // Line 12: anomalies.
  {
    std::optional<bool> yes = yes_no(padded(setting_line(state, channels, 12), 3));
    if (!yes) inadmissible("\nInadmissible anomaly calculation parameter. Must be YES or NO.\n");
    // The texts are fixed three-character forms, "YES" or "NO " with a trailing blank, which later
    // comparisons with "YES" rely on.
    settings.anomalies = *yes ? "YES" : "NO ";
    static const Format anomalies("(/'Climate data anomalies from full period are reconstucted')");
    static const Format original("(/'Climate data in original units as read in are reconstructed')");
    say(console, *yes ? anomalies : original);
  }

  // Line 13: model order criterion; its refusal has no pause.
  {
    const double criterion = free_form_line<1>(state, channels, 13, true)[0];
    static const std::array<Format, 3> chosen = {
        Format("(/'t=1 regression model order selection criterion chosen')"),
        Format("(/'AIC regression model order selection criterion chosen')"),
        Format("(/'BIC regression model order selection criterion chosen')")};
    if (!within(criterion, 1, 3)) {
      static const Format refused(
          "(/'Inadmissible regression model selection criterion.'/'Must be either 1 for t=1, 2 for AIC, or 3 for BIC.')");
      throw Stop::inadmissible(refused.write({}), std::nullopt);
    }
    settings.order_criterion = static_cast<int>(criterion);
    // Values from 1 to 3 index the three messages as 0 to 2.
    say(console, chosen[static_cast<std::size_t>(settings.order_criterion - 1)]);
  }

  // Line 14: backtracking.
  {
    std::optional<bool> yes = yes_no(padded(setting_line(state, channels, 14), 3));
    if (!yes) inadmissible("\nInadmissible model backtracking parameter. Must be YES or NO.\n");
    settings.backtracking = *yes ? "YES" : "NO ";
    static const Format used("(/'Backtracking to best verified, most parsimonious, model used.')");
    static const Format unused("(/'No backtracking to best verified model used.')");
    say(console, *yes ? used : unused);
  }

  // Line 15: power transformation; data in anomaly form can be negative.
  {
    std::optional<bool> yes = yes_no(padded(setting_line(state, channels, 15), 3));
    const bool anomalies = settings.anomalies == "YES";
    // The conflict is checked before the YES/NO check, but only when the answer is YES, so an
    // unreadable answer still falls through to the YES/NO refusal.
    if (yes && *yes && anomalies) {
      static const Format conflict(
          "(/a/'You cannot apply a power transformation to data in anomaly form.'"
          "/'The data must be .GE. zero before power transformations are applied.'"
          "/'Go back to the parameters file and set ANOMALIES to NO if you want'"
          "/'to use the adaptive power transformation in the program. Capeche?'/a)");
      const std::string rule(68, '=');
      inadmissible(conflict.write({rule, rule}));
    }
    if (!yes) inadmissible("\nInadmissible power transformation parameter. Must be YES or NO.\n");
    settings.power_transform = *yes ? "YES" : "NO ";
    // The switch is kept twice: as text and as 1 for YES, 0 for NO.
    settings.power_setting = *yes ? 1 : 0;
    static const Format applied("(/'Adaptive power transformation applied to predictands.')");
    static const Format not_applied("(/'No adaptive power transformation applied to predictands.')");
    static const Format no_power("('Predictand anomalies being reconstructed - no power.')");
    say(console, *yes ? applied : not_applied);
    if (!*yes && anomalies) say(console, no_power);
  }

  // Line 16: high-pass filtering of the chronologies.
  {
    // Every cutoff in range is stored; values below 10, all negative ones included, only change
    // the message to "no filtering".
    settings.hipass_years = whole_number_line(state, channels, 16, -longest_cutoff, longest_cutoff);
    static const Format none("(/'No spline hi-pass filtering applied to tree rings.')");
    static const Format applied("(/'Spline hi-pass filtering applied to tree rings: ',i5,' years')");
    if (settings.hipass_years < 10) {
      say(console, none);
    } else {
      say(console, applied, {settings.hipass_years});
    }
  }

  // Line 17: minimum correlation between nests.
  {
    const double correlation = free_form_line<1>(state, channels, 17, false)[0];
    // Written as a negated test so that anything outside [0, 1] is refused; both 0 and 1 are
    // allowed.
    if (!(correlation >= 0.0 && correlation <= 1.0)) {
      inadmissible("\nCorrelation between nests must be in the range 0-1. Fix it!\n");
    }
    settings.min_nest_corr = static_cast<float>(correlation);
    static const Format accepted("(/'Minimum acceptible correlation between nests: ',f5.2)");
    say(console, accepted, {settings.min_nest_corr});
  }

  // Line 18: variance stabilisation.
  {
    settings.stabilize_years = whole_number_line(state, channels, 18, -longest_cutoff, longest_cutoff);
    // Cutoffs of 1 to 99 are refused. Negative cutoffs pass and are stored, and print no message,
    // since neither branch below matches them.
    if (settings.stabilize_years >= 1 && settings.stabilize_years <= 99) {
      inadmissible("\nVariance stabilization spline filter cutoff cannot be <100 yrs. Fix it!\n");
    }
    static const Format none("(/'No spline variance stabilization is being applied.')");
    static const Format applied("(/'Stabilized reconstruction variance using a ',i4,'-yr spline.')");
    if (settings.stabilize_years == 0) {
      say(console, none);
    } else if (settings.stabilize_years >= 100) {
      say(console, applied, {settings.stabilize_years});
    }
  }
}

// A test value the run cannot use would give colliding file names, endless
// searches, stale targets, unfilled replicate planes or a cutoff too wide
// for its messages.
void check_test_parameters(const TestParameters& t, int ntest) {
  static const Format refused("(/'Inadmissible test',i3,' setting ',a,': ',a)");
  struct Check {
    bool ok;
    const char* key;
    const char* allowed;
  };
  // Every condition is computed first; the loop below stops at the first failing entry in this
  // order, so only one setting is named per run. For example NBOOT 5 is refused while 0, 10 and
  // -12 pass.
  const Check checks[] = {
      {t.dist >= 0 && t.dist <= 99999, "DIST", "must be 0 to 99999. Fix it!"},
      {t.mins >= 0 && t.mins <= 999, "MINS", "must be 0 to 999. Fix it!"},
      {t.armod >= -1 && t.armod <= 1, "ARMOD", "must be -1, 0 or 1. Fix it!"},
      {t.nlag == 1 || t.nlag == 2 || t.nlag == 3 || t.nlag == -2 || t.nlag == -3, "NLAG",
       "must be 1, 2, 3, -2 or -3. Fix it!"},
      {t.screen >= 0 && t.screen <= 99, "SCREEN", "must be 0 to 99. Fix it!"},
      {t.ntail == 2 || t.ntail == 1 || t.ntail == -1, "NTAIL", "must be 2, 1 or -1. Fix it!"},
      {t.scale == 1 || t.scale == 2, "SCALE", "must be 1 or 2. Fix it!"},
      {t.wgt >= 0.0f && t.wgt <= 2.0f, "WGT", "must be 0.0 to 2.0. Fix it!"},
      // A spline cutoff in years, within the five columns the dialogue takes, as on lines 16 and 18.
      {t.hplp >= -longest_cutoff && t.hplp <= longest_cutoff, "HPLP", "must be -99999 to 99999. Fix it!"},
      {t.nboot == 0 || std::abs(t.nboot) >= 10, "NBOOT", "must be 0, 10 or more, or -10 or less. Fix it!"},
  };
  for (const Check& check : checks) {
    if (!check.ok) inadmissible(refused.write({ntest, check.key, check.allowed}));
  }
}

bool read_test_line(RunState& state, Console& console, Channels& channels) {
  static const Format test_format(test_line_format);
  if (state.ntest == 1) setting_line(state, channels, 19);

  std::string line;
  while (true) {
    std::optional<std::string> next = channels.read_line(params_channel);
    if (!next) return false;
    // A blank line (the end of an edited file, say) is not a test.
    if (next->find_first_not_of(" \t") != std::string::npos) {
      line = std::move(*next);
      break;
    }
  }

  // The limit is checked only after a non-blank line is found, so a file with exactly mxtst tests
  // runs them all.
  if (state.ntest > mxtst) {
    static const Format too_many(
        "(/'> You are trying to run more than the maximum allowable number of ensemble members: ',i7"
        "/'> The program will not work. Reduce the number of test lines to this maximum or'"
        "/'> get Qo to enlarge the maximum number to run. Say PLEASE and buy Qo a beer.')");
    throw Stop::limit(too_many.write({mxtst}));
  }

  std::array<double, 13> values{};
  // A negative count from the fixed-column read means the line does not fit the test format, which
  // is a fatal stop with the test pause.
  if (test_format.read(line, values) < 0) {
    static const Format unreadable("(/'ERROR READING PARAMETER FILE NTEST LINE: ',i3)");
    throw Stop::fatal(unreadable.write({state.ntest}), std::string(test_fatal_pause));
  }
  // Every I field of the line reads as a value an int holds and WGT as a
  // finite single-precision value, so the conversions below are exact.
  TestParameters& t = state.test;
  // DVAR is the first four columns, padded with blanks when the line is shorter.
  t.dvar = padded(line, 4);
  t.dist = static_cast<int>(values[0]);
  t.mins = static_cast<int>(values[1]);
  t.minfy = static_cast<int>(values[2]);
  t.minc = static_cast<int>(values[3]);
  t.armod = static_cast<int>(values[4]);
  t.nlag = static_cast<int>(values[5]);
  t.screen = static_cast<int>(values[6]);
  t.ntail = static_cast<int>(values[7]);
  t.scale = static_cast<int>(values[8]);
  t.save = static_cast<int>(values[9]);
  t.wgt = static_cast<float>(values[10]);
  t.hplp = static_cast<int>(values[11]);
  t.nboot = static_cast<int>(values[12]);
  Settings& settings = state.settings;
  // DIST, MINS, SCREEN and NTAIL are also copied as floats into setting_values at their own
  // indices.
  settings.setting_values[setting_radius] = static_cast<float>(t.dist);
  settings.setting_values[setting_min_series] = static_cast<float>(t.mins);
  settings.setting_values[setting_screen] = static_cast<float>(t.screen);
  settings.setting_values[setting_tails] = static_cast<float>(t.ntail);

  // HPLP from -4 to 4 means no filtering; 5 and above is a high-pass cutoff, and -5 and below a
  // low-pass cutoff shown by its absolute value, so -30 prints as 30 years.
  if (std::abs(t.hplp) < 5) {
    static const Format none(
        "(/'No time-dependent reconstruction is being done.'//'No spline high-pass or low-pass filtering applied.')");
    say(console, none);
    state.derived.hplp_active = 0;
  } else {
    static const Format high(
        "(/'Osborn-Briffa time-dependent climate reconstruction:'/'Spline high-pass filtering is applied: ',i5,' years')");
    static const Format low(
        "(/'Osborn-Briffa time-dependent climate reconstruction:'/'Spline low-pass filtering is applied:  ',i5,' years')");
    if (t.hplp >= 5) {
      say(console, high, {t.hplp});
    } else {
      say(console, low, {std::abs(t.hplp)});
    }
    state.derived.hplp_active = 1;
  }

  if (std::abs(t.nboot) > max_passes) {
    static const Format too_many(
        "(/'> You are trying to perform more than the maximum allowable number of VEVozi replications: ',i7"
        "/'> The program will not work. Reduce the VEVozi replications to this maximum or'"
        "/'> get Qo to enlarge the maximum number to run. Say PLEASE and buy Qo a beer.')");
    throw Stop::limit(too_many.write({max_passes}));
  }

  // SAVE outside 0 to 2 becomes 1 without a message, so the echo below already shows 1.
  if (t.save < 0 || t.save > 2) t.save = 1;
  state.derived.ar_text = t.armod <= 0 ? " NO" : "YES";
  // SCALE values other than 1 and 2 get a blank text here; check_test_parameters refuses them
  // after the echo.
  state.derived.scale_text = t.scale == 1 ? " NO" : t.scale == 2 ? "YES" : "   ";

  static const Format heading(
      "(/14x,'DVAR  MON   DIST  MINS  MINFY  MINC  ARMOD  NLAG  SCREEN  NTAIL  SCALE  SAVE    WGT   HPLP   NBOOT')");
  static const Format echo("(1x,'Test: ',i3,4x,a4,2x,a3,i7,i5,i7,i6,i6,I7,i7,i7,i7,i7,f8.3,i7,i8)");
  say(console, heading);
  say(console, echo,
      {state.ntest, t.dvar, state.season.code, t.dist, t.mins, t.minfy, t.minc, t.armod, t.nlag, t.screen, t.ntail,
       t.scale, t.save, t.wgt, t.hplp, t.nboot});

  // The test is echoed before it is checked, so a refused setting still appears in its echo line.
  check_test_parameters(t, state.ntest);
  return true;
}

}  // namespace quorvane
