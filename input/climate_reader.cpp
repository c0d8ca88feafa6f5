/*
 * Reads one climate field file as blocks of a header line followed by year records. Each year
 * record is read through the caller's Format, and its twelve monthly values become one row of the
 * caller's MatrixView. rdpdsi4 must read the first block: it counts records until one fails to
 * read, and returns the year count, the first year and the last year. rdpdsi3 then reads each
 * later block as a header plus exactly the year count the caller passes in. Every read failure
 * goes through fail, which names the channel's file and throws Stop::fatal. A block longer than
 * the view's rows throws Stop::limit.
 */
#include "input/climate_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/stop.hpp"

namespace quorvane {

namespace {

// A year and twelve monthly values.
constexpr int record_items = 13;

// An empty line counts as blank too, because all_of over an empty range is true.
bool is_blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

// The caller must pass an engaged optional. The header is cut to climate_header_width characters
// or padded with blanks, so a 30-character line keeps its 30 characters and gets 70 blanks after
// them.
void take_header(const std::optional<std::string>& line, std::string& block_header) {
  block_header.assign(static_cast<std::size_t>(climate_header_width), ' ');
  std::string_view text(*line);
  text = text.substr(0, std::min<std::size_t>(text.size(), climate_header_width));
  std::copy(text.begin(), text.end(), block_header.begin());
}

// Every read failure ends here. The first format line names the channel's file, the caller's
// detail follows it, and the thrown Stop carries fatal_exit_pause.
[[noreturn]] void fail(const Channels& channels, int channel, std::string detail) {
  static const Format file_line("(/1x,'ERROR READING CLIMATE FIELD FILE: ',a)");
  std::string text = file_line.write({channels.name(channel)});
  text += detail;
  throw Stop::fatal(std::move(text), std::string(fatal_exit_pause));
}

[[noreturn]] void fail_end(const Channels& channels, int channel, bool at_header) {
  static const Format before_header(
      "(1x,'==> THE FILE ENDS AFTER LINE ',i7,', WHERE A BLOCK HEADER LINE MUST FOLLOW')");
  static const Format inside_block(
      "(1x,'==> THE FILE ENDS AFTER LINE ',i7,', INSIDE THE YEAR RECORDS OF A BLOCK')");
  // The message says the file ended before a header line or inside a block's year records. Only
  // the second case is passed in from rdpdsi3's record loop.
  const Format& format = at_header ? before_header : inside_block;
  fail(channels, channel, format.write({channels.line_number(channel)}));
}

[[noreturn]] void fail_blank(const Channels& channels, int channel, int line_number) {
  static const Format blank_line(
      "(1x,'==> LINE ',i7,' IS BLANK, AMONG THE YEAR RECORDS OF A BLOCK')");
  fail(channels, channel, blank_line.write({line_number}));
}

// This is reached when a line reads but fills fewer than thirteen items, which points at the
// user's format rather than at the line.
[[noreturn]] void fail_format(const Channels& channels, int channel, const Format& climate_format) {
  static const Format short_format(
      "(1x,'==> THE FORMAT ',a,' DOES NOT READ A YEAR AND TWELVE MONTHLY VALUES')");
  fail(channels, channel, short_format.write({climate_format.text()}));
}

// Reads one year record; false when a field is not a number of its kind.
bool read_record(const Channels& channels, int channel, const Format& climate_format,
                 std::string_view line, std::array<double, record_items>& items) {
  // Only the first climate_record_width columns reach the format, so a 350-character line is read
  // as its first 300.
  std::string_view record = line.substr(0, std::min<std::size_t>(line.size(), climate_record_width));
  int filled = climate_format.read(record, items);
  // A negative count means a field did not read. rdpdsi4 takes that as the end of the block, and
  // rdpdsi3 treats it as fatal.
  if (filled < 0) return false;
  if (filled < record_items) fail_format(channels, channel, climate_format);
  return true;
}

// items[0] holds the year and is skipped: column m gets items[m+1], narrowed to float.
void store_row(MatrixView<float> block, int row, const std::array<double, record_items>& items) {
  for (int month = 0; month < 12; ++month) block(row, month) = static_cast<float>(items[month + 1]);
}

[[noreturn]] void climate_years_limit(int capacity) {
  static const Format limit_lines(
      "(/'> You are trying to read in more than the maximum allowable climate years: ',i7/"
      "'> The program will not work. Reduce the number of climate years to this maximum or'/"
      "'> get Qo to enlarge the maximum number to process. Say PLEASE and buy Qo a beer.')");
  throw Stop::limit(limit_lines.write({capacity}));
}

}  // namespace

void rdpdsi4(Channels& channels, int channel, const Format& climate_format, MatrixView<float> block,
             int& years, int& first_year, int& last_year, std::string& block_header) {
  std::optional<std::string> line = channels.read_line(channel);
  if (!line) fail_end(channels, channel, true);
  take_header(line, block_header);

  std::array<double, record_items> items{};
  years = 0;
  first_year = 0;
  // Each record line is checked in this order: blank, unreadable, over capacity, first-year range,
  // then stored.
  while ((line = channels.read_line(channel))) {
    if (is_blank(*line)) {
      // Blank lines at the very end of the file are no records; anywhere
      // else a blank line would be read as a year of zeros.
      const int blank_at = channels.line_number(channel);
      // After the first blank line, any non-blank line that follows is fatal, and the report gives
      // the line number of that first blank.
      while ((line = channels.read_line(channel))) {
        if (!is_blank(*line)) fail_blank(channels, channel, blank_at);
      }
      break;
    }
    // A line that does not read ends the block and stays in `line`, where the no-year report below
    // can show it.
    if (!read_record(channels, channel, climate_format, *line, items)) break;
    // Capacity is checked before storing, so the row index `years` never reaches block.rows.
    if (years == block.rows) climate_years_limit(block.rows);
    if (years == 0) {
      // The year may come from a real field; it must be one the periods can name.
      if (!(items[0] >= earliest_year && items[0] <= latest_year)) {
        static const Format bad_year(
            "(1x,'==> THE YEAR ON LINE ',i7,' LIES OUTSIDE THE YEARS',i6,' TO',i5,' THAT A RUN CAN HOLD:'/1x,a)");
        fail(channels, channel, bad_year.write({channels.line_number(channel), earliest_year, latest_year, *line}));
      }
      // The year is rounded, so a field read as 1950.4 gives 1950.
      first_year = static_cast<int>(std::lround(items[0]));
    }
    store_row(block, years, items);
    ++years;
  }
  if (years == 0) {
    static const Format no_years(
        "(1x,'==> NO YEAR RECORD READS AFTER THE HEADER LINE OF THE FIRST BLOCK (LINE ',i7,')')");
    static const Format shown_line("(1x,a)");
    int header_at = channels.line_number(channel) - (line ? 1 : 0);
    std::string detail = no_years.write({header_at});
    if (line) detail += shown_line.write({*line});
    fail(channels, channel, std::move(detail));
  }
  // For example, 40 records starting at 1950 give 1989.
  last_year = years + first_year - 1;
}

void rdpdsi3(Channels& channels, int channel, const Format& climate_format, int years,
             MatrixView<float> block, std::string& block_header) {
  std::optional<std::string> line = channels.read_line(channel);
  if (!line) fail_end(channels, channel, true);
  take_header(line, block_header);
  // Capacity is checked before any record is read, so no row past block.rows is written.
  if (years > block.rows) climate_years_limit(block.rows);

  std::array<double, record_items> items{};
  for (int row = 0; row < years; ++row) {
    line = channels.read_line(channel);
    if (!line) fail_end(channels, channel, false);
    if (is_blank(*line)) fail_blank(channels, channel, channels.line_number(channel));
    // Unlike in rdpdsi4, a record that does not read is fatal here, because the block's length is
    // already fixed.
    if (!read_record(channels, channel, climate_format, *line, items)) {
      static const Format bad_record(
          "(1x,'==> LINE ',i7,' DOES NOT READ AS A YEAR RECORD WITH THE FORMAT ',a,':'/1x,a)");
      fail(channels, channel,
           bad_record.write({channels.line_number(channel), climate_format.text(), *line}));
    }
    // The year in items[0] is not compared with the first block's years.
    store_row(block, row, items);
  }
}

}  // namespace quorvane
