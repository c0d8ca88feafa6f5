// Tree-ring series formats: one annual series in decade lines or as a
// format block.
//
// Decade lines hold up to ten consecutive years of one series: an id, the
// year that labels the line, then ten slots. Slot j of a line labelled Y
// holds the year D + j - 1 with D = Y - r, r = Y mod 10 taken in 0..9, so
// the first line of a series starts at slot r + 1 and every later line is
// labelled with the first year of its decade. Index lines carry
// value x 1000 in 4 columns and a sample depth in 3 per slot; an index
// field of 9990 or more ends the series. Measurement lines carry ten 6-column
// fields and end at 999 (units of 0.01) or -9999 (units of 0.001). Up to
// three text lines (a copy of the chronology header first) may come before
// the data; lines whose year columns are blank are skipped.
//
// A format block is announced by "#" in column 80 of the first line of a
// series: title lines, a count line with the count, the first year and a
// read format, then the values in that format (no sample depths).
//
// `trrw` reads (modes "ir", "mr") or writes (modes "iw", "cr", "mw") one
// decade-line series on an open channel and hands a format block met while
// reading to `datar`. A read that meets the end of the file before the end
// value returns n = -999 and series counter = -999 with the values read so
// far left in the vector. A series longer than the value vector stops the
// run with a message instead of overrunning it, as does a fourth text line
// ("sbr trrw:  over 3 text lines"). A written index field is held inside
// -999..9989, the nearest field the line can carry: a value that would
// round to 9990 or more is written as 9989, so that it is never taken for
// the end of the series, and one that would round to -1000 or less as
// -999, so that the line still reads. An unknown mode does nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

// What a read call met on its way, for the caller's messages. Lines are
// counted from 1, the first line taken from the channel by the call.
struct SeriesReadNote {
  int lines_read = 0;
  // First line that did not read as a data line after values had been read
  // (a value field holding letters, say); 0 when there was none. Such a line
  // does not end the series, but the decade it held is missing from it.
  int stray_line = 0;
  std::string stray_text;
  // A format block whose values stopped before its count: the count line's
  // count; n then holds only the values actually read.
  bool short_block = false;
  int block_count = 0;
  // Values of the series that the vector had no room for. A read that keeps
  // a note counts them instead of stopping the run, so that the caller can
  // report the series' true years (first year + n + values_beyond - 1); n
  // counts the values stored. Decade lines are read on to the series' end;
  // a format block too long to hold is left unread (n is 0), its count line
  // having told its length.
  int values_beyond = 0;
};

// Reads or writes one series in the decade-line format.
//   id           read: receives the series id in 8 characters ("******" in
//                mode "ir" on entry: sample depths are not stored);
//                write: its first 6, 5 or 4 characters label every line.
//   first_year   year of values[0]; may be negative.
//   n            count of values; -999 after a read that met the end first.
//   values       one per year; its size is the capacity of a read.
//   depths       sample depths parallel to the values (index modes only).
//   series_counter  reads: previous value (0 when negative) + 1, or -999 at
//                the end of the file; writes leave it alone.
//   echo_channel when positive, the title of a format block is echoed there.
//   console      receives the messages of a format-block read (may be null).
//   mode         "ir", "mr", "iw", "cr" or "mw".
//   title        keeps its length; blanked on every call; a read puts the
//                first text line (at most 80 characters) into it.
//   tag          3 characters written after index lines and full
//                measurement lines.
//   note         when given, filled with what a read met (see above).
void trrw(std::string& id, int& first_year, int& n, std::span<float> values, std::span<int> depths,
          int& series_counter, Channels& channels, int channel, int echo_channel, Console* console,
          std::string_view mode, std::string& title, std::string_view tag,
          SeriesReadNote* note = nullptr);

// Reads one format-block series from the channel's current position. The
// title receives the last title line (at most 80 characters); n and
// first_year come from the count line. n = -999 when the file ends or a line
// cannot be read before a count line is found. When the values stop early
// (a bad field, the end of the file) the message goes to the console and n is
// the number of values actually read; `count` (when given) receives the
// count line's count. A count larger than the value vector stops the run,
// unless `beyond` is given: it then receives the count, n is 0 and the
// values are left unread.
void datar(std::string& title, int& n, std::span<float> values, int& first_year,
           Channels& channels, int channel, Console* console, int* count = nullptr,
           int* beyond = nullptr);

// Writes one series as a format block: the count line, then the values as
// integers scaled by a common power of ten. Nothing when n is 0 or less.
// `work` holds at least n integers.
void datw(std::string_view title, std::span<const float> values, std::span<int> work, int n,
          int first_year, Channels& channels, int channel, std::string_view code);

// The slot of a year on its decade line: the year's remainder divided by 10,
// taken in 0..9 so that negative years land where their decade puts them.
int decade_offset(int year);

// Positions in a text (1-based): mode 1 the number of characters before the
// first blank, mode 2 the position of the last non-blank character (0 when
// all blank), mode 3 the number of characters before the first blank or
// point. `position` receives the result, which is also returned.
int csr(std::string_view text, int& position, int mode, int length);

}  // namespace quorvane
