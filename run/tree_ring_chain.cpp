/*
 * Finds, reads and prepares the tree-ring chronologies that serve one grid point, leaving them in
 * planes: plane 0 holds each chronology's own years and planes 1 to NBOOT its replicates.
 * `tree_ring_chain` searches around the point for at least MINS chronologies, reads them into a
 * matrix spanning their promised years and checks the lag limit; in scan mode it only reports the
 * point. Otherwise it copies each series into its slice of every plane, draws the replicates and
 * then applies the hi-pass filter, the HPLP filter and AR prewhitening, in that order, to every
 * plane. `start_point_chain` caches the header coordinates, sites and years the search and reader
 * use.
 */
#include "run/tree_ring_chain.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "build_limits.hpp"
#include "format/format.hpp"
#include "methods/random.hpp"
#include "platform/stop.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

// Fewer than 10 replicates draws none, though the planes are still sized for NBOOT + 1.
constexpr int min_bootstrap = 10;
// A hi-pass setting below 10 years leaves the series unfiltered by it.
constexpr int min_hipass_years = 10;

// The header line is padded or cut to the label width and the tag written at 0-based column 80,
// just after the 80 header columns.
std::string tagged(const std::string& line, std::string_view tag, std::size_t column) {
  std::string label = line;
  label.resize(series_label_width, ' ');
  label.replace(column, tag.size(), tag);
  return label;
}

// Both messages go into one Stop::limit, so the run ends here instead of building an oversized
// pool.
[[noreturn]] void lag_pool_limit(int lagged) {
  static const Format exceeded(
      "(/1x,'> You are trying to process more lagged tree-ring data ',"
      "'than allowed: ',i5,'  vs',i5)");
  static const Format advice(
      "(1x,'> The program will not work. Reduce the number of tree-ring ',"
      "'series x lags (ntrs x nlags) '/"
      "1x,'> to below the maximum allowable number mxs or get Qo to enlarge the maximum number'/"
      "1x,'> to process. Say PLEASE and buy Qo a beer.')");
  throw Stop::limit(exceeded.write({lagged, mxs}) + advice.write({}));
}

// The search cannot find MINS chronologies at any radius: the point is left
// out and the run goes on with the next one.
void report_unserved_point(const RunState& state, Console& console, Channels& channels) {
  static const Format unserved(
      "(/1x,'  ==> GRID POINT',i6,': FEWER THAN',i4,' TREE-RING SERIES QUALIFY AT ANY SEARCH RADIUS',"
      "' -- GRID POINT SKIPPED')");
  // MINS is shown as at least 1.
  const std::string text = unserved.write({state.climate.point_number, std::max(state.test.mins, 1)});
  channels.write(listing_channel, text);
  console.write(text);
}

// Each chronology takes its own length within a plane, starting where the previous one ends: spans
// of 100 and 80 years with 3 planes give starts 0 and 100, 180 cells per plane and 540 in all.
void size_planes(TreeRingChain& chain, int planes) {
  chain.planes = planes;
  chain.chron_start.resize(static_cast<std::size_t>(chain.n_found));
  std::size_t cells = 0;
  for (int j = 0; j < chain.n_found; ++j) {
    chain.chron_start[static_cast<std::size_t>(j)] = cells;
    cells += static_cast<std::size_t>(chain.span_of(j).length());
  }
  chain.plane_cells = cells;
  const std::size_t total = cells * static_cast<std::size_t>(planes);
  // resize keeps the storage of an earlier, larger point; a larger point
  // lets the old planes go first, so the two never stand side by side.
  if (total > chain.chron_replicates.capacity()) std::vector<float>().swap(chain.chron_replicates);
  chain.chron_replicates.resize(total);
}

// Plane 0 of each chronology is prepared once, then replicate k is drawn into plane k from the
// run's seeds, so the draws advance `state.rand` chronology by chronology.
void draw_replicates(RunState& state, TreeRingChain& chain, int nboot) {
  for (int j = 0; j < chain.n_found; ++j) {
    mesetup(chain.values(0, j), mxy, chain.boot, chain.boot_work);
    for (int k = 1; k <= nboot; ++k) {
      vevozi(chain.boot, mxy, state.rand, chain.values(k, j), chain.boot_work);
    }
  }
}

// high_pass: the span keeps its departures from the spline; else the spline.
void filter_planes(RunState& state, TreeRingChain& chain, Console& console, Channels& channels, int period,
                   bool high_pass) {
  static const Format cannot(
      "(/1x,'  ==> GRID POINT',i6,': TREE-RING SERIES',i4,' OF',i5,' YEARS CANNOT BE SPLINE FILTERED')");
  // Every plane of every chronology is filtered on its own, through the shared `smooth` work
  // space.
  for (int j = 0; j < chain.n_found; ++j) {
    for (int pass = 0; pass < chain.planes; ++pass) {
      const std::span<float> values = chain.values(pass, j);
      const std::span<float> smooth(chain.smooth.data(), values.size());
      const SplineStatus status = spline(values, smooth, period, mxy, chain.spline_work);
      // A failed spline leaves its flag and stale values in the smooth: the
      // series must not be taken from it.
      if (status != SplineStatus::ok) {
        // Only the not-positive-definite case adds a console line; every failed spline ends the
        // run with the listing message.
        if (status == SplineStatus::not_positive_definite) {
          console.write(std::string(spline_not_positive_definite_line) + "\n");
        }
        const std::string text =
            cannot.write({state.climate.point_number, j + 1, static_cast<int>(values.size())});
        channels.write(listing_channel, text);
        throw Stop::fatal(text, std::string(fatal_exit_pause));
      }
      for (std::size_t i = 0; i < values.size(); ++i) {
        // A value of 1.2 with a smooth of 1.0 becomes 0.2 when high-passing and 1.0 otherwise.
        values[i] = high_pass ? values[i] - smooth[i] : smooth[i];
      }
    }
  }
}

void prewhiten_planes(RunState& state, TreeRingChain& chain, Channels& channels) {
  static const Format title("(/3x,'==> AUTOREGRESSIVELY PREWHITEN TREE-RING DATA')");
  static const Format heading("(/3x,'CHRON  IFYPW  ILYPW  ORDER  AR COEFFICIENTS (1 -> P)')");
  static const Format model_line("(i7,I8,I7,i5,2x,10f7.3)");
  static const Format white_line("(i7,i8,i7,i5)");
  channels.write(listing_channel, title.write({}));
  channels.write(listing_channel, heading.write({}));

  // Every chronology is fitted over the years all of them share at the end.
  YearSpan& window = state.test_setup.settings.chron_ar_window;
  // The window's end becomes the earliest last year of the chronologies found (lasts of 1985 and
  // 1990 give 1985), and it stays in the test's working copy for later stages.
  window.last = 9999;
  for (int j = 0; j < chain.n_found; ++j) window.last = std::min(window.last, chain.span_of(j).last);

  for (int j = 0; j < chain.n_found; ++j) {
    const YearSpan own = chain.span_of(j);
    for (int pass = 0; pass < chain.planes; ++pass) {
      ar_coefficients model{};
      // Every plane is fitted, but only plane 0's model is listed.
      armod(chain.values(pass, j), own.first, window.first, own.last, window.last, -1, model,
            chain.ar_work);
      if (pass != 0) continue;
      // The model carries its order in its own slot; an order below 1 is listed as a white-noise
      // line with order 0.
      const int order = static_cast<int>(model[ar_order_slot]);
      if (order >= 1) {
        channels.write(listing_channel,
                       model_line.write({j + 1, window.first, window.last, order,
                                         std::span<const float>(model.data(), static_cast<std::size_t>(order))}));
      } else {
        channels.write(listing_channel, white_line.write({j + 1, window.first, window.last, 0}));
      }
    }
    // After prewhitening each label's tag changes from " red" to " wht".
    chain.series_label[static_cast<std::size_t>(j)] =
        tagged(state.headers[static_cast<std::size_t>(chain.found_chrons[static_cast<std::size_t>(j)])].line,
               " wht", 80);
  }
}

}  // namespace

// Holds one entry beyond the headers; only the headers' entries are reset, the extra entry is left
// as it was.
void restore_header_years(RunState& state) {
  TreeRingChain& chain = state.chain;
  const std::size_t n_header = state.headers.size();
  chain.chron_span.resize(n_header + 1);
  for (std::size_t i = 0; i < n_header; ++i) {
    chain.chron_span[i] = {state.headers[i].first_year, state.headers[i].last_year};
  }
}

void start_point_chain(RunState& state) {
  TreeRingChain& chain = state.chain;
  // The search radius goes back to DIST for every point.
  chain.search_radius = state.test_setup.settings.search_radius;
  const std::size_t n_header = state.headers.size();
  // The caches are rebuilt only when the header count differs from theirs.
  if (chain.header_coord.size() != n_header) {
    chain.header_coord.resize(n_header);
    chain.header_site.resize(n_header);
    for (std::size_t i = 0; i < n_header; ++i) {
      chain.header_coord[i] = {state.headers[i].latitude, state.headers[i].longitude};
      chain.header_site[i] = state.headers[i].site;
    }
    chain.header_dist.assign(n_header, 0.0f);
    chain.found_chrons.assign(n_header, 0);
    chain.found_dist.assign(n_header, 0.0f);
  }
  restore_header_years(state);
}

ChainOutcome tree_ring_chain(RunState& state, Console& console, Channels& channels) {
  static const Format point_line(
      "(/1x,'GRID POINT:',i6,f9.2,f7.2,2x,i5,' SERIES FOUND WITHIN',2x,i6,' KM')");
  static const Format find_line("(/3x,'==> FIND AND READ TREE-RING DATA LOCATED WITHIN SEARCH RADIUS: ',I5)");
  static const Format read_line("(/3x,'==> NUMBER OF SERIES FOUND AND READ IN: ',I3)");
  static const Format blank_line("(' ')");
  static const Format scan_line(
      "(1x,'GRID POINT:',I6,F9.2,F7.2,2X,I5,' SERIES FOUND WITHIN',"
      "2x,i6,' KM')");
  static const Format hipass_title("(/3x,'==> SPLINE HI-PASS FILTER THE TREE-RING DATA')");
  static const Format response("(3x,'==> SPLINE 50% FREQUENCY RESPONSE: ',I4,' YEARS')");
  static const Format high_title("(/3x,'==> HIGH-PASS FILTER THE TREE-RING DATA')");
  static const Format low_title("(/3x,'==> LOW-PASS FILTER THE TREE-RING DATA')");

  TreeRingChain& chain = state.chain;
  const ClimatePreparation& climate = state.climate;
  const TestParameters& test = state.test;
  const std::size_t n_header = state.headers.size();
  // The first point (or a changed header count) fills the caches and restores the years first.
  if (chain.chron_span.size() != n_header + 1) start_point_chain(state);

  // The search sees only the headers' spans, not the extra entry, and is bounded by MINFY and the
  // last year the test needs.
  const SearchResult found =
      search(test.mins, chain.search_radius, climate.latitude, climate.longitude, chain.header_coord,
             std::span<const YearSpan>(chain.chron_span.data(), n_header), chain.header_dist, chain.found_chrons,
             chain.found_dist, channels, listing_channel, test.minfy, state.test_setup.last_needed_year);
  chain.n_found = found.n_found;
  if (!found.enough) {
    report_unserved_point(state, console, channels);
    return ChainOutcome::point_skipped;
  }

  // The later of the two period ends, as whole years.
  chain.period_end = std::max(static_cast<int>(state.settings.setting_ends[setting_calibration]),
                              static_cast<int>(state.settings.setting_ends[setting_verification]));
  // The radius is listed in whole kilometres.
  const int radius_km = static_cast<int>(chain.search_radius);
  channels.write(listing_channel,
                 point_line.write({climate.point_number, climate.longitude, climate.latitude, chain.n_found, radius_km}));
  channels.write(listing_channel, find_line.write({chain.n_found}));

  // The reader holds the years the headers of the chronologies found
  // promise (a series that disagrees with its header is refused), or the
  // run's limit of tree-ring years, which it then reports.
  int promised_first = 9999;
  // Chronologies promising 1700-1990 and 1850-1995 give 296 rows, limited to 1 to `mxy`; with
  // nothing found the width is negative and becomes 1.
  int promised_last = -9999;
  for (int j = 0; j < chain.n_found; ++j) {
    promised_first = std::min(promised_first, chain.span_of(j).first);
    promised_last = std::max(promised_last, chain.span_of(j).last);
  }
  chain.matrix_rows = std::clamp(promised_last - promised_first + 1, 1, mxy);
  const std::size_t matrix_cells =
      static_cast<std::size_t>(chain.matrix_rows) * static_cast<std::size_t>(chain.n_found);
  // Cells a series does not fill keep the missing markers.
  chain.chron_matrix.assign(matrix_cells, chron_missing);
  chain.chron_depth.assign(matrix_cells, chron_depth_missing);

  ChronologyReadSettings read_settings;
  read_settings.minc = test.minc;
  read_settings.minfy = test.minfy;
  read_settings.scan_mode = state.scan_mode;
  read_settings.stabilize = false;
  read_settings.chron_channel = chronology_channel;
  read_settings.listing_channel = listing_channel;
  chain.open_switch = true;
  const std::span<const int> found_chrons(chain.found_chrons.data(), static_cast<std::size_t>(chain.n_found));
  // A failed read skips the point without a report here.
  if (!trread(chain.n_found, found_chrons, chain.found_dist, chain.header_site, chain.header_coord, chain.chron_span,
              chain.matrix(), chain.depth(), read_settings, chain.open_switch, channels, console, chain.read_work)) {
    return ChainOutcome::point_skipped;
  }
  channels.write(listing_channel, read_line.write({chain.n_found}));

  // Checked before any lagged column is built, so no pool is ever overrun.
  const int lags = std::abs(test.nlag);
  // The limit applies only to 2 or 3 lags: 3 lags of 40 chronologies need 120 pool columns against
  // `mxs`.
  if ((lags == 2 || lags == 3) && lags * chain.n_found > mxs) lag_pool_limit(lags * chain.n_found);

  // In scan mode the point is only listed on the console, after one blank line before the first
  // point, and no planes are built.
  if (state.scan_mode == 1) {
    if (state.point == 0) console.write(blank_line.write({}));
    console.write(scan_line.write({climate.point_number, climate.longitude, climate.latitude, chain.n_found, radius_km}));
    return ChainOutcome::point_done;
  }

  // The common span is taken from the extra entry after the read, and its length gives the rows.
  const YearSpan common = chain.chron_span[n_header];
  chain.common_first = common.first;
  chain.rows = common.length();
  // A negative NBOOT draws no replicates here, giving a single plane.
  const int nboot = std::max(test.nboot, 0);
  size_planes(chain, nboot + 1);
  for (int j = 0; j < chain.n_found; ++j) {
    // Each series skips its first year minus the common first year in its matrix column: a common
    // first year of 1700 and an own first year of 1750 skip 50 values.
    const std::size_t offset = static_cast<std::size_t>(chain.span_of(j).first - chain.common_first);
    const std::span<float> own = chain.values(0, j);
    std::ranges::copy(chain.matrix().column(j).subspan(offset, own.size()), own.begin());
  }

  chain.series_label.resize(static_cast<std::size_t>(chain.n_found));
  for (int j = 0; j < chain.n_found; ++j) {
    chain.series_label[static_cast<std::size_t>(j)] =
        tagged(state.headers[static_cast<std::size_t>(chain.found_chrons[static_cast<std::size_t>(j)])].line,
               " red", 80);
  }
  // The smoothing work space only grows, never shrinks between points.
  if (chain.smooth.size() < static_cast<std::size_t>(chain.rows)) chain.smooth.resize(static_cast<std::size_t>(chain.rows));

  // Replicates are drawn before any filtering, so every plane then goes through the same filters.
  if (nboot >= min_bootstrap) draw_replicates(state, chain, nboot);

  const int hipass = state.settings.hipass_years;
  if (hipass >= min_hipass_years) {
    channels.write(listing_channel, hipass_title.write({}));
    channels.write(listing_channel, response.write({hipass}));
    filter_planes(state, chain, console, channels, hipass, true);
  }

  // The filter titles appear only for a setting of 5 or more by size; a positive HPLP high-passes
  // and a negative one low-passes over abs(HPLP) years.
  if (state.derived.hplp_active != 0) {
    const int hplp = test.hplp;
    if (hplp >= 5) channels.write(listing_channel, high_title.write({}));
    if (hplp <= -5) channels.write(listing_channel, low_title.write({}));
    channels.write(listing_channel, response.write({std::abs(hplp)}));
    filter_planes(state, chain, console, channels, std::abs(hplp), hplp > 0);
  }

  // Prewhitening comes last, on the filtered planes.
  if (state.test_setup.chron_ar_active == 1) prewhiten_planes(state, chain, channels);
  return ChainOutcome::go_on;
}

}  // namespace quorvane
