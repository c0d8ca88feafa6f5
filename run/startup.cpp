/*
 * Runs the console dialogue that opens a run: an 85-column banner with the build limits, a
 * confirmation, a box on the required chronology header layout, then questions in a fixed order.
 * Each answer is judged by its first character, with a default for an empty line or end of input.
 * The headers question can end the program through `create_headers`. The two scan questions set
 * `state.scan_mode`. The last loop either opens an existing parameters file on `params_channel` or
 * builds a new one through `menu`. The result is `Startup::proceed`, or `Startup::close_run` when
 * the user declines the first question.
 */
#include "run/startup.hpp"

#include <string>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "input/headers.hpp"
#include "input/parameters_dialogue.hpp"
#include "platform/stop.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

// The file a user-built parameters set is written to; `open_replacing` overwrites any file already
// of this name.
constexpr std::string_view new_params_name = "NRQ_d2o3v8e_Params_File.txt";
// A longer answer is cut to this many characters before its trailing blanks are trimmed.
constexpr std::size_t params_name_width = 60;

// The first character of an answer; `fallback` for an empty answer or the
// end of input.
char first_char(const std::optional<std::string>& answer, char fallback) {
  // For example, pressing Enter at a "<y>/n" prompt gives the fallback 'y', so the bracketed
  // default is what the caller passes here.
  if (!answer || answer->empty()) return fallback;
  return answer->front();
}

std::optional<std::string> ask(Console& console, const Format& prompt) {
  console.write(prompt.write({}));
  return console.read_line();
}

void say(Console& console, const Format& format, std::initializer_list<Arg> args = {}) {
  console.write(format.write(args));
}

void write_header_box(Console& console) {
  static const Format rule("(a)");
  static const Format empty("('*',83x,'*')");
  static const Format text("('*  ',a79,'  *')");
  static const Format explanation("('*      ',a75,'  *')");
  const std::string stars(85, '*');
  // Padding to 79 keeps the right border aligned: 3 + 79 + 3 = 85, the width of the star rule and
  // of the `empty` line (1 + 83 + 1).
  auto line = [&](std::string_view words) {
    std::string padded(words);
    padded.resize(79, ' ');
    say(console, text, {padded});
  };
  // Same alignment for the indented lines: 7 + 75 + 3 = 85.
  auto explain = [&](std::string_view words) {
    std::string padded(words);
    padded.resize(75, ' ');
    say(console, explanation, {padded});
  };
  console.write("\n");
  say(console, rule, {stars});
  line("Before proceeding now, have you constructed your tree-ring headers correctly as");
  line("the program requires? Here is what a typical tree-ring header MUST look like:");
  say(console, empty);
  line("PK    CHP1JU   JUEX   1640  1993   36 20    74 02   CHAPROT CHAP1 ZORIX JUNIPER");
  say(console, empty);
  line("where:");
  explain("PK   is the location code of the chronology (e.g. country, state)");
  explain("CHP1JU is the tree-ring chronology site id code");
  explain("JUEX  is the four letter tree species abbreviation");
  explain("1640  is the first year of the chronology");
  explain("1993  is the last year of the chronology");
  explain("36 20  is the latitude in degrees and minutes of the site location");
  explain("74 02  is the longitude in degrees and minutes of the site location");
  explain("CHAPROT ... is the tree-ring chronology site name (max 47 characters)");
  say(console, empty);
  line("If the answer is NO, you must do this before running the program by creating a");
  line("list file of all headers of all chronologies organized by geographic location");
  line("and these headers must be identical to the headers of the chronologies read in.");
  line("The program will check the headers in the list file for spacing and read format");
  line("errors. If any are found, the program will not run until you fix those errors.");
  say(console, rule, {stars});
}

// The header dialogue ends the program: the headers must first be put on
// the chronology files.
[[noreturn]] void create_headers(Console& console, Channels& channels) {
  static const Format advice(
      "(/'You also have to put these headers on each top of their respective chronologies'"
      "/'and all chronologies with the same location code (e.g. PK) go into the same file.'"
      "/'The following chronology file naming convention MUST also be used:'"
      "/'The location code makes up the first two letters of each file name (e.g. PK),'"
      "/'followed by .CRN. So for this example the chronology file name would be PK.CRN'"
      "//'After doing so, you can rerun the NRQ program and create the parmeters file.')");
  static const Format none("(/'No headers created. Output file HEADERFILE.TXT deleted')");
  static const Format some("(/'Number of headers created: ',i3,' and saved in output file HEADERFILE.TXT')");
  say(console, advice);
  int count = headers(console, channels);
  // The dialogue always ends here, with zero or more headers created; the message differs only by
  // whether `count` is zero.
  throw Stop::normal(count == 0 ? none.write({}) : some.write({count}), std::string());
}

}  // namespace

void write_banner(Console& console) {
  static const Format rule("(a)");
  // Framed lines are 2 + 81 + 2 = 85 columns, matching the star rule.
  static const Format empty("('**',81x,'**')");
  static const Format title("('**',13x,a,14x,'**')");
  static const Format line("(a)");
  static const Format dimensions("('**   ',a,26x,'**')");
  // Each limit line prints one compile-time constant from build_limits.hpp after its label.
  static const Format limit("(a,i6,5x,'   **')");
  const std::string stars(85, '*');
  console.write("\n");
  say(console, rule, {stars});
  say(console, rule, {stars});
  say(console, empty);
  say(console, title, {"Welcome to Quorvane (NRQ_v2o3r8a6_VEVozi) - 05/23/2020"});
  say(console, empty);
  say(console, line, {"**   A program for producing fully nested reconstructions of gridded climate data  **"});
  say(console, line, {"**   with parametric prediction intervals or optionally (if you have enough time)  **"});
  say(console, line, {"**   semi-parametric prediction intervlas based on the maximum entropy bootstrap   **"});
  say(console, empty);
  say(console, dimensions, {"The program dimensions are currently set as follows:"});
  say(console, empty);
  say(console, limit, {"**         mxg  (maximum number of grid coordinants to read in)     =", mxg});
  say(console, limit, {"**         mxp  (maximum number of climate data years to read in)   =", mxp});
  say(console, limit, {"**         mxy  (maximum number of years of tree-ring data to use)  =", mxy});
  say(console, limit, {"**         mxs  (maximum number of tree-ring series x their lags)   =", mxs});
  say(console, limit, {"**        mxtst (maximum number of ensemble members to produce)     =", mxtst});
  say(console, limit, {"**         mxb  (maximum number of VEvozistrap replications)        =", mxb});
  say(console, empty);
  say(console, rule, {stars});
  say(console, rule, {stars});
}

Startup startup_dialogue(RunState& state, Console& console, Channels& channels) {
  static const Format read_this("(/'Have you read this? Is your NRQ run the right size to fit? <y>/n: ',$)");
  // Only 'N', 'n' or '/' close the run; any other first character, or none, goes on.
  char answer = first_char(ask(console, read_this), 'y');
  if (answer == 'N' || answer == 'n' || answer == '/') return Startup::close_run;

  write_header_box(console);
  static const Format newbie("(/'Okay, have you carefully read this stuff above? If you are a NEWBIE, you better!')");
  say(console, newbie);

  static const Format create("(/'Create tree-ring chronology headers now? y/<n>',t50,'==> ',$)");
  // Reset first so that a point left from an earlier call cannot carry over. The two scan answers
  // are applied in order, so answering yes to both leaves 2.
  state.scan_mode = 0;
  answer = first_char(ask(console, create), 'n');
  // `create_headers` never returns, so a yes here ends the program.
  if (answer == 'Y' || answer == 'y') create_headers(console, channels);

  static const Format scan_headers("('Scan headers against the chronologies? y/<n>',t50,'==> ',$)");
  answer = first_char(ask(console, scan_headers), 'n');
  // From this question on, a '/' answer stops the program at once.
  if (answer == '/') throw Stop::immediate();
  if (answer == 'Y' || answer == 'y') state.scan_mode = 1;

  static const Format scan_climate("('Scan chronology climate correlations? y/<n>',t50,'==> ',$)");
  answer = first_char(ask(console, scan_climate), 'n');
  if (answer == '/') throw Stop::immediate();
  if (answer == 'Y' || answer == 'y') state.scan_mode = 2;

  static const Format use_existing("('Use existing run time parameters file? <y>/n',t50,'==> ',$)");
  static const Format name_prompt("(/'Enter run time paramters file name (/ to exit)',t50,'==> ',$)");
  static const Format opened("(/'Run time parameters file opened',t50,'==> ',a)");
  static const Format not_found("(/'ERROR FINDING RUN TIME PARAMETERS FILE: ',a)");
  static const Format gave_up("('TRIED AGAIN BUT FAILED, FOOL! SO STOP!')");
  static const Format roll_own("(/'Okay, roll your own. Good luck!')");
  static const Format moron("(/'Please enter the corrrect answer, moron!')");
  // Failures are counted across passes of the loop below. The first bad name prints the error and
  // asks the existing-file question again; the second stops the run as fatal.
  state.open_failures = 0;
  while (true) {
    answer = first_char(ask(console, use_existing), 'y');
    if (answer == '/') throw Stop::immediate();
    if (answer == 'Y' || answer == 'y') {
      // End of input gives an empty name, which then simply fails to open.
      std::string name = ask(console, name_prompt).value_or(std::string());
      if (name.size() > params_name_width) name.resize(params_name_width);
      // For an all-blank name, `find_last_not_of` returns npos; npos + 1 wraps to 0, so the whole
      // string is erased.
      name.erase(name.find_last_not_of(' ') + 1);
      if (name == "/") throw Stop::immediate();
      // The name is stored before the open, so after a failure it holds the last name tried.
      state.params_file = name;
      if (channels.open_existing(params_channel, name)) {
        say(console, opened, {name});
        return Startup::proceed;
      }
      say(console, not_found, {name});
      ++state.open_failures;
      if (state.open_failures >= 2) throw Stop::fatal(gave_up.write({}), std::string(fatal_exit_pause));
    } else if (answer == 'N' || answer == 'n') {
      say(console, roll_own);
      state.params_file = std::string(new_params_name);
      // A failed open stops the run inside `open_replacing`. `menu` then fills the file through
      // `params_channel`.
      open_replacing(channels, params_channel, new_params_name);
      menu(console, channels, params_channel, max_passes);
      return Startup::proceed;
    } else {
      // An unrecognised answer only prompts again; it does not count toward `open_failures`.
      say(console, moron);
    }
  }
}

}  // namespace quorvane
