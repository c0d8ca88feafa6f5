// Reading the chronologies found for one grid point.
//
// `trread` reads every chronology that the search found from its chronology
// file and lays them side by side, aligned on their common first year. The
// file of a location code is "!" + code + ".crns" when it exists, else
// code + ".crns"; it holds the chronologies of that code in any order, each
// introduced by a copy of its header line (found by columns 53-77, the first
// 25 characters of the site name) and followed by its decade lines or a
// format block. A lookup starts where the previous series of the same file
// ended and wraps round the file at most once, so a file is scanned at most
// once per lookup.
//
// Each series is checked against its header's years (one year later for a
// southern site), loses its leading years of a sample depth below MINC (but
// not beyond MINFY), may have its variance stabilised, and goes into column
// i (the i-th chronology found) of the matrices; then every column is
// shifted down so that row 0 is the earliest first year. Rows after a
// chronology's last year keep the caller's presets (-9.99 and -99). The
// chronology's first year after truncation replaces its first year in
// `chron_span`, and the common span goes into the row after the headers.
// A format block carries no sample depths: its years count as meeting MINC
// exactly (depth max(MINC, 1)), so none of them is dropped.
//
// Failures (a file missing under both names, a header not found in its
// file, a series ending with the file, a series whose years disagree with
// its header, a line that does not read or a short format block behind such
// a disagreement) write their message, naming the file, the header and the
// line, on the console and the listing. Outside scan mode the run stops
// (Stop::fatal with an empty pause text); in scan mode `trread` returns
// false at once, before anything of the failing series is stored and
// without the common-span row. A chronology whose header promises more
// years than the matrices hold is a limit stop before any series is read
// (the run sizes them to at most its limit of tree-ring years, so the stop
// names the header and asks for a build with a larger limit), and so is a
// common span longer than they hold; a series longer than its header is a
// year mismatch, however long it is.
//
// `indices` is the older, stricter reader of one decade-line index series,
// kept with the family though the run reads through `trread`: it knows no
// header copies or other text lines, and checks that every line after the
// first carries the series' id and the next decade.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/chronology_search.hpp"
#include "methods/series_views.hpp"
#include "methods/spline.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

struct ChronologyReadSettings {
  int minc = 0;               // MINC: minimum sample depth kept at the start
  int minfy = 0;              // MINFY: latest allowed first year
  int scan_mode = 0;          // above 0: failures return instead of stopping
  bool stabilize = false;     // stabilise each chronology's variance
  int chron_channel = 10;     // the chronology files
  int listing_channel = 0;    // the test listing file
};

// Work storage reused from one chronology and grid point to the next.
struct ChronologyWork {
  std::vector<float> values;
  std::vector<int> depths;
  std::vector<float> spline;
  SplineWork spline_work;
  std::string id;
  std::string title;
};

// The name of the chronology file of a location code, "!" first or not.
std::string chronology_file_name(std::string_view location_code, bool marked);

// Reads chronologies found_chrons[0 .. n_found-1] (0-based header numbers).
//   header_site   per header, 90 characters: location code in 0-1, site name from 4.
//   header_coord  per header; only the latitude is used (south: below 0).
//   chron_span    per header its years, plus one row after the last header
//                 (header_site.size()) for the common span.
//   chron_matrix, chron_depth  rows = the years they hold, at least n_found
//                 columns, preset by the caller.
//   open_switch   set by the caller before each call: open the first file.
// Returns false only for a scan-mode failure.
bool trread(int n_found, std::span<const int> found_chrons, std::span<const float> found_dist,
            std::span<const std::string> header_site, std::span<const SiteCoord> header_coord,
            std::span<YearSpan> chron_span, MatrixView<float> chron_matrix,
            MatrixView<int> chron_depth, const ChronologyReadSettings& settings,
            bool& open_switch, Channels& channels, Console& console, ChronologyWork& work);

// Reads one series of index lines, "(a6,i4,10(f4.3,i3))", from the
// channel's position. The first line gives the id (6 characters) and the
// first year, whose values start at slot r + 1 (r the year's remainder by
// 10, taken in 0..9, so that a negative year finds its slot too); every
// later line must carry the same id and the year after the previous line's
// decade. A value of 9.99 or more ends the series, the channel standing
// after its line. The file ending before any line gives n = 0.
//   name, series_number  shown in the messages.
//   values, depths       one per year; their sizes bound the series.
// Stops the run (Stop::fatal, an empty pause text) when the file ends after
// a line and before the end value, or at a line that does not read (a
// header copy among them), an id change or a decade out of sequence, the
// last three naming the series and the line (its number in the file) and
// showing the line before and the offending line; and when the series is
// longer than the vectors hold.
void indices(std::span<float> values, std::span<int> depths, int& n, int& first_year,
             std::string_view name, int series_number, std::string& id, Channels& channels,
             int channel);

}  // namespace quorvane
