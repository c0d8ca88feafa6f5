#include "run/grid_point.hpp"

#include "run/climate_preparation.hpp"
#include "run/decadal_files.hpp"
#include "run/monthly_tables.hpp"
#include "run/nest_components.hpp"
#include "run/nest_regression.hpp"
#include "run/nest_results.hpp"
#include "run/pass_summary.hpp"
#include "run/point_tables.hpp"
#include "run/predictor_pool.hpp"
#include "run/splicing.hpp"
#include "run/state.hpp"
#include "run/tree_ring_chain.hpp"

namespace quorvane {

namespace {

enum class PointEnd { done, retry };

// The nests of one pass (`kboot` from 1): components, calibration,
// verification and storing of each, then the splice of the pass.
void run_nests(RunState& state, int month, int kboot, Console& console, Channels& channels) {
  const std::span<const PlannedNest> nests = begin_nest_loop(state, kboot, channels);
  begin_nest_pass(state, nests);
  for (std::size_t i = 0; i < nests.size(); ++i) {
    const PlannedNest nest = nests[i];
    const bool last_nest = i + 1 == nests.size();
    build_nest_components(state, month, kboot, nest, console, channels);
    calibrate_nest(state, kboot, last_nest, state.nest_plan.n_accepted, channels);
    close_nest(state, month, kboot, nest, last_nest, console, channels);
  }
  splice_and_stage(state, month, kboot, console, channels);
}

PointEnd run_months(RunState& state, Console& console, Channels& channels) {
  const bool monthly = state.season.monthly_mode;
  const int first_month = monthly ? 0 : season_column;
  const int last_month = monthly ? 11 : season_column;
  for (int month = first_month; month <= last_month; ++month) {
    begin_month(state, month, channels);
    begin_nest_month(state, month);
    // The number of passes is fixed when the month starts.
    const int passes = state.test.nboot + 1;
    bool modelled = true;
    for (int pass = 0; pass < passes; ++pass) {
      const PoolOutcome pool = predictor_pool(state, month, pass, console, channels);
      if (pool == PoolOutcome::month_done) {
        modelled = false;
        break;
      }
      if (pool == PoolOutcome::retry) return PointEnd::retry;
      if (pool == PoolOutcome::point_skipped) return PointEnd::done;
      run_nests(state, month, pass + 1, console, channels);
      write_decadal_files(state, month, pass + 1, channels);
    }
    // A scan that only lists the screened columns has nothing to summarise.
    if (!modelled) continue;
    write_pass_summary(state, channels);
    write_point_tables(state, month, console, channels);
  }
  return PointEnd::done;
}

}  // namespace

// Not built yet beyond the screening: the nests and tables pass without work.
void reconstruct_point(RunState& state, Console& console, Channels& channels) {
  prepare_climate(state, console, channels);
  start_point_chain(state);
  // A no-ring retry comes back to the search with a wider radius; the
  // climate of the point is kept.
  while (tree_ring_chain(state, console, channels) == ChainOutcome::go_on) {
    state.monthly_tables.start_point();
    if (run_months(state, console, channels) == PointEnd::done) break;
  }
  finish_point(state, channels);
}

}  // namespace quorvane
