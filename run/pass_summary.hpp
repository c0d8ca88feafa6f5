// Pass summary and bootstrap statistics files.
//
// After the last pass of a month, `write_pass_summary` summarises the month
// of the grid point from what pass 1 left (its nest spans, lengths, counts
// and mask, kept in `Splicing::observed`) and, in a bootstrap run, from the
// replicates:
//   - the nest correlation file (channel 68, one section per point and
//     month for the whole test) and its listing lines: each later nest's
//     correlation with nest 1, its 90% limits from Fisher's z (-9.99 when
//     the correlation is 1 or -1 or nest 1 spans 3 years or fewer, where z
//     or its standard error is not finite), and in a bootstrap run the
//     replicate median and 5%/95% limits;
//   - the final nest mask, the number of kept nests and their spans in the
//     listing (channel 11);
//   - in a bootstrap run (NBOOT >= 10) the bootstrap statistics files
//     (channels 41-45, one line per kept nest, longest first) and columns
//     23-51 of the reconstruction table: replicate medians and limits of the
//     statistics of the nest in force, and of the leverage and leverage
//     limit of each year.
// Only replicate values that a pass wrote enter a median; a year or nest
// for which no replicate has a value shows the missing value (-9.99 in the
// files, -99.99 in the table). Replicates are compared year by year: each
// ends on the last year of the observed reconstruction.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/channels.hpp"
#include "run/nest_results.hpp"
#include "run/recon_table.hpp"
#include "run/splicing.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

// Median and 5%/95% limits of N values sorted ascending: the median is the
// mean of the values at positions (N + 1)/2 and N - (N + 1)/2 + 1, the
// limits those at int(0.05 N - 0.5) (at least 1) and int(0.95 N + 0.5) (at
// most N), 1-based, in single precision (N = 100 gives 4 and 95).
struct Percentiles {
  float median = 0.0f;
  float lower = 0.0f;
  float upper = 0.0f;
};
struct PercentilePositions {
  int m1 = 0, m2 = 0, i05 = 0, i95 = 0;
};
PercentilePositions percentile_positions(int n);
// Sorts `values` (at least one) and takes the percentiles.
Percentiles percentiles(std::span<float> values);

// Where row 0 of replicate r (1-based) of a replicate table stands in the
// table of the observed reconstruction: replicates end on its last year, so
// a shorter one starts later (a positive shift) and a longer one earlier.
int replicate_shift(Splicing& splice, int r);
// The shifts of replicates 1..NBOOT into `shifts`.
void replicate_shifts(Splicing& splice, int nboot, std::vector<int>& shifts);

struct PassSummaryInputs {
  int point_number = 0;
  float latitude = 0.0f;
  float longitude = 0.0f;
  int nboot = 0;
  const TestSetup* setup = nullptr;  // names the nest correlation file
};

void write_pass_summary(Splicing& splice, ReplicateStats& stats, const PassSummaryInputs& in,
                        ReconTable& table, Channels& channels);

struct RunState;
// The stage, after the last pass of a month, from the run state.
void write_pass_summary(RunState& state, Channels& channels);

}  // namespace quorvane
