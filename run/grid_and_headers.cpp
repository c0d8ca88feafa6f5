/*
 * Reads the grid coordinates file and the tree-ring header list into the run state, reporting
 * counts on the console and stopping the run through thrown Stop values. Coordinates come either
 * from free-form lines or through a fixed Format. Each becomes a GridPoint whose field order
 * depends on the settings' order word. The header list is read twice on the same channel. The
 * first pass only counts lines and has each one checked; after a rewind, the second pass reads the
 * year and position numbers of each line into a ChronologyHeader.
 */
#include "run/grid_and_headers.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "input/headers.hpp"
#include "platform/stop.hpp"

namespace quorvane {

namespace {

constexpr std::string_view list_fatal_pause = "*** Fatal Exit NRQ_d2o3v8e_VEVozi ***";
constexpr std::size_t line_width = 100;
constexpr std::size_t label_width = 13;
constexpr std::size_t header_width = 90;

// Cuts or blank-pads a line to exactly `width` characters, so fixed-column reads and substr calls
// below never run past a short line.
std::string padded(std::string_view line, std::size_t width) {
  std::string text(line.substr(0, std::min(line.size(), width)));
  text.resize(width, ' ');
  return text;
}

// When the text is all blanks, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
// string is erased.
std::string trim_right(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void say(Console& console, const Format& format, std::initializer_list<Arg> args = {}) {
  console.write(format.write(args));
}

// The offending text is shown in the message. Callers that have no single line to show pass an
// empty one.
[[noreturn]] void unreadable_coordinates(std::string_view shown) {
  static const Format message("(/'ERROR READING GRID COORDINATES FILE: ',a)");
  throw Stop::fatal(message.write({std::string(shown)}), std::string(fatal_exit_pause));
}

// The two numbers of the next free-form point, or how many were found
// before the end of the file. A point starts on a fresh line and may run on
// over the next ones (blank lines count for nothing); what follows its
// second number on that line is not read, as with a line per point.
int free_form_point(Channels& channels, std::array<float, 2>& pair) {
  // Tokens end at blanks, tabs or commas, so "12.5, -3" and "12.5 -3" both give the pair {12.5,
  // -3}. A line holding only "12.5" leaves `found` at 1, and the next line supplies the second
  // number.
  int found = 0;
  while (found < 2) {
    std::optional<std::string> line = channels.read_line(list_channel);
    if (!line) break;
    std::string_view text = *line;
    std::size_t pos = 0;
    while (found < 2 && (pos = text.find_first_not_of(" \t,", pos)) != std::string_view::npos) {
      std::size_t end = text.find_first_of(" \t,", pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view token = text.substr(pos, end - pos);
      pos = end;
      // std::from_chars does not accept a leading plus sign, so it is stripped before parsing.
      if (token.front() == '+') token.remove_prefix(1);
      float value = 0;
      const char* last = token.data() + token.size();
      auto [ptr, error] = std::from_chars(token.data(), last, value, std::chars_format::general);
      // Any token that is not a whole finite number, such as "12x" or "inf", stops the run.
      if (token.empty() || error != std::errc() || ptr != last || !std::isfinite(value)) unreadable_coordinates("");
      pair[static_cast<std::size_t>(found++)] = value;
    }
  }
  return found;
}

[[noreturn]] void too_many_points() {
  static const Format message(
      "(/'> You are trying to read in more than the maximum allowable grid points: ',i7"
      "/'> The program will not work. Reduce the number of grid points to this maximum or'"
      "/'> get Qo to enlarge the maximum number to process. Say PLEASE and buy Qo a beer.')");
  throw Stop::limit(message.write({mxg}));
}

void add_point(RunState& state, float first, float second, std::string label) {
  // The check comes before the push, so the grid can hold exactly mxg points and the (mxg+1)th one
  // stops the run.
  if (static_cast<int>(state.grid.size()) >= mxg) too_many_points();
  GridPoint point;
  point.label = std::move(label);
  // The order word is compared exactly; any other word stores no coordinates.
  if (state.settings.latlon_order == "lonlat") {
    point.longitude = first;
    point.latitude = second;
  } else if (state.settings.latlon_order == "latlon") {
    point.latitude = first;
    point.longitude = second;
  }
  state.grid.push_back(std::move(point));
}

}  // namespace

// Minutes take the sign of the degrees: (-12, 30) gives -12.5 and (12, 30) gives 12.5.
float decimal_degrees(float degrees, float minutes) {
  return degrees >= 0.0f ? degrees + minutes / 60.0f : degrees - minutes / 60.0f;
}

void read_grid_coordinates(RunState& state, Console& console, Channels& channels) {
  // The grid is rebuilt from scratch on each call.
  state.grid.clear();
  const std::string& format_text = state.settings.latlon_format;
  // A leading '*' selects free-form reading; any other text is compiled as a record Format.
  if (!format_text.empty() && format_text.front() == '*') {
    std::array<float, 2> pair{};
    while (int found = free_form_point(channels, pair)) {
      // A number left without its partner is a coordinates pair cut short.
      if (found < 2) unreadable_coordinates("");
      // Free-form points carry no label text, so they get 13 blanks.
      add_point(state, pair[0], pair[1], std::string(label_width, ' '));
    }
  } else {
    const Format format(format_text);
    while (std::optional<std::string> line = channels.read_line(list_channel)) {
      // Lines are padded to 100 columns so the fixed format can read columns past the end of a
      // short line.
      std::string record = padded(*line, line_width);
      std::array<double, 2> values{};
      if (format.read(record, values) < 0) unreadable_coordinates(record);
      // The label is the first 8 columns of the record, padded out to 13.
      add_point(state, static_cast<float>(values[0]), static_cast<float>(values[1]),
                padded(padded(record, 8), label_width));
    }
  }
  // A file that yields no point at all is treated as unreadable coordinates.
  if (state.grid.empty()) unreadable_coordinates("");
  static const Format counts(
      "('Total number of climate grid points read',t50,'==> ',i5/'Number of climate grid points to process',t50,'==> ',i5)");
  const int n = static_cast<int>(state.grid.size());
  // Every point read is processed, so both reported counts are the same number.
  say(console, counts, {n, n});
  channels.close(list_channel);
}

void read_header_list(RunState& state, Console& console, Channels& channels) {
  const std::string& name = state.settings.header_file;
  if (!channels.open_existing(list_channel, name)) {
    static const Format missing("(/'ERROR FINDING TREE-RING SERIES LIST FIlE: ',a)");
    throw Stop::fatal(missing.write({name}), std::string(list_fatal_pause));
  }
  static const Format opened("(/'Tree-ring header file opened',t50,'==> ',a)");
  say(console, opened, {name});

  // Check pass: every line must pass before any is used.
  int count = 0;
  int read_errors = 0;
  int spacing_errors = 0;
  // A header counts as shifted when its first 8 columns are blank; both passes use this test to
  // choose columns.
  auto shifted = [](std::string_view record) { return record.substr(0, 8).find_first_not_of(' ') == std::string_view::npos; };
  while (std::optional<std::string> line = channels.read_line(list_channel)) {
    ++count;
    // The count is checked as each line arrives, so a list of exactly mxs lines passes and the
    // message shows mxs + 1.
    if (count > mxs) {
      static const Format too_many(
          "(/'> You are trying to read in more than the maximum allowable tree-ring series headers: ',i7"
          "/'> The program will not work. Reduce the number of tree-ring series headers to read in or'"
          "/'> get Qo to enlarge the maximum number to process. Say PLEASE and buy Qo a beer.')");
      throw Stop::limit(too_many.write({count}));
    }
    std::string record = padded(*line, line_width);
    // A header whose first 8 columns are blank stands 8 columns further right.
    std::string_view header = shifted(record) ? std::string_view(record).substr(8) : std::string_view(record);
    // Each line is checked with its 1-based line number, and the two error counts add up across
    // the whole list.
    headcheck(console, count, header, read_errors, spacing_errors);
  }
  static const Format checked("('Number of tree-ring header formats checked',t50,'==> ',i4)");
  say(console, checked, {count});
  // The stop comes only after every line has been checked, rather than at the first bad line.
  if (read_errors > 0 || spacing_errors > 0) {
    static const Format errors(
        "(/'> Tree-ring header line errors have been encountered. Fix them both in the header file'"
        "/'> and in the headers of the tree-ring series themselves.'/)");
    throw Stop::limit(errors.write({}));
  }

  // Reading pass.
  channels.rewind(list_channel);
  static const Format normal_numbers(header_numbers_format);
  // For a shifted header the numbers are read 8 columns further right than in the normal layout.
  // The six values come back in this order: first year, last year, latitude degrees, latitude
  // minutes, longitude degrees and longitude minutes.
  static const Format shifted_numbers("(29x,i5,2x,i4,1x,f4.0,f3.0,2x,f4.0,f3.0)");
  state.headers.clear();
  state.headers.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::optional<std::string> line = channels.read_line(list_channel);
    // If the file has fewer lines than the first pass counted, the missing line becomes a blank
    // record and is reported as unreadable.
    std::string record = padded(line.value_or(std::string()), line_width);
    const bool right = shifted(record);
    std::array<double, 6> values{};
    if (!line || (right ? shifted_numbers : normal_numbers).read(record, values) < 0) {
      static const Format unreadable("(/'ERROR READING DATA FROM TREE-RING SERIES list:'/'OFFENDING LINE:'/a)");
      throw Stop::fatal(unreadable.write({trim_right(record)}), std::string(list_fatal_pause));
    }
    ChronologyHeader header;
    const std::size_t start = right ? 8 : 0;
    // Keeps the 80 header columns, starting after any 8-column shift, padded to 90.
    header.line = padded(record.substr(start, 80), header_width);
    // Location code, two blanks, then the site name.
    header.site = record.substr(start, 2) + "  " + (right ? record.substr(60, 40) : record.substr(52, 48));
    header.site.resize(header_width, ' ');
    const float lat_degrees = static_cast<float>(values[2]);
    header.latitude = decimal_degrees(lat_degrees, static_cast<float>(values[3]));
    header.longitude = decimal_degrees(static_cast<float>(values[4]), static_cast<float>(values[5]));
    // Year fields read as doubles are truncated to int.
    header.first_year = static_cast<int>(values[0]);
    header.last_year = static_cast<int>(values[1]);
    // Southern sites are shifted one year: their growing season spans two
    // calendar years.
    if (lat_degrees < 0.0f) {
      ++header.first_year;
      ++header.last_year;
    }
    state.headers.push_back(std::move(header));
  }
  static const Format read_count("('Number of tree-ring headers formally read',t50,'==> ',i4)");
  say(console, read_count, {count});
  channels.close(list_channel);
}

}  // namespace quorvane
