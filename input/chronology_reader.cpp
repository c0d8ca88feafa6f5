/*
 * Reads each chronology the search found from the file of its location code, checks its years
 * against its header, drops weak leading years, optionally stabilises it, and stores it as one
 * column of the value and depth matrices. Once every series is read, all columns are shifted down
 * so they line up on the earliest first year. `trread` checks every header's length first, then
 * for each series opens the file when `open_switch` asks for it. `find_series` then locates the
 * header copy, `trrw` reads the series and `report` either stops the run or, in scan mode, lets
 * `trread` return false. The open channel and its position carry over between consecutive series
 * of the same location code. `indices` is a separate decade-line reader that shares the padding
 * and line-width helpers.
 */
#include "input/chronology_reader.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <optional>

#include "format/format.hpp"
#include "input/tree_ring_formats.hpp"
#include "platform/stop.hpp"

namespace quorvane {

namespace {

// Width a site is padded to in the listing and not-found messages.
constexpr std::size_t site_width = 90;
// File names are padded to 9 columns wherever a message shows them.
constexpr std::size_t file_name_width = 9;
constexpr std::size_t key_from_site = 4;   // the site name in header_site
constexpr std::size_t key_from_line = 52;  // columns 53-77 of a header line
constexpr std::size_t key_width = 25;
// File lines are cut to 100 columns before comparing, and padded to 100 before parsing.
constexpr std::size_t line_width = 100;
// Written into the rows above a chronology's first year when its column is shifted down.
constexpr float absent_value = -9.99f;
constexpr int absent_depth = -99;
// Left in the first depth slot by a read that stored no depths.
constexpr int no_depth = INT_MIN;

// Truncates and then pads with blanks, so the result is always exactly `width` characters: "AB" at
// width 4 gives "AB  ", and "ABCDEF" gives "ABCD".
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

// The first two characters, or fewer for a shorter site; the view points into `site`, so `site`
// must outlive it.
std::string_view location_code(const std::string& site) {
  return std::string_view(site).substr(0, std::min<std::size_t>(site.size(), 2));
}

// Character i of a field padded with blanks.
char at(std::string_view text, std::size_t i) { return i < text.size() ? text[i] : ' '; }

// Columns 53-77 of a file line (read as 100 columns) against the key.
bool key_matches(std::string_view line, std::string_view site) {
  // Comparing through `at` makes both sides act as blank-padded, so a line ending before column 53
  // matches only a site whose name is blank in those 25 columns.
  line = line.substr(0, std::min(line.size(), line_width));
  for (std::size_t j = 0; j < key_width; ++j) {
    if (at(line, key_from_line + j) != at(site, key_from_site + j)) return false;
  }
  return true;
}

// The same 25 characters that `key_matches` compares, padded with blanks; it names the series in
// messages.
std::string key_of(const std::string& site) {
  std::string_view s(site);
  return padded(s.substr(std::min(s.size(), key_from_site)), key_width);
}

// Where a failure happened: the header (1-based, as the list numbers it),
// the file and, when known, the line of the file.
std::string where(int header, std::string_view file, int line) {
  static const Format header_only("(1x,'==> HEADER',i4,' OF THE TREE-RING HEADER LIST, FILE ',a)");
  static const Format header_line(
      "(1x,'==> HEADER',i4,' OF THE TREE-RING HEADER LIST, FILE ',a,', LINE',i7)");
  // A line of 0 or less means the line is unknown, so only the header and file are named.
  if (line <= 0) return header_only.write({header, file});
  return header_line.write({header, file, line});
}

// Holds a message that is built up piece by piece before it is handed to `report`.
struct Failure {
  std::string text;
};

// Writes the message on the console and the listing and stops, or in scan
// mode only writes it.
void report(const Failure& failure, const ChronologyReadSettings& settings, Channels& channels,
            Console& console) {
  // The listing gets the text in both modes; outside scan mode the throw means the caller never
  // sees `report` return.
  channels.write(settings.listing_channel, failure.text);
  if (settings.scan_mode > 0) {
    console.write(failure.text);
    return;
  }
  throw Stop::fatal(failure.text, std::string());
}

// Raised when the years spanned by the series read so far exceed the matrix rows.
[[noreturn]] void tree_ring_years_limit(int span_years, int capacity) {
  static const Format limit_lines(
      "(/'> You are trying to process more years of tree-ring data than allowed: ',i7,"
      "'  vs',i7/"
      "'> The program will not work. Reduce the years of the tree-ring series to read in or'/"
      "'> get Qo to enlarge the maximum number to process. Say PLEASE and buy Qo a beer.')");
  throw Stop::limit(limit_lines.write({span_years, capacity}));
}

// A chronology whose header promises more years than the run can hold is
// refused before any series is read: the header names it, so the user can
// drop it or rebuild with room for it.
[[noreturn]] void series_years_limit(int header, const std::string& site, YearSpan listed,
                                     int capacity) {
  static const Format limit_lines(
      "(/'> You are trying to process a tree-ring series longer than allowed: ',i7,'  vs',i7/"
      "'> It is header',i4,' of the tree-ring header list, ',a,', with years',i6,' to',i6/"
      "'> The program will not work. Remove the series from the header list or rebuild the'/"
      "'> program with a larger MXY option (the years of tree-ring data to use) to use it.')");
  // If the name were all blanks, `find_last_not_of` would give npos, npos + 1 wraps to 0, and the
  // name becomes empty.
  std::string name = std::string(location_code(site)) + " " + key_of(site);
  name.erase(name.find_last_not_of(' ') + 1);
  throw Stop::limit(limit_lines.write(
      {listed.length(), capacity, header, name, listed.first, listed.last}));
}

// Looks for the header copy of `site` from the channel's position on,
// wrapping round once. Returns the 1-based line of the copy, or 0 with the
// passes made (ends of the file met) when the file has no such line.
int find_series(Channels& channels, int channel, const std::string& site, int& passes) {
  // `start` is the last line already read; 0 means the file was just opened or rewound, so
  // reaching its end needs no wrap.
  const int start = channels.line_number(channel);
  bool wrapped = false;
  passes = 0;
  for (;;) {
    std::optional<std::string> line = channels.read_line(channel);
    if (!line) {
      ++passes;
      if (wrapped || start == 0) return 0;
      channels.rewind(channel);
      wrapped = true;
      continue;
    }
    const int number = channels.line_number(channel);
    if (key_matches(*line, site)) return number;
    // Because this test comes after the key test, line `start` itself gets one more check on the
    // second pass.
    if (wrapped && number >= start) return 0;
  }
}

}  // namespace

// "AB" gives "!AB.crns" or "AB.crns"; a one-character code is padded with a blank to two.
std::string chronology_file_name(std::string_view location_code, bool marked) {
  std::string name = marked ? "!" : "";
  name += padded(location_code, 2);
  name += ".crns";
  return name;
}

bool trread(int n_found, std::span<const int> found_chrons, std::span<const float> found_dist,
            std::span<const std::string> header_site, std::span<const SiteCoord> header_coord,
            std::span<YearSpan> chron_span, MatrixView<float> chron_matrix,
            MatrixView<int> chron_depth, const ChronologyReadSettings& settings,
            bool& open_switch, Channels& channels, Console& console, ChronologyWork& work) {
  static const Format not_found_file("(/1x,'TREE-RING DATA FILE NOT FOUND: ',a,2x,a)");
  static const Format opened_one(
      "(3x,'==> FILE ',a,' OPENED AND READ - ALL FILES TRUNCATED TO NC.GE.',i1/)");
  static const Format opened_two(
      "(3x,'==> FILE ',a,' OPENED AND READ - ALL FILES TRUNCATED TO NC.GE.',i2/)");
  static const Format series_not_found(
      "(/1x,'TREE-RING SERIES IN FILE ',a,' NOT FOUND: ',a25,3x,'IER: ',i3)");
  static const Format mismatch_head("(/1x,'MISMATCH BETWEEN FIRST AND LAST YEARS OF DATA')");
  static const Format mismatch_years("(1x,a,5x,a,2x,6i6)");
  static const Format ends_early(
      "(/1x,'TREE-RING SERIES IN FILE ',a,' ENDS BEFORE ITS END VALUE: ',a25/"
      "1x,'==> THE FILE ENDS AFTER LINE',i7)");
  static const Format stray_line(
      "(1x,'==> LINE',i7,' DOES NOT READ AS A DECADE LINE OF THE SERIES:'/1x,a)");
  static const Format short_block(
      "(1x,'==> THE FORMAT BLOCK HOLDS',i6,' OF ITS',i6,' VALUES')");
  static const Format read_line_format("(1x,4i6,f10.2,' km',3x,a)");
  static const Format stable_failed("(1x,'STABLE SPLINE <0 FOR TREE-RING SERIES : ',a25)");

  // `chron_span` has `n_header` + 1 rows; the extra last row receives the common span.
  const std::size_t n_header = header_site.size();
  // These sentinels let the first series replace both; with nothing found, the common row becomes
  // {9999, -9999}.
  int earliest = 9999;
  int latest = -9999;
  if (n_found < 1) {
    chron_span[n_header] = {earliest, latest};
    return true;
  }

  // This pass runs before any file is opened, so a header that is too long stops the run before
  // any series is read.
  for (int i = 0; i < n_found; ++i) {
    const int k = found_chrons[static_cast<std::size_t>(i)];
    const YearSpan span = chron_span[static_cast<std::size_t>(k)];
    if (span.length() > chron_matrix.rows) {
      // The header list's own years: a southern site's are one year earlier.
      const int south = header_coord[static_cast<std::size_t>(k)].latitude < 0.0f ? 1 : 0;
      series_years_limit(k + 1, header_site[static_cast<std::size_t>(k)],
                         {span.first - south, span.last - south}, chron_matrix.rows);
    }
  }

  const int channel = settings.chron_channel;
  // Every header found fits the matrix, and so does every series that
  // agrees with its header; a longer one is counted past the scratch by the
  // series reader, so its true years show in the mismatch message.
  const std::size_t capacity = static_cast<std::size_t>(chron_matrix.rows);
  // The scratch vectors only ever grow, and are reused across series and calls.
  if (work.values.size() < capacity) work.values.resize(capacity);
  if (work.depths.size() < capacity) work.depths.resize(capacity);
  if (work.spline.size() < capacity) work.spline.resize(capacity);
  std::span<float> values(work.values.data(), capacity);
  std::span<int> depths(work.depths.data(), capacity);
  // Used in messages; it is refreshed whenever a new file is opened.
  std::string file_name = padded(channels.name(channel), file_name_width);

  for (int i = 0; i < n_found; ++i) {
    const int k = found_chrons[static_cast<std::size_t>(i)];
    const std::string& site = header_site[static_cast<std::size_t>(k)];
    const std::string key = key_of(site);

    if (open_switch) {
      const std::string marked = chronology_file_name(location_code(site), true);
      const std::string plain = chronology_file_name(location_code(site), false);
      // The name with "!" is tried first; the message reports the plain name.
      if (!channels.open_existing(channel, marked) && !channels.open_existing(channel, plain)) {
        Failure failure{not_found_file.write({padded(plain, file_name_width), padded(site, site_width)})};
        failure.text += where(k + 1, plain, 0);
        report(failure, settings, channels, console);
        return false;
      }
      file_name = padded(channels.name(channel), file_name_width);
      // An MINC of 10 or more needs two digits in the opened message.
      const Format& opened = settings.minc >= 10 ? opened_two : opened_one;
      channels.write(settings.listing_channel, opened.write({file_name, settings.minc}));
      open_switch = false;
    }

    int passes = 0;
    const int copy_line = find_series(channels, channel, site, passes);
    if (copy_line == 0) {
      // `passes`, the number of file ends met, appears in the message as IER.
      Failure failure{series_not_found.write({file_name, key, passes})};
      failure.text += where(k + 1, channels.name(channel), 0);
      report(failure, settings, channels, console);
      return false;
    }
    // The header copy becomes the first text line of the series.
    channels.step_back(channel);

    // Reset only when the length is wrong, so they keep 8 and 80 characters from one series to the
    // next.
    if (work.id.size() != 8) work.id.assign(8, ' ');
    if (work.title.size() != 80) work.title.assign(80, ' ');
    int first = 0;
    int n = 0;
    int series_counter = 0;
    SeriesReadNote note;
    // If the read stores no depths, this sentinel stays in slot 0 and is caught after the year
    // check.
    depths[0] = no_depth;
    try {
      trrw(work.id, first, n, values, depths, series_counter, channels, channel, 0, &console, "ir",
           work.title, "   ", &note);
    } catch (Stop& stop) {
      // A series too long to hold, or with too many text lines: say which.
      stop.console += where(k + 1, channels.name(channel), copy_line);
      throw;
    }

    // Years of a series too long to hold end beyond what was stored.
    const int read_years = n + note.values_beyond;
    // An `n` of -999 means the file ended before the series' end value.
    if (n == -999) {
      Failure failure{ends_early.write({file_name, key, channels.line_number(channel)})};
      failure.text += where(k + 1, channels.name(channel), copy_line);
      report(failure, settings, channels, console);
      return false;
    }

    // Example: first 1700 with 300 years gives 1700 to 1999, or 1701 to 2000 for a southern site.
    int last = first + read_years - 1;
    if (header_coord[static_cast<std::size_t>(k)].latitude < 0.0f) {
      // Southern growing seasons span two calendar years: the ring is
      // dated by the year in which growth began, one year later here.
      ++first;
      ++last;
    }
    YearSpan& span = chron_span[static_cast<std::size_t>(k)];
    // A series read longer than its header fails here, because `read_years` includes the values
    // that were not stored.
    if (first != span.first || last != span.last) {
      Failure failure{mismatch_head.write({})};
      failure.text += mismatch_years.write({key, key, span.first, first, span.last, last,
                                            span.first - first, span.last - last});
      if (note.stray_line > 0)
        failure.text += stray_line.write({copy_line - 1 + note.stray_line, note.stray_text});
      if (note.short_block) failure.text += short_block.write({n, note.block_count});
      failure.text += where(k + 1, channels.name(channel), copy_line);
      report(failure, settings, channels, console);
      return false;
    }

    // Depths of max(MINC, 1) are never below MINC, so the drop loop below removes none of these
    // years.
    if (n > 0 && depths[0] == no_depth) {
      std::fill_n(depths.begin(), n, std::max(settings.minc, 1));
    }

    // Leading years of too few samples go, but never past MINFY.
    int drop = 0;
    // The new first year, `first` + `drop` + 1, never exceeds MINFY. Example: MINC 5, MINFY 1750,
    // first 1700, depths 2, 3, 6 drops two years and starts at 1702. With first 1749 only one year
    // can go, giving 1750.
    while (drop < n && depths[static_cast<std::size_t>(drop)] < settings.minc &&
           first + drop + 1 <= settings.minfy)
      ++drop;
    if (drop > 0) {
      std::copy(values.begin() + drop, values.begin() + n, values.begin());
      std::copy(depths.begin() + drop, depths.begin() + n, depths.begin());
      n -= drop;
      first += drop;
    }

    // Uses the truncated first year and the untruncated last one. Example: earliest 1600 and last
    // 2000 span 401 years.
    const int span_years = std::max(latest, last) - std::min(earliest, first) + 1;
    if (span_years > chron_matrix.rows) tree_ring_years_limit(span_years, chron_matrix.rows);

    // Columns follow the order of `found_chrons` (`i`), not the header number `k`.
    std::span<int> depth_column = chron_depth.column(i);
    std::copy_n(depths.begin(), n, depth_column.begin());
    channels.write(settings.listing_channel,
                   read_line_format.write({k + 1, i + 1, first, last,
                                           found_dist[static_cast<std::size_t>(i)],
                                           padded(site, site_width)}));

    // Only the first year changes here; the last year already equals the header's, as checked
    // above.
    span.first = first;
    earliest = std::min(earliest, first);
    latest = std::max(latest, last);
    std::span<float> value_column = chron_matrix.column(i);
    std::copy_n(values.begin(), n, value_column.begin());

    // On success the column is overwritten with the values as `stabit` left them; on failure the
    // unstabilised column stays, and a console line names the series.
    if (settings.stabilize) {
      std::span<float> x(values.data(), static_cast<std::size_t>(n));
      std::span<float> smooth(work.spline.data(), static_cast<std::size_t>(n));
      std::span<const int> d(depths.data(), static_cast<std::size_t>(n));
      const int ier = stabit(x, smooth, d, n / 4, chron_matrix.rows, work.spline_work);
      if (ier == 0) {
        std::copy_n(values.begin(), n, value_column.begin());
      } else {
        console.write(stable_failed.write({key}));
      }
    }

    // The file stays open while the next found series has the same location code, so its lookup
    // starts where this series ended. Otherwise the file is closed and `open_switch` makes the
    // next series open its own file.
    if (i + 1 < n_found) {
      const std::string& next = header_site[static_cast<std::size_t>(found_chrons[static_cast<std::size_t>(i + 1)])];
      if (location_code(next) != location_code(site)) {
        channels.close(channel);
        open_switch = true;
      }
    }
  }

  // Written only after every series has succeeded; a scan-mode failure returns before this line.
  chron_span[n_header] = {earliest, latest};

  for (int i = 0; i < n_found; ++i) {
    const YearSpan& span = chron_span[static_cast<std::size_t>(found_chrons[static_cast<std::size_t>(i)])];
    // Example: earliest 1650 and a first year of 1700 give a shift of 50. The column's rows 0 to
    // `length` - 1 move to 50 onward, and rows 0 to 49 get -9.99 and -99.
    const int shift = span.first - earliest;
    if (shift <= 0) continue;
    const int length = span.last - span.first + 1;
    std::span<float> value_column = chron_matrix.column(i);
    std::span<int> depth_column = chron_depth.column(i);
    // The source and destination overlap, with the destination later, so the copy must run
    // backwards.
    std::copy_backward(value_column.begin(), value_column.begin() + length,
                       value_column.begin() + shift + length);
    std::copy_backward(depth_column.begin(), depth_column.begin() + length,
                       depth_column.begin() + shift + length);
    std::fill_n(value_column.begin(), shift, absent_value);
    std::fill_n(depth_column.begin(), shift, absent_depth);
  }
  return true;
}

void indices(std::span<float> values, std::span<int> depths, int& n, int& first_year,
             std::string_view name, int series_number, std::string& id, Channels& channels,
             int channel) {
  static const Format index_line("(a6,i4,10(f4.3,i3))");
  static const Format end_of_file("(/10x,'*** END-OF-FILE READING TREE RINGS ***'/)");
  static const Format unreadable("(/10x,'*** ERROR READING TREE-RING DATA ***')");
  static const Format id_changes("(/10x,'*** TREE-RING SERIES I.D. CHANGES ***')");
  static const Format out_of_sequence("(/10x,'*** TREE-RING DECADE SEQUENCE ERROR ***')");
  static const Format too_long(
      "(/10x,'*** TREE-RING SERIES LONGER THAN THE',i6,' YEARS THAT CAN BE HELD ***')");
  static const Format series_and_line("(10x,'SERIES # ',i4,3x,'LINE # ',i6,3x,a)");
  static const Format line_before("(/4x,a25)");
  static const Format offending("(1x,'==>',a)");
  constexpr std::size_t id_width = 6;
  constexpr float end_of_series = 9.99f;

  n = 0;
  // Whichever of the two spans is smaller limits the series length.
  const std::size_t capacity = std::min(values.size(), depths.size());
  std::string series_id;
  // Keeps the previous line so that messages can show it; it is blank before the first line.
  std::string before(line_width, ' ');
  std::string line;
  // Twenty-one numbers: the year, then ten value and depth pairs; the six-character id is taken
  // from the text itself.
  std::array<double, 21> items{};
  int next_decade = 0;
  bool first_line = true;
  for (;;) {
    std::optional<std::string> raw = channels.read_line(channel);
    if (!raw) {
      // The file ending before any line is a clean empty result (n = 0); ending after a line stops
      // the run.
      if (first_line) return;
      throw Stop::fatal(end_of_file.write({}), std::string());
    }
    line = padded(*raw, line_width);
    // Every call throws, naming the series and line and showing the previous and offending lines.
    auto stop_at_line = [&](std::string head) {
      head += series_and_line.write({series_number, channels.line_number(channel), name});
      head += line_before.write({before});
      // The offending line as the file holds it (at most 100 columns),
      // without the padding it was read with.
      head += offending.write({std::string_view(*raw).substr(0, std::min(raw->size(), line_width))});
      throw Stop::fatal(std::move(head), std::string());
    };
    // A line that yields fewer than all 21 numbers, such as a header copy, counts as unreadable.
    if (index_line.read(line, items) != static_cast<int>(items.size()))
      stop_at_line(unreadable.write({}));
    const int year = static_cast<int>(items[0]);
    const std::string_view line_id = std::string_view(line).substr(0, id_width);
    int slot = 0;
    if (first_line) {
      series_id = line_id;
      id = series_id;
      first_year = year;
      // Only the first line starts part-way into its decade; later lines start at slot 0.
      slot = decade_offset(year);
    } else if (line_id != series_id) {
      stop_at_line(id_changes.write({}));
    } else if (year != next_decade) {
      stop_at_line(out_of_sequence.write({}));
    }
    // If `decade_offset` gives 3 for 1703, the next line must carry 1710.
    next_decade = year - decade_offset(year) + 10;
    for (; slot < 10; ++slot) {
      const float value = static_cast<float>(items[static_cast<std::size_t>(1 + 2 * slot)]);
      // The end value is tested before capacity, so a series that exactly fills the spans can
      // still end on its next slot.
      if (value >= end_of_series) return;
      if (static_cast<std::size_t>(n) >= capacity)
        stop_at_line(too_long.write({static_cast<int>(capacity)}));
      values[static_cast<std::size_t>(n)] = value;
      depths[static_cast<std::size_t>(n)] =
          static_cast<int>(items[static_cast<std::size_t>(2 + 2 * slot)]);
      ++n;
    }
    before = line;
    first_line = false;
  }
}

}  // namespace quorvane
