// The tree-ring chain: the second stage of every grid point.
//
// `start_point_chain` is called once at the start of a grid point: the
// search starts from the test's radius and every header from its own years.
// `tree_ring_chain` then finds the chronologies around the point (the
// search writes its widening lines on the listing), reads them, checks that
// their lagged columns fit the lag-pool limit, and prepares them as the
// climate is prepared, one plane per pass: plane 0 the observed chronologies,
// plane K bootstrap replicate K (drawn, chronology by chronology and
// replicate by replicate, from the run's one random stream after the
// climate's), each plane high-pass filtered, time-dependent filtered and
// prewhitened as the test asks. It is also where the no-ring retry of the
// predictor pool comes back to, with a wider radius.
//
// A plane holds each chronology found over its own years only, one after the
// other in found order: one series reaching back centuries before the others
// would otherwise make every plane carry absent values over all its years.
// The planes are sized to the values and passes actually held, and their
// storage is reused from one point to the next.
//
// Outcomes: `go_on` (the months follow), `point_done` (scan mode 1: the
// point's console line is written, nothing else follows), `point_skipped`
// (no set of chronologies can ever serve the point: the search reached the
// antipodal distance with fewer chronologies qualifying by years than MINS,
// or none at all; the point is reported on the listing and the console; or
// a scan-mode read failure, reported by the reader). The lag-pool limit
// is a limit stop; a chronology that cannot be spline filtered stops the run
// (Stop::fatal, the message also in the listing).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "input/chronology_reader.hpp"
#include "input/chronology_search.hpp"
#include "methods/autoregressive.hpp"
#include "methods/bootstrap.hpp"
#include "methods/series_views.hpp"
#include "methods/spline.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

struct RunState;

inline constexpr float chron_missing = -9.99f;
inline constexpr int chron_depth_missing = -99;
inline constexpr int series_label_width = 90;
// The chronology files are read on this channel.
inline constexpr int chronology_channel = 10;

struct TreeRingChain {
  float search_radius = 0.0f;  // km, in force at the point
  int period_end = 0;          // the later of the calibration and verification last years as read

  // Per header, in header order: copies of the list for the search and the
  // reader, and the working years (`chron_span`, one row more for the
  // common span of the chronologies read).
  std::vector<SiteCoord> header_coord;
  std::vector<std::string> header_site;
  std::vector<YearSpan> chron_span;
  std::vector<float> header_dist;

  int n_found = 0;
  std::vector<int> found_chrons;  // 0-based header numbers, in header order
  std::vector<float> found_dist;

  // As read, `matrix_rows` (the years the headers found promise, at most
  // the tree-ring years limit) by n_found.
  int matrix_rows = 0;
  std::vector<float> chron_matrix;
  std::vector<int> chron_depth;

  // Prepared: `planes` (NBOOT + 1) planes of `plane_cells` values, the j-th
  // chronology found from `chron_start[j]` within each; `rows` the common
  // span of the chronologies read, from `common_first`.
  int common_first = 0;
  int rows = 0;
  int planes = 0;
  std::size_t plane_cells = 0;
  std::vector<std::size_t> chron_start;
  std::vector<float> chron_replicates;

  std::vector<std::string> series_label;  // per chronology found, 90 characters

  // Scratch, sized to the longest series seen.
  bool open_switch = true;
  ChronologyWork read_work;
  std::vector<float> smooth;
  SplineWork spline_work;
  ArWork ar_work;
  bootstrap_setup boot;
  BootstrapWork boot_work;

  MatrixView<float> matrix() { return {chron_matrix.data(), matrix_rows, n_found, matrix_rows}; }
  MatrixView<int> depth() { return {chron_depth.data(), matrix_rows, n_found, matrix_rows}; }
  std::span<const float> plane(int pass) const {
    return {chron_replicates.data() + static_cast<std::size_t>(pass) * plane_cells, plane_cells};
  }
  // Chronology j of plane `pass`, over its own years.
  std::span<float> values(int pass, int j) {
    return {chron_replicates.data() + static_cast<std::size_t>(pass) * plane_cells +
                chron_start[static_cast<std::size_t>(j)],
            static_cast<std::size_t>(span_of(j).length())};
  }
  MatrixView<const int> common_depth() const {
    return {chron_depth.data(), rows, n_found, matrix_rows};
  }
  // The span of the j-th chronology found.
  YearSpan span_of(int j) const {
    return chron_span[static_cast<std::size_t>(found_chrons[static_cast<std::size_t>(j)])];
  }
};

enum class ChainOutcome { go_on, point_done, point_skipped };

// Puts every header back to its own years (after a retry, or a new point).
void restore_header_years(RunState& state);

// Start of a grid point: the radius of the test, the headers' own years.
void start_point_chain(RunState& state);

// The search, reading and preparation for the grid point `state.point`.
ChainOutcome tree_ring_chain(RunState& state, Console& console, Channels& channels);

}  // namespace quorvane
