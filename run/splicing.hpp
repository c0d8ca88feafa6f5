// Splicing of the accepted nests and the per-pass series.
//
// `splice_pass` runs once per pass, after the nest loop has stored every
// accepted nest. In pass 1 the later nests are compared with nest 1 and
// those that agree too little are dropped (`nest_mask`, with the nest
// screening lines); in every pass the correlation of each later nest with
// nest 1 is kept; the kept nests are spliced year by year into twelve series
// (each year from the lowest-numbered kept nest that covers it). The
// reconstruction is then extended with the observed climate after the later
// of the calibration and verification ends, variance-stabilised when asked,
// smoothed with a 20-year spline and staged; pass 1 keeps the leverage,
// prediction half-width and leverage limit of the observed reconstruction,
// and each bootstrap pass stores its reconstruction, leverage and limit as
// one replicate column.
//
// Outcomes:
//   no accepted nest   the spliced and staged series are all -99.99; in
//                      pass 1 so are the observed leverage, half-width and
//                      limit (nothing of an earlier point remains).
//   stabilisation fails the line "... SPLINE <0 FOR VARIANCE STABILIZATION ..."
//                      goes to the console and the listing and the
//                      reconstruction stays unstabilised. A series that
//                      leaves no spread to restore (stabilised, or over the
//                      calibration years) cannot be rescaled either: it too
//                      stays unstabilised, with the line "... SPLINE VARIANCE
//                      STABILIZATION NOT APPLIED ...".
//   spline fails       too short, or a band matrix that cannot be factorised
//                      (which also fails the stabilisation at position 1):
//                      its flag stands in row 1 of the staged spline, the
//                      other rows are -99.99; a failed factorisation also
//                      writes the spline's own line ">> SBR SPLINE: MATRIX
//                      NOT POSITIVE DEFINITE" on the console and the listing.
//   a nest missing     a later pass that has no model for one of pass 1's
//                      nests, or rejects it, leaves the others their pass-1
//                      numbers, correlations and flags; the missing nest's
//                      years take the next nest pass 1 kept that the pass
//                      has, so a replicate that lacks the earliest kept nest
//                      is shorter. Without nest 1 the pass records no
//                      correlations; with no kept nest at all it has no
//                      reconstruction.
// `observed` keeps what pass 1 left (spans, lengths, counts) for the pass
// summary and the tables; `current` is the pass just spliced, so the
// replicate passes never overwrite pass 1's state.
//
// Storage grows to the longest reconstruction and the most nests seen and is
// reused by every pass, month and grid point.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "methods/series_views.hpp"
#include "methods/spline.hpp"
#include "numerics/moments.hpp"
#include "run/nest_results.hpp"

namespace quorvane {

// Columns of `stage`: 0 RECON, 1 its 20-year spline, 2..9 CRNS, CORES,
// CRSQ, CVRE, VRSQ, VRE, VCE, RMSE.
inline constexpr int stage_count = 10;
inline constexpr int recon_spline_period = 20;
// The shortest stabilisation period that is applied.
inline constexpr int shortest_stabilization = 100;

// The spans, lengths and counts of one pass's spliced reconstruction.
struct SpliceSummary {
  int ifyr = 0, ilyr = 0;
  int spliced_length = 0;
  int tree_ring_length = 0;  // before the observed years were appended
  int n_appended = 0;
  int n_accepted = 0;        // kept nests
  int n_before_mask = 0;
  std::vector<YearSpan> model_span;  // of the kept nests, in kept order
};

struct SpliceSettings {
  int kboot = 1;
  int nboot = 0;
  float min_nest_corr = 0.0f;
  int stabilize_years = 0;
  int point_number = 0;
  YearSpan calibration;
  int clim_first = 0, clim_last = 0;
  int period_end = 0;  // the later of the calibration and verification ends as read
  // Plane 0 of the climate, the target month's column, from clim_first.
  std::span<const float> observed_climate;
  int smoothing_period = recon_spline_period;  // of the smoothed reconstruction
  bool bootstrap_pass() const { return nboot >= 10 && kboot >= 2; }
};

struct Splicing {
  int rows = 0;                // years each spliced and staged series holds
  std::vector<float> spliced;  // nest_series_count x rows
  std::vector<float> stage;    // stage_count x rows
  SpliceSummary current;
  SpliceSummary observed;

  std::vector<int> nest_mask;  // pass 1: one flag per accepted nest, by accepted number - 1
  float nest1_length = 0.0f;
  int corr_passes = 0;
  std::vector<float> nest_corr;  // (nest_limit - 1) x passes, by accepted number; -9.99 until set

  std::vector<float> observed_leverage, observed_halfwidth, observed_limit;
  int replicate_rows = 0;
  int replicates = 0;
  std::vector<float> replicate_recons, replicate_leverage, replicate_limit;

  // Work storage.
  std::vector<float> rect_work, corr_work, stabilized, stabit_work, spline_input, spline_out;
  std::vector<int> depth;
  SplineWork spline_work;

  std::span<float> spliced_column(int s) {
    return {spliced.data() + static_cast<std::ptrdiff_t>(s) * rows, static_cast<std::size_t>(rows)};
  }
  std::span<float> stage_column(int s) {
    return {stage.data() + static_cast<std::ptrdiff_t>(s) * rows, static_cast<std::size_t>(rows)};
  }
  // Correlation of nest k + 1 (k = 1 .. nest_limit - 1) with nest 1 in pass kboot.
  float& corr(int k, int kboot) {
    return nest_corr[static_cast<std::size_t>(kboot - 1) * (nest_limit - 1) +
                     static_cast<std::size_t>(k - 1)];
  }
  // Replicate column r (1..NBOOT) of a replicate table, row y from 0.
  float& replicate(std::vector<float>& table, int y, int r) {
    return table[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(replicate_rows) +
                 static_cast<std::size_t>(y)];
  }

  // A month starts: no mask, no correlations, every replicate value -9.99.
  void start_month(int nboot);
};

// Splices the pass's accepted nests (`nests` is compacted in place) and
// forms the per-pass series. Appends the nest screening lines to
// `screening`, and the stabilisation and spline failure lines to `console`
// and `listing`.
void splice_pass(NestTables& nests, Splicing& splice, const SpliceSettings& settings,
                 std::string& screening, std::string& console, std::string& listing);

struct RunState;

// The stage in the run, after the nest loop of pass `kboot` (from 1) of
// month `month` (0-11, or 12 the season): the nest screening lines on
// channel 69, the stabilisation and spline failure lines on the console and
// channel 11.
void splice_and_stage(RunState& state, int month, int kboot, Console& console, Channels& channels);

}  // namespace quorvane
