/*
 * Runs a console dialogue that builds chronology header lines answer by answer. Each line is
 * formatted into fixed columns, checked with headcheck, and appended to header_file_name on
 * header_channel if it passes. Dialogue wraps the Console: ask writes a prompt and returns the
 * answer line, and ask_number repeats until whole_number accepts an answer. headcheck can also be
 * called on its own. It tests the template's blank columns first and only then reads the numbers,
 * reporting a failure on the console and raising one of the caller's counters. The file is created
 * before the dialogue starts and deleted at the end when no header was saved.
 */
#include "input/headers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "format/format.hpp"

namespace quorvane {

namespace {

constexpr int header_channel = 8;
constexpr std::string_view header_file_name = "headerfile.txt";
constexpr std::string_view example_header =
    "PK    CHP1JU   JUEX   1640  1993   36 20    74 02   CHAPROT CHAP1 ZORIX JUNIPER";

// A line of blanks only gives an empty string.
std::string trim_right(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// A text answer cut or blank-padded to its field.
std::string fixed(std::string_view answer, std::size_t width) {
  // For example, "AB" at width 6 gives "AB" plus four blanks, and "ABCDEFGH" gives "ABCDEF".
  std::string text(answer.substr(0, std::min(answer.size(), width)));
  text.resize(width, ' ');
  return text;
}

// The first number of a free-form answer; nothing when it is not a whole number.
std::optional<int> whole_number(std::string_view answer) {
  // Leading blanks and tabs are skipped, and the token ends at a blank, tab or comma, so "  1640,
  // x" gives 1640. A '+' sign is dropped, and "16a" gives nothing because from_chars stops before
  // the end of the token.
  std::size_t begin = answer.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return std::nullopt;
  std::size_t end = answer.find_first_of(" \t,", begin);
  std::string_view token = answer.substr(begin, end == std::string_view::npos ? answer.npos : end - begin);
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  int value = 0;
  auto [ptr, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
  return value;
}

// Console helper for the header questions. It keeps only a reference to the console, so the
// console must outlive it.
class Dialogue {
 public:
  Dialogue(Console& console) : console_(console) {}

  void say(const Format& format, std::initializer_list<Arg> args = {}) { console_.write(format.write(args)); }

  // The prompt format leaves the answer on the prompt's line; an empty optional means the console
  // input has ended.
  std::optional<std::string> ask(const Format& prompt, std::string_view text) {
    console_.write(prompt.write({text}));
    return console_.read_line();
  }

  // Asks until a whole number is given; nothing at the end of input.
  std::optional<int> ask_number(const Format& prompt, std::string_view text) {
    static const Format again("('Please enter a whole number.')");
    while (true) {
      std::optional<std::string> answer = ask(prompt, text);
      if (!answer) return std::nullopt;
      if (std::optional<int> value = whole_number(*answer)) return value;
      say(again);
    }
  }

 private:
  Console& console_;
};

// Writes only to the console: the example header, what each of its fields means, and six sample
// lines of a header file.
void explain_header(Dialogue& dialogue) {
  static const Format intro("(/'Okay, again here is what a typical tree-ring header MUST look like:'//a)");
  static const Format first_line("('where:    PK   is the location code of the chronology (e.g. country, state)')");
  static const Format indented("(10x,a)");
  dialogue.say(intro, {example_header});
  dialogue.say(first_line);
  for (const char* text : {"CHP1JU is the tree-ring chronology site id code",
                           "JUEX  is the four letter tree species abbreviation",
                           "1640  is the first year of the chronology", "1993  is the last year of the chronology",
                           "36 20  is the latitude in degrees and minutes of the site location",
                           "74 02  is the longitude in degrees and minutes of the site location",
                           "CHAPROT ... is the tree-ring chronology site name (max 47 characters)"}) {
    dialogue.say(indented, {text});
  }
  static const Format how(
      "(/'Enter each bit of information of the kind shown. In so doing, you can'"
      "/'create headers for chronologies from different locations, but keep the'"
      "/'chronology headers from the same locations together. Thus, your header file'"
      "/'might look something like:'/)");
  dialogue.say(how);
  static const Format line("(a)");
  for (std::string_view text : {std::string_view("BT    GAYTTD   TSDU   1294  2003   27 35    90 39   GAYTSHA HEMLOCK"),
                                std::string_view("BT    NASPTD   TSDU   1454  2003   27 40    90 44   NASPEY HEMLOCK"),
                                example_header,
                                std::string_view("PK    ASTOAB   ABPI   1505  2005   35 20    74 48   ASTORE ABIES PINDROW"),
                                std::string_view("IN    JAGECD   CEDE   1657  1990   29 46    79 10   JAGESWAR CEDRUS DEODORA"),
                                std::string_view("IN    MANACD   CEDE   1676  1990   32 16    77 10   MANALI CEDRUS DEODORA")}) {
    dialogue.say(line, {text});
  }
  static const Format where(
      "(/'where BT is Bhutan, PK is Pakistan, and IN is India. The total number of headers'"
      "/'you can add is unlimited by the way.')");
  dialogue.say(where);
}

}  // namespace

// The reports show the header with trailing blanks cut. Template columns past the header's end are
// not checked, so a 10-character header can only fail on its first 10 columns.
void headcheck(Console& console, int line_number, std::string_view header, int& read_errors,
               int& spacing_errors) {
  static const Format spacing_report(
      "(/1x,'Header spacing test error: ',a/1x,'Header line number',i7,':',1x,a"
      "/1x,'An error was found comparing the spacing of header information vs what it must be. See X spacing above.')");
  static const Format read_report(
      "(/1x,'Header numeric read error: ',a/1x,'Header line number',i7,':',1x,a"
      "/1x,'An error was found trying to read in either the years or the latitude/longitude degrees/minutes data.')");
  static const Format numbers(header_numbers_format);

  const std::string shown = trim_right(header);
  for (std::size_t column = 0; column < header_template.size(); ++column) {
    if (header_template[column] == 'X' && column < header.size() && header[column] != ' ') {
      ++spacing_errors;
      console.write(spacing_report.write({header_template, line_number, shown}));
      // Checking stops at the first non-blank template column, so one header adds at most 1 to
      // spacing_errors and is not then read for numbers.
      return;
    }
  }
  std::array<double, 6> values{};
  // Only readability matters: the six values are discarded. Any non-negative count passes, even
  // one below six.
  if (numbers.read(header, values) < 0) {
    ++read_errors;
    console.write(read_report.write({header_template, line_number, shown}));
  }
}

int headers(Console& console, Channels& channels) {
  Dialogue dialogue(console);
  // The file is created before anything is asked, so it also exists when the user quits at once;
  // the count check at the end deletes it then.
  channels.create(header_channel, header_file_name);
  explain_header(dialogue);

  static const Format prompt50("(a,t50,'==> ',$)");
  static const Format prompt50_after_blank("(/a,t50,'==> ',$)");
  static const Format prompt35("(11x,a,t35,'==> ',$)");
  static const Format note("(/a/a)");
  static const Format dropped("(/'An error has been detected in your header. Try again or quit!')");
  static const Format saved("(/'Header number: ',i3,' correctly created and saved in HEADERFILE.TXT')");
  // Columns: code 1-2, site 7-12, species 16-19, years 23-26 and 29-32,
  // latitude 35-37 and 39-40, longitude 43-46 and 48-49, name 53-99.
  static const Format layout("(a2,4x,a6,3x,a4,3x,i4,2x,i4,2x,i3,1x,i2,2x,i4,1x,i2,3x,a47,1x)");

  int count = 0;
  while (true) {
    int read_errors = 0;
    int spacing_errors = 0;
    std::optional<std::string> code = dialogue.ask(prompt50_after_blank, "Enter the 2-character location code, / to quit");
    // Quitting is checked only at the location code. An empty code is accepted and goes on to the
    // next question.
    if (!code || (!code->empty() && code->front() == '/')) break;
    std::optional<std::string> site = dialogue.ask(prompt50, "Enter the 6-character tree-ring site id code");
    // An end of input at any later question also ends the loop, so the partial header is neither
    // checked nor saved.
    if (!site) break;
    std::optional<std::string> species = dialogue.ask(prompt50, "Enter the 4-character tree species code");
    if (!species) break;
    std::optional<int> first = dialogue.ask_number(prompt50, "Enter the tree-ring chronology first year");
    if (!first) break;
    std::optional<int> last = dialogue.ask_number(prompt50, "Enter the tree-ring chronology last year");
    if (!last) break;
    dialogue.say(note, {"Enter the tree-ring site latitude in degrees and minutes",
                        "Note that latitudes between 0-90°S must be negative"});
    std::optional<int> lat_degrees = dialogue.ask_number(prompt35, "Enter the degrees ");
    if (!lat_degrees) break;
    std::optional<int> lat_minutes = dialogue.ask_number(prompt35, "Enter the minutes ");
    if (!lat_minutes) break;
    dialogue.say(note, {"Enter the tree-ring site longitude in degrees and minutes",
                        "Note that longitudes between 0-180°W must be negative"});
    std::optional<int> lon_degrees = dialogue.ask_number(prompt35, "Enter the degrees ");
    if (!lon_degrees) break;
    std::optional<int> lon_minutes = dialogue.ask_number(prompt35, "Enter the minutes ");
    if (!lon_minutes) break;
    std::optional<std::string> name = dialogue.ask(prompt50_after_blank, "Enter the site name (47 character max)");
    if (!name) break;

    // Text answers are cut or padded to their columns by fixed; the numbers take the widths of the
    // layout's integer fields.
    std::string header = layout.write({fixed(*code, 2), fixed(*site, 6), fixed(*species, 4), *first, *last,
                                       *lat_degrees, *lat_minutes, *lon_degrees, *lon_minutes, fixed(*name, 47)});
    // The line end is removed so that headcheck sees only the columns, and it is added back when
    // the line is saved.
    if (!header.empty() && header.back() == '\n') header.pop_back();

    // count is raised before the check so that the report and the saved message use the number
    // this header would get. It is lowered again on failure, so saved headers are numbered 1, 2, 3
    // without gaps.
    ++count;
    headcheck(console, count, header, read_errors, spacing_errors);
    if (read_errors > 0 || spacing_errors > 0) {
      dialogue.say(dropped);
      --count;
    } else {
      dialogue.say(saved, {count});
      channels.write(header_channel, header + "\n");
    }
  }
  // If no header passed, the file created at the start is deleted rather than left empty.
  if (count == 0) {
    channels.close_delete(header_channel);
  } else {
    channels.close(header_channel);
  }
  return count;
}

}  // namespace quorvane
