/*
 * Reads and writes tree-ring series as text in two forms. The first is decade lines, where each
 * line has a label year and up to ten yearly fields: index values in thousandths paired with a
 * depth, or measurements in hundredths or thousandths. The second is counted blocks, whose heading
 * gives the count, the first year and a parenthesised format. `trrw` picks the direction by mode:
 * "ir" and "mr" read a decade series and hand over to `datar` when the first line has "#" in
 * column 80, while "iw", "cr" and "mw" write one. Readers and writers share the end markers, the
 * decade alignment from `decade_offset`, and the rule that a year too wide for its field takes
 * columns from the id. `datw` writes the counted block form, choosing a scale and integer width
 * from the data. An optional `SeriesReadNote`, reset on each call, collects line counts, stray
 * text and short blocks, and counts values that have no room instead of stopping.
 */
#include "input/tree_ring_formats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "format/format.hpp"
#include "numerics/text.hpp"
#include "platform/stop.hpp"

namespace quorvane {

namespace {

// An index field at or above this ends an index series; the writer also fills slots that have no
// value with it.
constexpr int end_value = 9990;
// A measurement field that ends a series in hundredths; the values keep the field x 0.01 they were
// read with.
constexpr int measurement_end_hundredths = 999;
// A measurement field that ends a series in thousandths: the values already read as hundredths are
// then scaled by 0.1.
constexpr int measurement_end_thousandths = -9999;
constexpr std::string_view over_three_text_lines = "sbr trrw:  over 3 text lines";

// A text cut or blank-padded to exactly `width` characters.
std::string fixed(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

void blank_text(std::string& text) {
  blank(std::span<char>(text.data(), text.size()), static_cast<int>(text.size()));
}

// Copies the start of `line` into the title, keeping the title's length.
void fill_title(std::string& title, std::string_view line) {
  blank_text(title);
  // At most 80 characters are copied; the rest of the title stays blank.
  std::size_t count = std::min({title.size(), line.size(), std::size_t{80}});
  std::copy_n(line.begin(), count, title.begin());
}

// Throws Stop::numerical with the message plus a line end and never returns.
[[noreturn]] void stop_with(std::string_view text) {
  std::string line(text);
  line += '\n';
  throw Stop::numerical(std::move(line), std::nullopt);
}

// A value the vector has no room for: counted when the caller keeps a note
// (it then knows the series' true length and can say where it disagrees),
// else the run stops rather than overrun the vector.
void no_room(std::size_t capacity, SeriesReadNote* note) {
  if (note == nullptr) {
    stop_with("sbr trrw:  series longer than the " + std::to_string(capacity) +
              " years that can be held");
  }
  ++note->values_beyond;
}

// Layout of a data line whose year field is widened to the left when the
// year's sign needs the room.
struct LineLayout {
  // Columns the id keeps; the year field takes whatever the id gives up.
  std::size_t id_width;
  // The read format for that id/year split.
  const Format* format;
};

// ---------------------------------------------------------------- reading

void read_decade_series(std::string& id, int& first_year, int& n, std::span<float> values,
                        std::span<int> depths, int& series_counter, Channels& channels,
                        int channel, int echo_channel, Console* console, bool index_mode,
                        std::string& title, SeriesReadNote* note) {
  // Each reader moves one id column to the year field (i4 after six id columns, i5 after five, i6
  // after four), so the value columns stay in the same place.
  static const Format index6("(a6,t7,i4,10(i4,i3))");
  static const Format index5("(a5,t6,i5,10(i4,i3))");
  static const Format index4("(a4,t5,i6,10(i4,i3))");
  static const Format measure8("(a8,i4,10i6)");
  static const Format measure7("(a7,i5,10i6)");
  static const Format measure6("(a6,i6,10i6)");
  static const Format echo_title("(/t10,'title of data:  ',a/)");

  // In index mode, an id that arrives with six leading asterisks turns off storing depths, so
  // `depths` need not match the series' length.
  const bool keep_depths = !(index_mode && id.rfind("******", 0) == 0);
  // Year columns that must hold something for a line to be data, and the
  // columns of the "-" that widens the year field.
  const std::size_t year_from = index_mode ? 6 : 8;
  // Zero-based columns where a year widened by one or two columns starts; a "-" there picks that
  // layout, and the one-column case is checked first.
  const std::size_t wide1 = index_mode ? 5 : 7;
  const std::size_t wide2 = index_mode ? 4 : 6;
  const LineLayout normal{index_mode ? 6u : 8u, index_mode ? &index6 : &measure8};
  const LineLayout widened1{index_mode ? 5u : 7u, index_mode ? &index5 : &measure7};
  const LineLayout widened2{index_mode ? 4u : 6u, index_mode ? &index4 : &measure6};
  // Index lines give a year and ten value-depth pairs (21 items); measurement lines give a year
  // and ten values (11 items).
  const std::size_t item_count = index_mode ? 21 : 11;

  n = 0;
  // Counts the series read; a -999 left by an earlier end of input restarts the count at 1.
  series_counter = std::max(series_counter, 0) + 1;
  int data_lines = 0;
  int text_lines = 0;
  std::array<double, 21> items{};

  for (;;) {
    std::optional<std::string> raw = channels.read_line(channel);
    // End of input, even partway through a series, reports -999 in both n and the counter; values
    // already stored are not cleared.
    if (!raw) {
      n = -999;
      series_counter = -999;
      return;
    }
    if (note != nullptr) ++note->lines_read;
    // Padding to 80 columns keeps every fixed-column check below inside the line.
    std::string line = fixed(*raw, 80);

    // A "#" in column 80 of the first line means a counted block. The line is stepped back so
    // `datar` reads it as title or heading, and its count in the note is undone.
    if (n == 0 && line[79] == '#') {
      channels.step_back(channel);
      if (note != nullptr) --note->lines_read;
      std::string buffer(100, ' ');
      int count = 0;
      datar(buffer, n, values, first_year, channels, channel, console, &count,
            note != nullptr ? &note->values_beyond : nullptr);
      // The block's id is the first eight characters of the last title line `datar` kept.
      id = fixed(buffer, 8);
      fill_title(title, buffer);
      // A block is short when the values read plus those with no room fall below the heading
      // count, for example 50 values under a heading of 60.
      if (note != nullptr && n >= 0 && n + note->values_beyond < count) {
        note->short_block = true;
        note->block_count = count;
      }
      if (echo_channel > 0) channels.write(echo_channel, echo_title.write({buffer}));
      return;
    }

    std::string_view year_columns = std::string_view(line).substr(year_from, 4);
    // Lines with blank year columns are skipped and are not counted as text.
    if (year_columns.find_first_not_of(' ') == std::string_view::npos) continue;

    const LineLayout& layout =
        line[wide1] == '-' ? widened1 : (line[wide2] == '-' ? widened2 : normal);
    int got = layout.format->read(line, std::span<double>(items.data(), item_count));
    // A line that does not give all 21 or 11 numbers is text. The first becomes the title, a
    // fourth stops the run, and the first one after data has begun is kept in the note as stray.
    if (got != static_cast<int>(item_count)) {
      ++text_lines;
      if (text_lines > 3) stop_with(over_three_text_lines);
      if (text_lines == 1) fill_title(title, line);
      if (note != nullptr && data_lines > 0 && note->stray_line == 0) {
        note->stray_line = note->lines_read;
        note->stray_text = *raw;
      }
      continue;
    }

    int year = static_cast<int>(items[0]);
    int from = 0;
    int to = 10;
    // Only the first data line sets the id and first year, and its label is the first year itself.
    // An index line keeps decade slots and starts reading at slot r; a measurement line packs its
    // values from the left with room for 10 - r. For example, 1783 gives r = 3: index slots 3..9,
    // or seven measurements.
    if (data_lines == 0) {
      id = fixed(std::string_view(line).substr(0, layout.id_width), 8);
      first_year = year;
      int r = decade_offset(year);
      if (index_mode) {
        from = r;
      } else {
        to = 10 - r;
      }
    }
    ++data_lines;

    for (int slot = from; slot < to; ++slot) {
      if (index_mode) {
        int field = static_cast<int>(items[1 + 2 * slot]);
        // Any field of 9990 or more ends the series, and its depth is not stored.
        if (field >= end_value) return;
        if (static_cast<std::size_t>(n) >= values.size() ||
            (keep_depths && static_cast<std::size_t>(n) >= depths.size())) {
          // With no room, the run stops when there is no note; with a note, the value is counted
          // and reading continues to the end marker.
          no_room(values.size(), note);
          continue;
        }
        values[static_cast<std::size_t>(n)] = static_cast<float>(field) * 0.001f;
        if (keep_depths) depths[static_cast<std::size_t>(n)] = static_cast<int>(items[2 + 2 * slot]);
        ++n;
      } else {
        int field = static_cast<int>(items[1 + slot]);
        if (field == measurement_end_thousandths) {
          // -9999 marks thousandths: a field of 1234 was stored as 12.34 and becomes 1.234.
          for (int k = 0; k < n; ++k) values[static_cast<std::size_t>(k)] *= 0.1f;
          return;
        }
        if (field == measurement_end_hundredths) return;
        if (static_cast<std::size_t>(n) >= values.size()) {
          no_room(values.size(), note);
          continue;
        }
        values[static_cast<std::size_t>(n)] = static_cast<float>(field) * 0.01f;
        ++n;
      }
    }
  }
}

// ---------------------------------------------------------------- writing

// The id and year layout of a line labelled `year`.
const Format& index_line_format(int year, std::size_t& id_width) {
  // Picks the same id/year split as the readers from the label year; -1000 itself and years of
  // -10000 or less take the widest year field. Each format ends with the tag two columns after the
  // data.
  static const Format wide6("(a6,i4,10(i4,i3),2x,a)");
  static const Format wide5("(a5,i5,10(i4,i3),2x,a)");
  static const Format wide4("(a4,i6,10(i4,i3),2x,a)");
  if (year > -1000) {
    id_width = 6;
    return wide6;
  }
  if (year < -1000 && year > -10000) {
    id_width = 5;
    return wide5;
  }
  id_width = 4;
  return wide4;
}

// Index field of a value: value x 1000 rounded, halves away from zero. The
// field is four columns wide and 9990 and up end a series, so a value is
// held inside -999..9989, the range a decade line can carry: one that would
// round to 9990 or more is written as 9989, one that would round to -1000
// or less as -999. Wider, it would fill its field with asterisks and the
// whole series would no longer read back.
int index_field(float value) {
  constexpr int largest_field = end_value - 1;
  constexpr int smallest_field = -999;
  const float scaled = value * 1000.0f;
  // For example, 9.9897 scales to 9989.7, which is at least 9989.5, so 9989 is written; -1.0
  // scales to -1000 and is written as -999.
  if (scaled >= static_cast<float>(largest_field) + 0.5f) return largest_field;
  if (scaled <= static_cast<float>(smallest_field) - 0.5f) return smallest_field;
  return static_cast<int>(std::lround(scaled));
}

// Builds the whole series in one buffer (an optional range line, then decade lines of ten
// value-depth pairs, each ending with the tag) and hands it to the channel in a single write.
void write_index_series(std::string_view id, int first_year, int n, std::span<const float> values,
                        std::span<const int> depths, Channels& channels, int channel,
                        bool with_range_line, std::string_view tag) {
  static const Format range4("(a6,2i4)");
  static const Format range5("(a6,2i5)");
  std::string padded_id = fixed(id, 8);
  std::string padded_tag = fixed(tag, 3);
  std::string out;
  if (with_range_line) {
    int last_year = first_year + n - 1;
    // The range line holds the id's first six columns and the first and last years, in five
    // columns each when either year is -1000 or below; for example, first year 1950 with n = 50
    // gives 1999.
    const Format& range = (first_year <= -1000 || last_year <= -1000) ? range5 : range4;
    range.write_to(out, std::array<Arg, 3>{Arg(std::string_view(padded_id).substr(0, 6)),
                                           Arg(first_year), Arg(last_year)});
  }

  // With no depths, or a first depth of zero or less, every value is written with depth 1.
  const bool all_one = depths.empty() || depths[0] <= 0;
  std::array<int, 20> pairs{};
  int label = first_year;
  // On the first line, the slots before the first year's decade offset carry 9990 with depth 0;
  // later lines start at slot 0.
  int start = decade_offset(first_year);
  int next = 0;
  for (;;) {
    bool line_had_room = false;  // a slot of this line found no value left
    for (int slot = 0; slot < 10; ++slot) {
      int field = end_value;
      int depth = 0;
      if (slot >= start) {
        if (next < n) {
          field = index_field(values[static_cast<std::size_t>(next)]);
          depth = all_one ? 1 : depths[static_cast<std::size_t>(next)];
          ++next;
        } else {
          // A slot left over after the last value also carries 9990, so this line holds the end
          // marker and the loop stops after writing it.
          line_had_room = true;
        }
      }
      pairs[static_cast<std::size_t>(2 * slot)] = field;
      pairs[static_cast<std::size_t>(2 * slot + 1)] = depth;
    }
    std::size_t id_width = 6;
    const Format& format = index_line_format(label, id_width);
    format.write_to(out, std::array<Arg, 4>{Arg(std::string_view(padded_id).substr(0, id_width)),
                                            Arg(label), Arg(std::span<const int>(pairs)),
                                            Arg(std::string_view(padded_tag))});
    if (line_had_room) break;
    // A series ending in slot 10 gets one more line of end values in mode
    // "iw", so that it still ends with 9990; mode "cr" has its range line.
    if (next >= n && with_range_line) break;
    // The next label is the start of the following decade: 1783 with start 3 gives 1783 - 4 + 11 =
    // 1790, then 1800 and so on; for -5, start 5 gives 0.
    label = label - (start + 1) + 11;
    start = 0;
  }
  channels.write(channel, out);
}

void write_measurement_series(std::string_view id, int first_year, int n,
                              std::span<const float> values, Channels& channels, int channel,
                              std::string_view tag) {
  static const Format plain8("(a8,i4,10i6)");
  static const Format plain7("(a7,i5,10i6)");
  static const Format plain6("(a6,i6,10i6)");
  static const Format tagged8("(a8,i4,10i6,t75,a)");
  static const Format tagged7("(a7,i5,10i6,t75,a)");
  static const Format tagged6("(a6,i6,10i6,t75,a)");
  std::string padded_id = fixed(id, 8);
  std::string padded_tag = fixed(tag, 3);
  std::string out;
  std::array<int, 10> fields{};
  int label = first_year;
  // The first line has room only for the years left in its decade, matching the reader; labels
  // advance by that room, so 1783 gives room 7 and the next label 1790.
  int room = 10 - decade_offset(first_year);
  int next = 0;
  bool ended = false;
  while (!ended) {
    int count = 0;
    while (count < room && next < n) {
      // Values go out in thousandths (1.234 is written as 1234), and every series ends with -9999
      // so the reader scales it back.
      int field = static_cast<int>(std::lround(values[static_cast<std::size_t>(next)] * 1000.0f));
      // 999 would read back as the end of a series in hundredths.
      if (field == measurement_end_hundredths) field = 1000;
      fields[static_cast<std::size_t>(count++)] = field;
      ++next;
    }
    // When the last values fill their line exactly, the loop runs once more and writes a line
    // holding only -9999.
    if (next >= n && count < room) {
      fields[static_cast<std::size_t>(count++)] = measurement_end_thousandths;
      ended = true;
    }
    std::size_t id_width = 8;
    const Format* format = nullptr;
    // Only lines with ten fields, the end marker included, get the tag at column 75.
    bool full = count == 10;
    if (label > -1000) {
      format = full ? &tagged8 : &plain8;
    } else if (label < -1000 && label > -10000) {
      id_width = 7;
      format = full ? &tagged7 : &plain7;
    } else {
      id_width = 6;
      format = full ? &tagged6 : &plain6;
    }
    std::span<const int> line_fields(fields.data(), static_cast<std::size_t>(count));
    if (full) {
      format->write_to(out, std::array<Arg, 4>{Arg(std::string_view(padded_id).substr(0, id_width)),
                                               Arg(label), Arg(line_fields),
                                               Arg(std::string_view(padded_tag))});
    } else {
      format->write_to(out, std::array<Arg, 3>{Arg(std::string_view(padded_id).substr(0, id_width)),
                                               Arg(label), Arg(line_fields)});
    }
    label += room;
    room = 10;
  }
  channels.write(channel, out);
}

}  // namespace

// The title is blanked and the note reset for every mode. "ir"/"mr" read; "iw" writes decade lines
// ending in 9990, "cr" adds a range line, and "mw" writes measurements; any other mode does
// nothing more.
void trrw(std::string& id, int& first_year, int& n, std::span<float> values, std::span<int> depths,
          int& series_counter, Channels& channels, int channel, int echo_channel, Console* console,
          std::string_view mode, std::string& title, std::string_view tag, SeriesReadNote* note) {
  blank_text(title);
  if (note != nullptr) *note = SeriesReadNote{};
  if (mode == "ir" || mode == "mr") {
    read_decade_series(id, first_year, n, values, depths, series_counter, channels, channel,
                       echo_channel, console, mode == "ir", title, note);
    return;
  }
  if (n <= 0) return;
  // Writers get n values, but never more than the vector holds.
  std::span<const float> series(values.data(), std::min(values.size(), static_cast<std::size_t>(n)));
  int count = static_cast<int>(series.size());
  if (mode == "iw" || mode == "cr") {
    write_index_series(id, first_year, count, series, depths, channels, channel, mode == "cr", tag);
  } else if (mode == "mw") {
    write_measurement_series(id, first_year, count, series, channels, channel, tag);
  }
}

// Scans for a heading with integers in columns 3-10 and 13-20 and a parenthesised format in
// columns 23-30. Every line scanned that does not start with "n  " overwrites the title, the
// heading included.
void datar(std::string& title, int& n, std::span<float> values, int& first_year,
           Channels& channels, int channel, Console* console, int* count, int* beyond) {
  static const Format count_line("(2(2x,i8),t23,a)");
  static const Format read_error("('>> sbr datar:  error reading data')");
  static const Format read_end("('>> sbr datar:  unexpected end reading data')");
  std::array<double, 2> heading{};
  for (;;) {
    std::optional<std::string> raw = channels.read_line(channel);
    if (!raw) {
      n = -999;
      return;
    }
    std::string line = fixed(*raw, 100);
    if (line.rfind("n  ", 0) != 0) fill_title(title, line);
    if (count_line.read(line, heading) != 2) continue;
    std::string format_text = line.substr(22, 8);
    if (format_text.find('(') == std::string::npos || format_text.find(')') == std::string::npos)
      continue;

    // The first number is the value count and the second the first year; a count of zero or less
    // is returned as n with nothing read.
    int wanted = static_cast<int>(heading[0]);
    n = wanted;
    first_year = static_cast<int>(heading[1]);
    if (count != nullptr) *count = wanted;
    if (wanted <= 0) return;
    // A count larger than the vector stops the run unless `beyond` is given; in that case n is 0
    // and the whole count goes into *beyond.
    if (static_cast<std::size_t>(wanted) > values.size()) {
      if (beyond == nullptr) {
        stop_with(">> sbr datar:  " + std::to_string(wanted) + " values will not fit in the " +
                  std::to_string(values.size()) + " years that can be held");
      }
      // The count and first year already tell the series' years; its values
      // are left unread rather than held somewhere for nothing.
      *beyond = wanted;
      n = 0;
      return;
    }

    // No record after the heading gives n = 0 and the end message.
    std::optional<std::string> first = channels.read_line(channel);
    if (!first) {
      n = 0;
      if (console != nullptr) console->write(read_end.write({}));
      return;
    }
    // The records taken, so that a failed read can be replayed to find how
    // many of its values were good.
    std::vector<std::string> taken{*first};
    std::vector<double> items(static_cast<std::size_t>(wanted));
    std::optional<Format> format;
    try {
      // A format text that does not parse gives n = 0 and the error message.
      format.emplace(format_text);
    } catch (const FormatError&) {
      n = 0;
      if (console != nullptr) console->write(read_error.write({}));
      return;
    }
    auto from_channel = [&]() -> std::optional<std::string> {
      std::optional<std::string> next = channels.read_line(channel);
      if (next) taken.push_back(*next);
      return next;
    };
    // Further records come through from_channel and are kept in `taken`; a negative result means a
    // fault partway through the read.
    int got = format->read(taken[0], items, from_channel);
    if (got < 0) {
      // Largest k whose first k values read without fault.
      int good = 0;
      int bad = wanted;
      while (bad - good > 1) {
        int middle = good + (bad - good) / 2;
        std::size_t replay = 1;
        auto from_taken = [&]() -> std::optional<std::string> {
          if (replay >= taken.size()) return std::nullopt;
          return taken[replay++];
        };
        std::span<double> part(items.data(), static_cast<std::size_t>(middle));
        if (format->read(taken[0], part, from_taken) == middle) {
          good = middle;
        } else {
          bad = middle;
        }
      }
      std::size_t replay = 1;
      auto from_taken = [&]() -> std::optional<std::string> {
        if (replay >= taken.size()) return std::nullopt;
        return taken[replay++];
      };
      // Items may still hold a failed probe's values, so the good prefix is read once more before
      // it is copied.
      if (good > 0) format->read(taken[0], std::span<double>(items.data(), static_cast<std::size_t>(good)), from_taken);
      got = good;
      if (console != nullptr) console->write(read_error.write({}));
    } else if (got < wanted) {
      if (console != nullptr) console->write(read_end.write({}));
    }
    for (int k = 0; k < got; ++k)
      values[static_cast<std::size_t>(k)] = static_cast<float>(items[static_cast<std::size_t>(k)]);
    // Only the values actually read are handed back, so that a short block
    // fails the caller's year check instead of passing with stale values.
    n = got;
    return;
  }
}

// Writes a counted block: a heading with count, first year, title, exponent, read format and code,
// then the values as integers in that format.
void datw(std::string_view title, std::span<const float> values, std::span<int> work, int n,
          int first_year, Channels& channels, int channel, std::string_view code) {
  static const Format count_line("(i8,'=n',i8,'=i ',a,t69,i3,a,'~',1x,a)");
  static const Format read_format("('(',i2,'f',i1,'.0)')");
  static const Format write_format("('(',i2,'i',i1,')  ')");
  if (n <= 0) return;
  std::size_t count = std::min({static_cast<std::size_t>(n), values.size(), work.size()});

  // A negative value counts ten times its size: its sign needs a column.
  std::size_t largest = 0;
  float biggest = -1.0f;
  for (std::size_t k = 0; k < count; ++k) {
    float size = values[k] < 0.0f ? -10.0f * values[k] : values[k];
    if (size > biggest) {
      biggest = size;
      largest = k;
    }
  }
  // Scale is the largest power of ten, from 1e16 down, that keeps the biggest size under 999999.5,
  // so each integer fits in six digits; for example, biggest 1.234 gives 1e5 and 123400.
  float scale = 1.0e-16f;
  for (int k = 16; k >= -16; --k) {
    float power = std::pow(10.0f, static_cast<float>(k));
    if (biggest * power < 999999.5f) {
      scale = power;
      break;
    }
  }
  for (std::size_t k = 0; k < count; ++k) work[k] = static_cast<int>(std::lround(values[k] * scale));

  // Width drops one digit for each power of ten that divides every integer: 123400 divides by 10
  // and 100 but not 1000, giving width 4, divisor 100 and the value 1234. When everything divides
  // by 1e6, width is 1.
  int width = 1;
  int divisor = 1000000;
  for (int d = 1, power = 10; d <= 6; ++d, power *= 10) {
    bool some_not_divisible = false;
    for (std::size_t k = 0; k < count && !some_not_divisible; ++k)
      some_not_divisible = work[k] % power != 0;
    if (some_not_divisible) {
      width = 7 - d;
      divisor = power / 10;
      break;
    }
  }
  for (std::size_t k = 0; k < count; ++k) work[k] /= divisor;

  // The exponent turns the written integers back into values: 1.234 / 1234 gives -3, written in
  // columns 69-71.
  int exponent = 0;
  if (work[largest] != 0) {
    float ratio = std::fabs(values[largest] / static_cast<float>(work[largest]));
    exponent = static_cast<int>(std::lround(std::log10(ratio)));
  }

  int end = 0;
  // The title goes in up to its last non-blank character, at most 40 characters.
  csr(title, end, 2, static_cast<int>(title.size()));
  std::string_view shown = title.substr(0, static_cast<std::size_t>(std::min(end, 40)));
  // Values per 80-column line follow from the width: width 4 gives 20, the read format "(20f4.0)"
  // and the write format "(20i4)".
  int per_line = 80 / width;
  std::string reading = read_format.write({per_line, width});
  reading.pop_back();  // the line end
  std::string out;
  count_line.write_to(out, std::array<Arg, 6>{Arg(static_cast<int>(count)), Arg(first_year),
                                              Arg(shown), Arg(exponent), Arg(std::string_view(reading)),
                                              Arg(code)});
  std::string writing = write_format.write({per_line, width});
  writing.pop_back();
  Format integers(writing);
  integers.write_to(out, std::array<Arg, 1>{Arg(std::span<const int>(work.data(), count))});
  channels.write(channel, out);
}

// The year's place in its decade, 0..9 also for negative years: 1783 gives 3, -5 gives 5 and -1783
// gives 7.
int decade_offset(int year) {
  const int r = year % 10;
  return r < 0 ? r + 10 : r;
}

// Searches the first `length` characters (none if negative) and both stores and returns a
// zero-based position. Mode 1 finds the first blank and mode 3 the first blank or ".", each giving
// the searched length when absent. Mode 2 gives the length without trailing blanks (0 if all
// blank), and any other mode gives 0.
int csr(std::string_view text, int& position, int mode, int length) {
  std::size_t size = std::min(text.size(), static_cast<std::size_t>(std::max(length, 0)));
  std::string_view part = text.substr(0, size);
  std::size_t found = 0;
  switch (mode) {
    case 1:
      found = std::min(part.find(' '), size);
      break;
    case 2: {
      std::size_t last = part.find_last_not_of(' ');
      found = last == std::string_view::npos ? 0 : last + 1;
      break;
    }
    case 3:
      found = std::min(part.find_first_of(" ."), size);
      break;
    default:
      found = 0;
  }
  position = static_cast<int>(found);
  return position;
}

}  // namespace quorvane
