/*
 * Writes the series export files in column mode, and sends mode 2 to the shared per-series writer
 * with label width 90 (sis1) or 80 (sis2). Each column-mode row is first formatted into a scratch
 * line. take_line then cuts or pads it to a fixed width. Missing values at chosen fields are
 * blanked to a dot by position, and the line joins an output text that goes to the channel in one
 * write.
 */
#include "results/series_export.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.hpp"

namespace quorvane {

namespace {

constexpr float missing_flag = -9.99f;

std::size_t at(int column, int row, int table_rows) {
  return static_cast<std::size_t>(column) * static_cast<std::size_t>(table_rows) +
         static_cast<std::size_t>(row);
}

const Format& too_many_series() {
  static const Format format("(/1x,'*** too many series to store in ','column mode ***')");
  return format;
}

// The engine's line without its end, blank-padded or cut to `width`.
void take_line(std::string& line, std::size_t width) {
  // The format engine's line end is dropped first, so the width counts only visible characters;
  // then one end is put back.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  line.resize(width, ' ');
  line += '\n';
}

void sis1_columns(TableArgs& args, Channels& channels, Console& console) {
  static const Format numbers("(' YEAR',i7,2999i8)");
  static const Format row_format("(i5,3000f8.3)");
  static const Format whole_line("(a)");
  const int n = std::max(args.n_columns, 0);
  // 8n + 6 > 24006 first holds at n = 3001. That case gives the console message and a pause, and
  // no file output at all.
  if (8 * n + 6 > 24006) {
    console.write(too_many_series().write({}));
    console.pause(" ");
    return;
  }
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string label = static_cast<std::size_t>(i) < args.labels.size()
                            ? args.labels[static_cast<std::size_t>(i)]
                            : std::string();
    // Each label line is exactly 90 characters; a column with no entry in labels gets a blank
    // line.
    label.resize(90, ' ');
    whole_line.write_to(out, std::array<Arg, 1>{Arg(std::string_view(label))});
  }
  std::vector<int> list(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) list[static_cast<std::size_t>(i)] = i + 1;
  numbers.write_to(out, std::array<Arg, 1>{Arg(std::span<const int>(list))});

  // 8n + 6 is the i5 year, 8 characters per value, and one trailing blank added by take_line.
  const std::size_t width = 8 * static_cast<std::size_t>(n) + 6;
  std::vector<float> row(static_cast<std::size_t>(n));
  std::string line;
  for (int t = 0; t < args.n_years; ++t) {
    for (int i = 0; i < n; ++i) {
      std::size_t cell = at(i, t, args.table_rows);
      row[static_cast<std::size_t>(i)] = cell < args.values.size() ? args.values[cell] : missing_flag;
    }
    line.clear();
    row_format.write_to(line, std::array<Arg, 2>{Arg(args.first_year + t),
                                                 Arg(std::span<const float>(row))});
    take_line(line, width);
    for (int i = 0; i < n; ++i) {
      std::size_t from = 5 + 8 * static_cast<std::size_t>(i);
      // The match is on printed text, so any value that prints as -9.990 (say -9.9904) is blanked,
      // not only the flag itself.
      if (line.compare(from, 8, "  -9.990") == 0) line.replace(from, 8, "    .   ");
    }
    out += line;
  }
  channels.write(args.channel, out);
}

void sis2_columns(TableArgs& args, Channels& channels, Console& console) {
  static const Format heading(
      "(' YEAR      RECON    CRNS   CORES    CRSQ    CVRE    VRSQ     RE      CE       ACT')");
  static const Format row_format("(i5,f11.0,2f8.1,5f8.3,f11.0)");
  const int n = std::max(args.n_columns, 0);
  // 9n + 11 > 9006 holds from n = 1000 on, one column earlier than the table writers' limit.
  if (9 * n + 11 > 9006) {
    console.write(too_many_series().write({}));
    return;
  }
  std::string out = heading.write({});
  const std::size_t width = 9 * static_cast<std::size_t>(n) + 12;
  std::vector<float> row(static_cast<std::size_t>(n));
  std::string line;
  for (int t = 0; t < args.n_years; ++t) {
    for (int column : {1, 2}) {
      std::size_t cell = at(column, t, args.table_rows);
      // CRNS and CORES are rounded in place in every row, negatives included: -1.3 becomes
      // trunc(-0.8) = 0.
      if (cell < args.values.size()) args.values[cell] = std::trunc(args.values[cell] + 0.5f);
    }
    for (int i = 0; i < n; ++i) {
      std::size_t cell = at(i, t, args.table_rows);
      row[static_cast<std::size_t>(i)] = cell < args.values.size() ? args.values[cell] : missing_flag;
    }
    line.clear();
    row_format.write_to(line, std::array<Arg, 2>{Arg(args.first_year + t),
                                                 Arg(std::span<const float>(row))});
    take_line(line, width);
    // ACT is the ninth value and starts at column 73: the year takes 5 characters, RECON 11, CRNS
    // and CORES 16, and the five f8.3 fields 40. The test compares the float itself, not its text.
    if (n >= 9 && row[8] == missing_flag) line.replace(72, 11, "       .   ");
    out += line;
  }
  channels.write(args.channel, out);
}

}  // namespace

void sis1(TableArgs& args, Channels& channels, Console& console) {
  if (args.mode == 1) {
    sis1_columns(args, channels, console);
  } else if (args.mode == 2) {
    write_series_blocks(args, channels, 90);
  }
}

void sis2(TableArgs& args, Channels& channels, Console& console) {
  if (args.mode == 1) {
    sis2_columns(args, channels, console);
  } else if (args.mode == 2) {
    write_series_blocks(args, channels, 80);
  }
}

}  // namespace quorvane
