/*
 * Writes a run time parameters file on a caller's channel from console answers, one file line per
 * setting, each with its comment at column 96. menu asks in a fixed order: file names and formats,
 * calibration and verification periods, AR period, mask, three yes/no options, two spline cutoffs
 * and the minimum correlation. It then writes the column header and one or more test lines, at
 * most mxtst, and rewinds the channel. Dialogue holds the console and the output channel, and each
 * ask helper loops until an answer passes its parse and range checks. An end of input where an
 * answer is required closes and deletes the file and throws Stop::fatal, while "/" at a name or
 * format question throws Stop::immediate. help shows the mask examples when the mask question is
 * answered with H.
 */
#include "input/parameters_dialogue.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "platform/stop.hpp"

namespace quorvane {

namespace {

using Lines = std::initializer_list<std::string_view>;

// The 24 month letters of two years. It is written to the file as the ruler line above the
// selected mask and shown above each mask example in help.
constexpr std::string_view mask_ruler = "JFMAMJJASONDJFMAMJJASOND";
// Shown on the console as the list of variables to come, and written to the file just before the
// test lines.
constexpr std::string_view column_header =
    "DVAR   DIST  MINS  MINFY  MINC  ARMOD  NLAG  SCREEN  NTAIL  SCALE  SAVE    WGT   HPLP   NBOOT";
// The test line of the file, with its comment from column 96.
constexpr std::string_view test_line_format = "(a4,i7,i5,i7,i6,i6,i7,i7,i7,i7,i7,f8.3,i7,i8,t96,a)";

// Field widths of the text lines as the run reads them. The header list
// name is read from 40 columns, so a longer one would name another file.
constexpr std::size_t name_width = 50;
// Longest accepted answers in characters, counted after trailing blanks are cut. Leading blanks
// count toward the width.
constexpr std::size_t climate_format_width = 40;
constexpr std::size_t latlon_format_width = 30;
constexpr std::size_t header_name_width = 40;
constexpr std::size_t cutoff_width = 5;
constexpr std::size_t dvar_width = 4;

// Years that fit the "(i4,i5)" period line with a blank between them.
constexpr int lowest_year = -999;
// Periods need first to last to span at least shortest_period years, so 1951 to 1953 passes and
// 1951 to 1952 does not.
constexpr int highest_year = 9999;
// The run needs at least three years in each period.
constexpr int shortest_period = 3;

// The result is a view into `text`, so the caller's string must outlive it. An all-blank text
// gives an empty view.
std::string_view trim_right(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Only blanks are cut, not tabs.
std::string_view trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return trim_right(text.substr(begin));
}

// An empty text also counts as blank.
bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The first value of a free-form answer: numbers are separated by blanks
// or a comma, and what follows the first one is not read.
std::string_view first_token(std::string_view answer) {
  // For example, "  12, 5" gives "12" and ",,7" gives "7". Blanks and commas alone give an empty
  // view, which parse_integer refuses.
  std::size_t begin = answer.find_first_not_of(" ,");
  if (begin == std::string_view::npos) return {};
  std::size_t end = answer.find_first_of(" ,", begin);
  return answer.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// Any character left after the digits refuses the token, so "3x" gives nothing. A value outside
// int makes from_chars report an error, which also gives nothing.
std::optional<int> parse_integer(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// A value that overflows a float fails in from_chars. The isfinite test also refuses "inf" and
// "nan", which from_chars would accept.
std::optional<float> parse_real(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  float value = 0.0f;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A fixed field of a few columns holding one integer, blanks around it.
std::optional<int> field_integer(std::string_view answer, std::size_t width) {
  std::string_view text = trim(answer);
  if (trim_right(answer).size() > width || text.find_first_of(" ,") != std::string_view::npos) return std::nullopt;
  return parse_integer(text);
}

// A mask is selected where it holds neither a blank nor a zero; the run
// takes the first run of selected positions as the season, and the code of
// its last position must say mean (1, 3) or sum (2).
bool mask_gives_season(std::string_view mask) {
  auto selected = [](char c) { return c != ' ' && c != '0'; };
  std::size_t k = 0;
  while (k < mask.size() && !selected(mask[k])) ++k;
  // A mask with no selected position at all, such as all zeros or all blanks, gives no season.
  if (k == mask.size()) return false;
  while (k < mask.size() && selected(mask[k])) ++k;
  // k - 1 is the last position of the first selected run. In "00000113" the run covers positions 5
  // to 7 and ends in '3', so the mask passes. "00000114" fails because it ends in '4'.
  char code = mask[k - 1];
  return code == '1' || code == '2' || code == '3';
}

// A record format the readers can use: it parses, and a record read with it
// delivers the `items` numbers its reader takes.
bool readable_format(std::string_view text, std::size_t items) {
  // Reading an empty record tests the format's item list alone: it passes only when read returns
  // exactly `items`. `items` must be at most 13, the size of `values`. A FormatError raised while
  // parsing the text refuses the format.
  try {
    Format format(text);
    std::array<double, 13> values{};
    return format.read("", std::span<double>(values.data(), items)) == static_cast<int>(items);
  } catch (const FormatError&) {
    return false;
  }
}

// Console and file helper for menu. text and say write to the console, file_line and file_write
// write to the output channel, and abandon deletes the unfinished file.
class Dialogue {
 public:
  Dialogue(Console& console, Channels& channels, int channel)
      : console_(console), channels_(channels), channel_(channel) {}

  void text(std::string_view line) { console_.write(line_format().write({line})); }
  void blank_line() { text(""); }
  void text_lines(Lines lines) {
    for (std::string_view line : lines) text(line);
  }
  void say(const Format& format, std::initializer_list<Arg> args = {}) { console_.write(format.write(args)); }

  // A refused answer: the message after a blank line, then the question again.
  void refuse(std::string_view message) {
    static const Format again("(/a)");
    say(again, {message});
  }
  // For example, refuse_range("0 to 99") writes "Allowed: 0 to 99. Try again." after a blank line.
  void refuse_range(std::string_view allowed) {
    static const Format again("(/'Allowed: ',a,'. Try again.')");
    say(again, {allowed});
  }

  // Shows the question's lines, the last one as the prompt, and reads the
  // answer; nothing at the end of input.
  std::optional<std::string> ask(Lines lines) {
    static const Format prompt("(a,t55,'==> ',$)");
    std::size_t count = 0;
    for (std::string_view line : lines) {
      // Only the last of several lines becomes the prompt, tabbed to column 55 with the answer on
      // the same line. A single line is the prompt itself.
      if (++count == lines.size()) {
        console_.write(prompt.write({line}));
      } else {
        text(line);
      }
    }
    return console_.read_line();
  }
  std::optional<std::string> ask(std::string_view line) { return ask(Lines{line}); }

  // An answer to a question without a default: the end of input abandons
  // the file.
  std::string required(std::optional<std::string> answer) {
    if (!answer) abandon();
    return std::move(*answer);
  }

  // Free-form numbers wait for a value: empty lines are passed over.
  std::string required_value(std::optional<std::string> answer) {
    std::string line = required(std::move(answer));
    while (blank(line)) line = required(console_.read_line());
    return line;
  }

  // The answer to a yes/no question; empty, and the end of input, is no.
  bool yes_no(Lines lines) {
    while (true) {
      std::string answer = ask(lines).value_or(std::string());
      // Only the first character counts: "nope" is no and "yes please" is yes. Any other first
      // letter refuses and asks again.
      char first = answer.empty() ? 'n' : answer.front();
      if (first == 'Y' || first == 'y') return true;
      if (first == 'N' || first == 'n') return false;
      refuse_range("y or n");
    }
  }

  // A question where only "n" (or an empty answer) declines and any other
  // answer goes on.
  bool not_declined(std::string_view prompt) {
    // An end of input counts as declining; any answer such as "maybe" goes on.
    std::string answer = ask(prompt).value_or(std::string());
    return !(answer.empty() || answer.front() == 'N' || answer.front() == 'n');
  }

  // A question where only "y" goes on; "Y" counts as "y" like everywhere.
  bool accepted(std::string_view prompt) {
    std::string answer = ask(prompt).value_or(std::string());
    // An empty answer or an end of input declines here.
    return !answer.empty() && (answer.front() == 'Y' || answer.front() == 'y');
  }

  // A free-form integer of the test line in [lowest, highest].
  int integer(Lines lines, int lowest, int highest, std::string_view allowed) {
    return integer_where(lines, allowed, [&](int v) { return v >= lowest && v <= highest; });
  }

  template <class Accept>
  int integer_where(Lines lines, std::string_view allowed, Accept accept) {
    while (true) {
      // Only the first token is parsed, so "5 6" gives 5 and "5x" is refused. An end of input
      // abandons the file through required_value.
      std::string answer = required_value(ask(lines));
      std::optional<int> value = parse_integer(first_token(answer));
      if (value && accept(*value)) return *value;
      refuse_range(allowed);
    }
  }

  // The comment goes at column 96, so settings and comments line up in the file.
  void file_line(std::string_view value, std::string_view comment) {
    static const Format line("(a,t96,a)");
    channels_.write(channel_, line.write({value, comment}));
  }
  void file_write(const Format& format, std::initializer_list<Arg> args) {
    channels_.write(channel_, format.write(args));
  }

  // The console input ended before the file was complete: a file without
  // all its lines must not be taken for a finished one.
  [[noreturn]] void abandon() {
    static const Format ended("(/'Input ended before the run time parameters file was complete.'/'File deleted',t50,'==> ',a)");
    // The name is taken before close_delete, and falls back to Channels::default_name when the
    // channel has none, so the message can still name the deleted file.
    std::string name = channels_.name(channel_);
    if (name.empty()) name = Channels::default_name(channel_);
    channels_.close_delete(channel_);
    throw Stop::fatal(ended.write({name}), std::string(fatal_exit_pause));
  }

  Console& console() { return console_; }

 private:
  // A function-local static, so the "(a)" format is parsed once on first use.
  static const Format& line_format() {
    static const Format line("(a)");
    return line;
  }

  Console& console_;
  Channels& channels_;
  int channel_;
};

// Writes only to the console. The examples show the file's lines in the order menu writes them.
void write_guide(Dialogue& dialogue) {
  static const Format example("(a,t96,a)");
  struct Example {
    std::string_view value;
    std::string_view comment;
  };
  static constexpr std::array<Example, 20> examples{{
      {"Qel_PDSI_RegEM_534.txt", "!climate field to reconstruct"},
      {"(1x,i4,12f7.2)", "!climate field read format"},
      {"Qel_PDSI_xy_534.txt", "!climate field grid point lat/lon file"},
      {"(f9.2,f8.2)", "!lat/lon coordinates read format"},
      {"latlon", "!lat/lon coordinates order read in"},
      {"High_Asia_Crns_List.txt", "!tree-ring data header file name"},
      {"1951 1989", "!calibration period first and last years"},
      {"1920 1950", "!verification period first and last years"},
      {"1", "!climate AR model: none (0) calib (1) entire (2)"},
      {"JFMAMJJASONDJFMAMJJASOND:", "!possible climate mask months"},
      {"00000113", "!selected climate mask months"},
      {"NO", "!reconstruct climate data anomalies?"},
      {"2", "!model order choice: t=1:1, AIC:2, BIC:3"},
      {"NO", "!backtrack to best verified model"},
      {"NO", "!adaptive power transformation used"},
      {"0", "!high-pass filter tree rings: 50% spline"},
      {"0.50", "!minimum correlation between first & other nests"},
      {"0", "!spline stabilize reconstruction variance"},
      {column_header, "!runtime parameters list"},
      {"PDSI    500    1   1800     5     0      2     90      2      2      2   0.000      0     300",
       "!runtime parameters used"},
  }};
  dialogue.blank_line();
  dialogue.text("Here is what an input runtime parameter file looks like as a guide:");
  dialogue.blank_line();
  for (const Example& line : examples) dialogue.say(example, {line.value, line.comment});
  dialogue.blank_line();
  dialogue.text_lines({"This last line of runtime parameters can be repeated for ensemble processing",
                       "by varying them as desired. You will be asked for each parameter option now."});
}

// A file name or record format: "/" first stops at once; the answer must
// fit the columns the run reads.
std::string ask_text(Dialogue& dialogue, bool blank_before, std::string_view prompt, std::size_t width) {
  static const Format too_long("(/'Enter a name of 1 to ',i2,' characters. Try again.')");
  while (true) {
    if (blank_before) dialogue.blank_line();
    std::string answer = dialogue.required(dialogue.ask(prompt));
    // Only a '/' in the first column quits; " /" is taken as a two-character name.
    if (!answer.empty() && answer.front() == '/') throw Stop::immediate();
    std::string_view kept = trim_right(answer);
    // The name is returned without trailing blanks. An empty or blank answer fails the length test
    // and gets the same message as an overlong one.
    if (!kept.empty() && kept.size() <= width) return std::string(kept);
    dialogue.say(too_long, {static_cast<int>(width)});
  }
}

std::string ask_format(Dialogue& dialogue, std::string_view prompt, std::size_t width, std::size_t items,
                       bool free_form_allowed, std::string_view refusal) {
  while (true) {
    std::string answer = dialogue.required(dialogue.ask(prompt));
    if (!answer.empty() && answer.front() == '/') throw Stop::immediate();
    // A coordinates answer that starts with a blank is read in free form.
    if (free_form_allowed && (answer.empty() || answer.front() == ' ')) {
      if (answer.empty()) {
        answer.push_back('*');
      } else {
        answer.front() = '*';
      }
    }
    std::string_view kept = trim_right(answer);
    // A typed answer that starts with '*' is also taken as free form, without being parsed as a
    // format.
    bool free_form = free_form_allowed && kept.front() == '*';
    // The width limit also applies to free-form answers.
    if (kept.size() <= width && (free_form || readable_format(kept, items))) return std::string(kept);
    dialogue.refuse(refusal);
  }
}

// Returns the word written to the file. Only the first token is parsed, so "2 lon" gives "lonlat"
// and any value other than 1 or 2 asks again.
std::string_view ask_order(Dialogue& dialogue) {
  static const Format wrong("(/'You did not enter 1 for LAT/LON or 2 for LON/LAT data. Try again!')");
  while (true) {
    dialogue.blank_line();
    dialogue.text("Enter actual order of the LAT/LON data as read in:");
    std::string answer = dialogue.required(dialogue.ask(
        {" Data ordered Latitude/Longitude (LAT/LON)  =  1", " Data ordered Longitude/Latitude (LON/LAT)  =  2"}));
    std::optional<int> order = parse_integer(first_token(answer));
    if (order == 1) return "latlon";
    if (order == 2) return "lonlat";
    dialogue.say(wrong);
  }
}

void ask_period(Dialogue& dialogue, std::string_view heading, std::string_view comment) {
  // The first year gets four columns and the last five, so one blank separates them for any
  // allowed years.
  static const Format line("(i4,i5,t96,a)");
  static const Format years_range("(/'Allowed years: ',i4,' to ',i4,'. Try again.')");
  static const Format too_short("(/'A period must span at least ',i1,' years, first to last. Try again.')");
  while (true) {
    dialogue.blank_line();
    dialogue.text(heading);
    std::optional<int> first = parse_integer(first_token(dialogue.required_value(dialogue.ask("          First year"))));
    std::optional<int> last;
    // The last year is asked only when the first one parses; otherwise the years message is shown
    // and the whole period is asked again.
    if (first) last = parse_integer(first_token(dialogue.required_value(dialogue.ask("          Last year"))));
    if (!first || !last || *first < lowest_year || *first > highest_year || *last < lowest_year ||
        *last > highest_year) {
      dialogue.say(years_range, {lowest_year, highest_year});
    } else if (*last - *first + 1 < shortest_period) {
      dialogue.say(too_short, {shortest_period});
    } else {
      dialogue.file_write(line, {*first, *last, comment});
      return;
    }
  }
}

// Returns 0, 1 or 2, which menu writes as a single digit. Unlike the yes/no questions, an end of
// input here abandons the file.
int ask_ar_period(Dialogue& dialogue) {
  dialogue.blank_line();
  dialogue.text_lines({"If you choose to AR prewhiten the data (option below)",
                       "it is done automatically to the tree-ring data. In",
                       "contrast, the AR prewhitening of the climate data",
                       "may be based on two different AR model estimation",
                       "periods.The first is the CALIBRATION PERIOD. This",
                       "follows the Veskamo Random Shock Model. The other",
                       "period uses the ENTIRE LENGTH of the climate record",
                       "including the calibration and verification periods.",
                       "The former preserves calibration period persistence",
                       "and allows for changing persistence due to climate",
                       "back in time. The latter allows for more consistent",
                       "and better estimated AR models, but may limit how",
                       "much persistence due to climate may vary and change",
                       "back in time from that of the calibration period.",
                       "Climate data quality may also affect your choice.",
                       "If data quality degrades back in time, e.g. poor",
                       "before and good after WWII, consider calibrating",
                       "on the late period and AR prewhiten based on it."});
  while (true) {
    dialogue.blank_line();
    std::string answer = dialogue.required_value(dialogue.ask({"So what AR model period for climate prewhitening?",
                                                               "       No AR modeling performed     (0)",
                                                               "       Use the CALIBRATION PERIOD   (1)",
                                                               "       Use the ENTIRE LENGTH        (2)"}));
    std::optional<int> period = parse_integer(first_token(answer));
    if (period && *period >= 0 && *period <= 2) return *period;
    dialogue.refuse_range("0, 1 or 2");
  }
}

std::string ask_mask(Dialogue& dialogue) {
  static const Format prompt("('>',$)");
  constexpr std::size_t mask_width = 24;
  while (true) {
    dialogue.blank_line();
    dialogue.text_lines({"Enter your climate mask now (type H for help):",
                         "JFMAMJJASONDJFMAMJJASOND: Possible Climate Mask Months"});
    dialogue.say(prompt);
    // The mask is read right after the '>' prompt rather than through ask, so it has no prompt
    // column.
    std::string answer = dialogue.required(dialogue.console().read_line());
    // An answer starting with H or h shows help and then asks for the mask again.
    if (!answer.empty() && (answer.front() == 'H' || answer.front() == 'h')) {
      help(dialogue.console());
      continue;
    }
    std::string mask(trim_right(answer));
    if (mask.size() <= mask_width) {
      // The mask is padded to 24 columns: "00000113" gets 16 blanks. Leading blanks are kept, and
      // mask_gives_season treats them as unselected.
      mask.resize(mask_width, ' ');
      if (mask_gives_season(mask)) return mask;
    }
    dialogue.refuse("A mask of at most 24 months must select months and end them with 1, 2 or 3. Try again.");
  }
}

int ask_order_criterion(Dialogue& dialogue) {
  static const Format inadmissible("(/'Inadmissible model selection choice. Try again!')");
  while (true) {
    dialogue.blank_line();
    dialogue.text_lines(
        {"PC regression model order selection choices", "(basically from least to most parsimonious)"});
    std::string answer = dialogue.ask({"       t=1 model order selection  = <1>", "       AIC model order selection  =  2",
                                       "       BIC model order selection  =  3"})
                             .value_or(std::string());
    // An empty answer or an end of input takes the default 1. Only the first character is looked
    // at, so "2x" gives 2.
    char choice = answer.empty() ? '1' : answer.front();
    // A non-digit shows the allowed values, while a digit of 0 or 4 to 9 shows the inadmissible
    // message.
    if (choice < '0' || choice > '9') {
      dialogue.refuse_range("1, 2 or 3");
    } else if (choice < '1' || choice > '3') {
      dialogue.say(inadmissible);
    } else {
      return choice - '0';
    }
  }
}

bool ask_power(Dialogue& dialogue, bool anomalies) {
  dialogue.blank_line();
  // The run does not look at the values: the user has to know them.
  dialogue.text_lines({"Power transform the predictand data? This option",
                       "is meant for predictands that are bounded below by",
                       "zero, such as precipitation, whose distributions",
                       "are often skewed. When the skewness of the season",
                       "of a grid point is significant, the power between",
                       "2.0 and 0.05 that makes it least skewed is applied",
                       "before reconstruction, and the ipt result files",
                       "give the reconstruction back in original units.",
                       "All predictand values MUST be above zero for this,",
                       "so make sure of that before choosing this option.",
                       "Anomalies from the calibration mean are not above",
                       "zero, so they cannot be power transformed."});
  while (true) {
    bool power = dialogue.yes_no({"So what is your answer? y/<n>"});
    // A yes while anomalies are reconstructed is refused and asked again, so only a no leaves the
    // loop then; an empty answer or an end of input counts as no.
    if (!(power && anomalies)) return power;
    dialogue.refuse("Anomalies are being reconstructed: no power transformation. Try again.");
  }
}

// A spline cutoff in years, or "0" for none. The run takes `lowest` and up.
std::string ask_cutoff(Dialogue& dialogue, std::string_view prompt, int lowest, std::string_view allowed) {
  static const Format too_small("(/'Frequency response must be .ge. 10 years. Try again.')");
  constexpr int shortest_response = 10;
  while (true) {
    dialogue.blank_line();
    std::string answer = dialogue.ask(prompt).value_or(std::string());
    // A blank answer or an end of input means no cutoff.
    if (blank(answer)) return "0";
    std::optional<int> years = field_integer(answer, cutoff_width);
    // Checks run in order: unreadable or wider than 5 columns, then below 10, then below `lowest`.
    // With `lowest` at 100, an answer of 5 gets the 10-year message and 50 gets the allowed range.
    if (!years) {
      dialogue.refuse_range(allowed);
    } else if (*years < shortest_response) {
      dialogue.say(too_small);
    } else if (*years < lowest) {
      dialogue.refuse_range(allowed);
    } else {
      return std::to_string(*years);
    }
  }
}

float ask_min_correlation(Dialogue& dialogue) {
  dialogue.blank_line();
  dialogue.text_lines({"Minimum acceptable correlation between the first and",
                       "subsequent reconstruction nests. This option is meant",
                       "to keep the retained reconstruction nests reasonably",
                       "homogeneous back in time. The initial reconstruction",
                       "that uses all the tree-ring data is the baseline for",
                       "comparing subsequent nests based on fewer tree-ring",
                       "chronologies. A correlation of 0.00 retains all nests",
                       "that are positively correlated with the first nest. A",
                       "correlation of 1.00 retains only the first nest based",
                       "on all tree-ring data. Or choose an in-between value."});
  while (true) {
    std::string answer = dialogue.ask("So what is your minimum correlation (0.00-1.00)").value_or(std::string());
    std::string_view token = first_token(answer);
    // An empty answer or an end of input gives 0.0. "0.5" is accepted, and "1.2" or "x" ask again.
    std::optional<float> value = token.empty() ? std::optional<float>(0.0f) : parse_real(token);
    // +0.0 keeps a typed "-0" from printing as a negative field.
    if (value && *value >= 0.0f && *value <= 1.0f) return *value + 0.0f;
    dialogue.refuse_range("0.00 to 1.00");
  }
}

std::string ask_dvar(Dialogue& dialogue) {
  while (true) {
    dialogue.blank_line();
    // The answer is kept with its leading blanks. "PDS" becomes "PDS " and "PDSIX" is refused; an
    // empty answer gives four blanks and is accepted.
    std::string answer = dialogue.required(dialogue.ask("Enter 4 char climate variable, like PDSI"));
    std::string dvar(trim_right(answer));
    if (dvar.size() <= dvar_width) {
      dvar.resize(dvar_width, ' ');
      return dvar;
    }
    dialogue.refuse_range("at most 4 characters");
  }
}

float ask_weight(Dialogue& dialogue) {
  while (true) {
    dialogue.blank_line();
    std::string answer = dialogue.required_value(dialogue.ask({"Enter the weight for weighted PCR, used as a",
                                                               "power of the correlation between tree rings",
                                                               "and climate; permissible values: 0.0 to 2.0"}));
    // Both ends are allowed, so 0.0 and 2.0 pass; adding 0.0f turns a typed "-0" into +0.0 as in
    // ask_min_correlation.
    std::optional<float> value = parse_real(first_token(answer));
    if (value && *value >= 0.0f && *value <= 2.0f) return *value + 0.0f;
    dialogue.refuse_range("0.0 to 2.0");
  }
}

int ask_hplp(Dialogue& dialogue) {
  constexpr int shortest = 5;
  while (true) {
    dialogue.blank_line();
    dialogue.text_lines({"Perform timescale-dependent reconstruction", "by high or low-pass filtering the tree-ring",
                         "and climate data with same spline filter?", "     No, too scary! <RET> or enter 0",
                         "     High-pass (positive .ge. 5 years)", "     Low-pass  (negative .le. 5 years)"});
    dialogue.blank_line();
    std::string answer = dialogue.ask("Enter 50% frequency response cutoff in years").value_or(std::string());
    // A blank answer or an end of input gives 0, meaning no filtering.
    if (blank(answer)) return 0;
    std::optional<int> years = field_integer(answer, cutoff_width);
    // For example, 20 and -5 are accepted, while 4 and -3 are refused.
    if (years && (*years == 0 || std::abs(*years) >= shortest)) return *years;
    dialogue.refuse_range("<RET> or 0, 5 or more, or -5 or less (5 columns)");
  }
}

void ask_test_line(Dialogue& dialogue, int max_boot) {
  static const Format line(test_line_format);
  static const Format boot_range("(/'Allowed: 0, 10 to ',i3,' or -',i3,' to -10. Try again.')");
  // The test line's values are asked in their column order and held until all have passed, then
  // written as one line.
  std::string dvar = ask_dvar(dialogue);
  int dist = dialogue.integer({"Enter search radius for finding tree rings"}, 0, 99999, "0 to 99999");
  int mins = dialogue.integer({"Enter minimum number of series to find"}, 1, 999, "1 to 999");
  int minfy = dialogue.integer({"Enter min age (max first year) series to use"}, -999999, 9999999,
                               "-999999 to 9999999");
  int minc = dialogue.integer({"Enter minimum chronology index sample size"}, -99999, 999999, "-99999 to 999999");
  int armod = dialogue.integer({"Enter the autoregressive prewhitening option to use:",
                                "  AR(1) prewhitening for calibration screening    ",
                                "   (variables left unwhitened for regression)  = -1",
                                "  No AR prewhitening applied at any PCR step      ",
                                "   (screening and regression au naturale)      =  0",
                                "  AR(p) prewhitening for screening & regression      ",
                                "   (climate AR added to the reconstruction)    =  1"},
                               -1, 1, "-1, 0 or 1");
  int nlag = dialogue.integer_where(
      {"What lags to consider using? - years t,t+1,t+2", "     Year  t          =  1", "     Years t,t+1      =  2",
       "     Years t,t+1,t+2  =  3", "     Year  t+1 only   = -2", "     Year  t+2 only   = -3"},
      "1, 2, 3, -2 or -3", [](int v) { return (v >= 1 && v <= 3) || v == -2 || v == -3; });
  int screen = dialogue.integer(
      {"Enter 1-a screening probability for tree rings", "     Acceptable integer range: 0 to 99"}, 0, 99, "0 to 99");
  int ntail = dialogue.integer_where({"How many tails for screening tree rings?", "     Both + and - tails  =  2",
                                      "     Positive tail only  =  1", "     Negative tail only  = -1"},
                                     "2, 1 or -1", [](int v) { return v == 2 || v == 1 || v == -1; });
  int scale = dialogue.integer({"Scale the nested reconstructions: How pray tell?",
                                "     Scale to the first nested recon  =  1",
                                "     Scale to the instrumental data   =  2"},
                               1, 2, "1 or 2");
  int save = dialogue.integer({"Save the tree-ring reconstructions?", "     None (Why? Who knows!)          =  0",
                               "     Decadel format in one big file  =  1",
                               "     Also separate grid point files  =  2"},
                              0, 2, "0, 1 or 2");
  float wgt = ask_weight(dialogue);
  int hplp = ask_hplp(dialogue);

  // Replicates are drawn only from 10 on; 1 to 9 passes would have none.
  constexpr int fewest_replicates = 10;
  // For example, a max_boot of 1000 allows at most 999 resamples.
  const int most = max_boot - 1;
  static const Format boot_maximum("('Maximum is currently set to ',i3)");
  std::string maximum_line = boot_maximum.write({most});
  // Drops the written line's last character so the text can serve as a question line.
  maximum_line.pop_back();
  int nboot = 0;
  while (true) {
    dialogue.blank_line();
    std::string answer =
        dialogue.required_value(dialogue.ask({"How many maximum entropy bootstrap resamples?", maximum_line}));
    std::optional<int> value = parse_integer(first_token(answer));
    // 0 is allowed, or a magnitude from 10 to `most`, with either sign. With `most` at 999, -50
    // passes while 5 and 1000 are refused.
    if (value && (*value == 0 || (std::abs(*value) >= fewest_replicates && std::abs(*value) <= most))) {
      nboot = *value;
      break;
    }
    dialogue.say(boot_range, {most, most});
  }
  dialogue.file_write(line, {dvar, dist, mins, minfy, minc, armod, nlag, screen, ntail, scale, save, wgt, hplp, nboot,
                             "!runtime parameters used"});
}

}  // namespace

void menu(Console& console, Channels& channels, int channel, int max_boot) {
  Dialogue dialogue(console, channels, channel);
  write_guide(dialogue);

  // The answer is asked for before anything is written, so a quit or end of input during the
  // question leaves only the earlier lines in the file.
  dialogue.file_line(ask_text(dialogue, true, "Climate field file to reconstruct (/ to quit)", name_width),
                     "!climate field to reconstruct");
  dialogue.file_line(ask_format(dialogue, "Climate field file format (/ to quit)", climate_format_width, 13, false,
                                "Not a record format of a year and 12 values in 40 columns. Try again."),
                     "!climate field read format");
  dialogue.file_line(ask_text(dialogue, false, "Climate field LAT/LON file to use (/ to quit)", name_width),
                     "!climate field grid point LAT/LON file");
  std::string latlon_format = ask_format(dialogue, "LAT/LON file format (* list read, / quit)", latlon_format_width, 2,
                                         true, "Not * or a record format of 2 coordinates in 30 columns. Try again.");
  // The coordinate format and the order are both asked before either is written; the file gets the
  // format line, then the order line.
  std::string_view order = ask_order(dialogue);
  dialogue.file_line(latlon_format, "!lat/lon coordinates read format");
  dialogue.file_line(order, "!lat/lon coordinates order read in");
  dialogue.file_line(ask_text(dialogue, true, "Tree-ring header file to process (/ to quit)", header_name_width),
                     "!tree-ring data header file name");

  ask_period(dialogue, "Enter the calibration period years:", "!calibration period first and last years");
  ask_period(dialogue, "Enter the verification period years:", "!verification period first and last years");

  static const Format digit_line("(i1,t96,a)");
  // The digit_line format writes the AR period as a single digit.
  dialogue.file_write(digit_line, {ask_ar_period(dialogue), "!climate AR model: none (0) calib (1) entire (2)"});
  dialogue.file_line(mask_ruler, "!possible climate mask months");
  dialogue.file_line(ask_mask(dialogue), "!selected climate mask months");

  // "NO " is padded to three characters so both answers take the same width.
  auto yes_text = [](bool yes) { return yes ? "YES" : "NO "; };
  dialogue.blank_line();
  // The anomalies answer is kept because ask_power refuses a power transformation when it is yes.
  bool anomalies = dialogue.yes_no({"Reconstruct anomalies from calibration mean? y/<n>"});
  dialogue.file_line(yes_text(anomalies), "!reconstruct climate data anomalies?");
  dialogue.file_write(digit_line, {ask_order_criterion(dialogue), "!model order choice: t=1:1, AIC:2, BIC:3"});
  dialogue.blank_line();
  dialogue.file_line(yes_text(dialogue.yes_no({"Backtrack to best verified model? y/<n>"})),
                     "!backtrack to best verified model?");
  dialogue.file_line(yes_text(ask_power(dialogue, anomalies)), "!adaptive power transformation used?");

  dialogue.blank_line();
  dialogue.text_lines({"Spline hi-pass filter tree-ring chronologies? This",
                       "option is designed to provide a uniform low-frequency",
                       "retention in all tree-ring chronologies being used",
                       "for reconstruction. The cubic smoothing spline is", "being used for this purpose. So what else is new!"});
  std::string hipass = "0";
  // Declining the question, or giving a blank cutoff afterwards, leaves "0" on the line.
  if (dialogue.not_declined("So what is your answer? y/<n>")) {
    hipass = ask_cutoff(dialogue, "Enter your 50% spline cutoff in yrs; <RET> none", 10, "10 to 99999 years or <RET>");
  }
  dialogue.file_line(hipass, hipass == "0" ? "!high-pass filter tree rings: spline in yrs"
                                           : "!high-pass filter tree rings: spline in years");

  static const Format correlation_line("(f4.2,t96,a)");
  dialogue.file_write(correlation_line,
                      {ask_min_correlation(dialogue), "!minimum correlation between first & other nests"});

  dialogue.blank_line();
  dialogue.text_lines({"Spline stabilize the reconstruction variance? This",
                       "option is designed to provide a more uniform medium",
                       "frequency variance in the reconstruction when the",
                       "NRQ nesting procedure does not do so in a visably",
                       "satisfactory way. The cubic smoothing spline is", "used for this purpose. So what else is new!"});
  std::string stabilize = "0";
  if (dialogue.not_declined("So what is your answer? y/<n>")) {
    // The run refuses cutoffs from 1 to 99 years.
    stabilize = ask_cutoff(dialogue, "Enter your 50% frequency response cutoff; <RET> none", 100,
                           "100 to 99999 years or <RET>");
  }
  dialogue.file_line(stabilize, "!spline stabilize reconstruction variance?");

  static const Format variables("(/'Runtime variables to add in now:'/1x,a)");
  dialogue.say(variables, {column_header});
  dialogue.file_line(column_header, "!runtime parameters list");

  // The run stops on more test lines than it can hold.
  static const Format no_more("(/'Allowed: at most ',i2,' sets of runtime parameters. No more added.')");
  // tests counts the test lines written. The mxtst check follows a yes, so the message appears
  // only when one more line than mxtst is asked for.
  for (int tests = 1;; ++tests) {
    ask_test_line(dialogue, max_boot);
    dialogue.blank_line();
    if (!dialogue.accepted("Add another set of runtime parameters? y/<n>")) break;
    if (tests == mxtst) {
      dialogue.say(no_more, {mxtst});
      break;
    }
  }

  dialogue.blank_line();
  dialogue.text("Okay, you are ready to rock and roll!");
  // Leaves the channel at its start after the last line.
  channels.rewind(channel);
}

// Writes the mask examples to the console. After the first two examples it asks whether to go on,
// and ends with a pause.
void help(Console& console) {
  static const Format line("(a)");
  static const Format more("(/'More help? Y/N: ',$)");
  auto say = [&](Lines lines) {
    for (std::string_view text : lines) console.write(line.write({text}));
  };
  say({"", "Climate mask help (at least I hope so):", "", "The climate mask controls the kinds of climatic months",
       "or seasons that can be reconstructed. Seasons up to", "24 months long can be created. Here is one example.", "",
       "A current (with respect to tree growth) Boreal summer", "reconstruction of some climate variable like PDSI", "",
       mask_ruler, "00000113", "", "So June-July-August climate will be reconstructed by",
       "tree rings and the ending 3 means the monthly data are",
       "averaged together. Using a 2 instead of a 3 will result",
       "in the sum being reconstructed instead of the average."});
  say({"", "Here is another example:", "", "A current (with respect to tree growth) Austral summer",
       "reconstruction of some climate variable like PDSI", "", mask_ruler, "00000000000113", "",
       "So December-January-February climate will be reconstructed", "by tree rings."});
  console.write(more.write({}));
  std::string answer = console.read_line().value_or(std::string());
  // Only an answer starting with N or n stops here. An empty answer or an end of input shows the
  // remaining examples.
  if (!answer.empty() && (answer.front() == 'N' || answer.front() == 'n')) return;
  say({"", "Here is another example:", "", "A 12-month water year from the prior October to current",
       "September looks like:", "", mask_ruler, "000000000111111111112", "",
       "where the ending 2 means sum the water year months. Note",
       "in all examples so far zeros MUST pad out the beginning of",
       "the season being reconstructed unless the first month in",
       "the season begins in the first January of the mask. The",
       "remainder of the mask MUST be left blank unless . . ."});
  say({"", "you are reconstructing climate data of the previous year",
       "(with respect to tree growth). In this case pad out the",
       "mask with 0s after the selected months something like:", "", mask_ruler, "0000011300000000", "",
       "In this case, only the prior June-July-August months are", "are used. Note that the 0s following the 3 extend",
       "into January of the next year. This is what tells the", "routine that the Jun-July-August season is to be lagged",
       "1 year. Capeche?", ""});
  console.pause("Hit return to return to main program");
}

}  // namespace quorvane
