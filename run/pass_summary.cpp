/*
 * Summarises a finished month of a grid point. Each later nest's correlation with nest 1 gets
 * Fisher limits and, in a bootstrap run, replicate percentiles; these go to the nest correlation
 * file and, with the final mask and kept spans, to the listing. In a bootstrap run, each kept
 * nest's replicate statistics go to four per-statistic files and a medians file. Their
 * percentiles, the observed leverage and the percentiles of replicate leverage and leverage limit
 * fill columns 23 to 51 of the reconstruction table. Percentiles come from values gathered into
 * the front of the table's shared `sorted` scratch and sorted in place. Replicates are lined up
 * with the observed reconstruction through the shifts from replicate_shift.
 */
#include "run/pass_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "format/format.hpp"
#include "methods/verification.hpp"
#include "numerics/sorting.hpp"
#include "run/state.hpp"

namespace quorvane {

namespace {

std::size_t index(int i) { return static_cast<std::size_t>(i); }

// A replicate value that no pass wrote.
constexpr float unset = -9.99f;

// Percentiles of the values gathered in `sorted`, or `missing` in all three
// when there are none.
Percentiles gathered(std::vector<float>& sorted, std::size_t count, float missing) {
  // Callers gather into the front of `sorted` and pass the count, so values left beyond it by an
  // earlier statistic are never used.
  if (count == 0) return {missing, missing, missing};
  return percentiles(std::span<float>(sorted.data(), count));
}

// The 90% limits of a correlation r over n years from Fisher's z, with
// the standard error 1 / sqrt(n - 3). They exist only for |r| < 1 (z is
// infinite at 1 and -1) and more than 3 years; otherwise both are missing.
struct CorrelationLimits {
  float lower = 0.0f;
  float upper = 0.0f;
};
// Example: r = 0.5 over 28 years gives se = 0.2 and z = 0.549, z limits 0.221 and 0.877, and
// correlation limits 0.218 and 0.705. The negated comparisons also send a NaN r or n to the
// missing limits.
CorrelationLimits fisher_limits(float r, float n) {
  if (!(std::fabs(r) < 1.0f) || !(n > 3.0f)) return {statistic_missing, statistic_missing};
  const float se = 1.0f / std::sqrt(n - 3.0f);
  const float z = 0.5f * std::log((1.0f + r) / (1.0f - r));
  const float zlo = z - 1.64f * se;
  const float zhi = z + 1.64f * se;
  // (e^2z - 1) / (e^2z + 1) is tanh z, which maps each z limit back to a correlation.
  return {(std::exp(2.0f * zlo) - 1.0f) / (std::exp(2.0f * zlo) + 1.0f),
          (std::exp(2.0f * zhi) - 1.0f) / (std::exp(2.0f * zhi) + 1.0f)};
}

// Callers pass the first column of a triple: median there, then the 5% and 95% limits in the next
// two.
void store(ReconTable& table, int row, int column, const Percentiles& p) {
  table.at(row, column) = p.median;
  table.at(row, column + 1) = p.lower;
  table.at(row, column + 2) = p.upper;
}

}  // namespace

// Example: n = 99 gives m1 = m2 = 50, so the median is a single value, i05 = int(4.45) = 4 and i95
// = int(94.55) = 94. For n = 1 the clamps make all four positions 1.
PercentilePositions percentile_positions(int n) {
  PercentilePositions p;
  p.m1 = (n + 1) / 2;
  p.m2 = n - p.m1 + 1;
  const float fn = static_cast<float>(n);
  p.i05 = std::max(static_cast<int>(0.05f * fn - 0.5f), 1);
  p.i95 = std::min(static_cast<int>(0.95f * fn + 0.5f), n);
  return p;
}

Percentiles percentiles(std::span<float> values) {
  // Sorting is in place, so the caller's order is lost; the positions are 1-based, hence the - 1
  // on each index.
  sort(values);
  const PercentilePositions p = percentile_positions(static_cast<int>(values.size()));
  return {(values[index(p.m1 - 1)] + values[index(p.m2 - 1)]) * 0.5f, values[index(p.i05 - 1)],
          values[index(p.i95 - 1)]};
}

int replicate_shift(Splicing& splice, int r) {
  int length = 0;
  // Scans replicate r from its last row down for the last row a pass wrote; the length is that row
  // plus one. Example: spliced length 300 and last written row 279 give shift 20, so replicate row
  // 0 stands on table row 20. A replicate with no written row gets the full spliced length as its
  // shift.
  for (int y = splice.replicate_rows - 1; y >= 0; --y) {
    if (splice.replicate(splice.replicate_recons, y, r) != unset) {
      length = y + 1;
      break;
    }
  }
  return splice.observed.spliced_length - length;
}

void replicate_shifts(Splicing& splice, int nboot, std::vector<int>& shifts) {
  // NBOOT is clamped to 0 up to the number of replicates held, so a negative NBOOT leaves `shifts`
  // empty.
  const int n = std::min(std::max(nboot, 0), splice.replicates);
  shifts.resize(index(n));
  for (int r = 1; r <= n; ++r) shifts[index(r - 1)] = replicate_shift(splice, r);
}

void write_pass_summary(Splicing& splice, ReplicateStats& stats, const PassSummaryInputs& in,
                        ReconTable& table, Channels& channels) {
  static const Format heading("(/'  ==> CORRELATIONS BETWEEN FIRST AND SUBSEQUENT NESTS')");
  static const Format rule("(/1x,99('=')/)");
  static const Format grid_point("(1x,'Grid point: ',i5/)");
  static const Format param_listing_1("(/'                             PARAMETRIC LIMITS')");
  static const Format param_listing_2("('             NEST    ACTUAL    5% CL   95% CL')");
  static const Format param_file_1("('  Correlations Between First And Subsequent Nests')");
  static const Format param_file_2("('                         Parametric Limits')");
  static const Format param_file_3("('         Nest    Actual   05% CL   95% CL')");
  static const Format boot_listing_1("(/'                         PARAMETRIC LIMITS           BOOTSTRAP LIMITS')");
  static const Format boot_listing_2("('         NEST    ACTUAL    5% CL   95% CL   MEDIAN    5% CL   95% CL')");
  static const Format boot_file_1("('          Correlations Between First And Subsequent Nests')");
  static const Format boot_file_2("('                     Parametric Limits          Bootstrap Limits')");
  static const Format boot_file_3("('     Nest    Actual   05% CL   95% CL   Median   05% CL   95% CL')");
  static const Format param_listing_line("(i13,' vs',i2,3f9.3)");
  static const Format param_file_line("(i9,' vs',i2,3f9.3)");
  static const Format boot_listing_line("(i9,' vs',i2,6f9.3)");
  static const Format boot_file_line("(i5,' vs',i2,6f9.3)");
  static const Format final_mask("(/1x,'  ==> FINAL NESTMASK: ',30i2/(23x,30i2))");
  static const Format final_number("(/1x,'  ==> FINAL NUMBER OF NESTED REGRESSION MODELS: ',I3)");
  static const Format spans_line("((7x,'/',6(i5,1x,i5,' /')))");
  static const Format boot_stats_line("(I6,F7.2,F8.2,3I6,21f8.3)");
  static const Format replicate_line("(I6,F7.2,F8.2,3I6,999f9.3)");

  const SpliceSummary& observed = splice.observed;
  // Fewer than 10 replicates is treated as no bootstrap; otherwise the count is limited to what
  // both the splice and the statistics hold.
  const bool bootstrap = in.nboot >= 10;
  const int nboot = bootstrap ? std::min(in.nboot, std::min(splice.replicates, stats.replicates)) : 0;

  // Nest correlations. The file collects every point and month of the
  // test, so it is created only at the first of them.
  const std::string name = per_test_name(*in.setup, bootstrap ? "nest_corr_boots.txt" : "nest_corr_param.txt");
  // The name comparison detects a new test: a different per-test name replaces the file, while the
  // same name keeps appending to it.
  if (!channels.is_open(nest_corr_channel) || channels.name(nest_corr_channel) != name) {
    open_replacing(channels, nest_corr_channel, name);
  }
  // The listing text is built through the mask and spans and written once; the file text is
  // written as soon as the correlations are done.
  std::string listing = heading.write({});
  std::string file = rule.write({}) + grid_point.write({in.point_number});
  if (bootstrap) {
    listing += boot_listing_1.write({}) + boot_listing_2.write({});
    file += boot_file_1.write({}) + boot_file_2.write({}) + boot_file_3.write({});
  } else {
    listing += param_listing_1.write({}) + param_listing_2.write({});
    file += param_file_1.write({}) + param_file_2.write({}) + param_file_3.write({});
  }
  std::vector<float>& sorted = table.sorted;
  // `sorted` is scratch for every percentile below; keeping at least one element means data() is
  // valid even when nboot is 0.
  sorted.resize(index(std::max(nboot, 1)));
  // Row k of corr is nest k + 1 against nest 1, hence the label k + 1 vs 1. Column 1 is the
  // observed pass and columns 2 to nboot + 1 the replicates; nests stop at nest_limit.
  for (int k = 1; k <= observed.n_before_mask - 1 && k < nest_limit; ++k) {
    const float r = splice.corr(k, 1);
    const CorrelationLimits limits = fisher_limits(r, splice.nest1_length);
    const float rlo = limits.lower;
    const float rhi = limits.upper;
    if (!bootstrap) {
      listing += param_listing_line.write({k + 1, 1, r, rlo, rhi});
      file += param_file_line.write({k + 1, 1, r, rlo, rhi});
      continue;
    }
    std::size_t count = 0;
    // Replicates that left the correlation unset are skipped, so the percentiles rest only on the
    // count gathered.
    for (int kboot = 2; kboot <= nboot + 1 && kboot <= splice.corr_passes; ++kboot) {
      const float v = splice.corr(k, kboot);
      if (v != unset) sorted[count++] = v;
    }
    const Percentiles p = gathered(sorted, count, statistic_missing);
    listing += boot_listing_line.write({k + 1, 1, r, rlo, rhi, p.median, p.lower, p.upper});
    file += boot_file_line.write({k + 1, 1, r, rlo, rhi, p.median, p.lower, p.upper});
  }
  channels.write(nest_corr_channel, file);

  // The final mask and the kept nests.
  const std::size_t mask_size = std::min(splice.nest_mask.size(), index(std::max(observed.n_before_mask, 0)));
  listing += final_mask.write({std::span<const int>(splice.nest_mask.data(), mask_size)});
  listing += final_number.write({observed.n_accepted});
  // The span years put here are overwritten later by replicate_shifts.
  std::vector<int>& years = table.shifts;  // reused below for the shifts
  years.clear();
  for (const YearSpan& span : observed.model_span) {
    years.push_back(span.first);
    years.push_back(span.last);
  }
  listing += spans_line.write({std::span<const int>(years)});
  channels.write(listing_channel, listing);
  if (!bootstrap) return;

  if (!table.holds(observed.ifyr, observed.spliced_length)) table.start(observed.ifyr, observed.spliced_length);

  // The replicate statistics of a kept nest are stored under its number
  // among the nests accepted before masking.
  const int kept = static_cast<int>(observed.model_span.size());
  std::vector<int> before_mask;  // at most one entry per nest, once a month
  before_mask.reserve(index(kept));
  // Kept nest i maps to the 1-based position of the i-th nonzero mask entry. Example: mask 1,0,1
  // with two kept nests gives 1 and 3, so kept nest 2 reads nest 3's statistics. If the mask
  // selects too few, the rest are numbered by their place in the list.
  for (std::size_t j = 0; j < splice.nest_mask.size() && static_cast<int>(before_mask.size()) < kept; ++j) {
    if (splice.nest_mask[j] != 0) before_mask.push_back(static_cast<int>(j) + 1);
  }
  while (static_cast<int>(before_mask.size()) < kept) before_mask.push_back(static_cast<int>(before_mask.size()) + 1);

  // Each of these four statistics has its own file, on channel crsq_boot_channel plus its place in
  // this list.
  static constexpr int replicate_file_stats[4] = {0, 2, 4, 5};  // CRSQ, VRSQ, VRE, VCE
  std::vector<float> row(index(nboot));
  // Kept nests go out from the highest number down to 1. Each line holds every replicate's value,
  // unset ones included.
  for (int i = kept; i >= 1; --i) {
    const YearSpan span = observed.model_span[index(i - 1)];
    const int nest = before_mask[index(i - 1)];
    for (int f = 0; f < 4; ++f) {
      for (int r = 1; r <= nboot; ++r) row[index(r - 1)] = stats.at(r, replicate_file_stats[f], nest);
      channels.write(crsq_boot_channel + f,
                     replicate_line.write({in.point_number, in.latitude, in.longitude, i, span.first,
                                           span.last, std::span<const float>(row)}));
    }
  }

  std::array<float, 3 * replicate_stat_count> medians{};
  for (int i = kept; i >= 1; --i) {
    const YearSpan span = observed.model_span[index(i - 1)];
    const int nest = before_mask[index(i - 1)];
    // The nest's years become table rows, clamped to the table. Because nests are stored from the
    // highest number down, a row covered by several nests ends with the values of the
    // lowest-numbered one.
    const int from = std::max(span.first - observed.ifyr, 0);
    const int to = std::min(span.last - observed.ifyr, observed.spliced_length - 1);
    // Statistic s fills columns 23 + 3s to 25 + 3s. With no replicate value, the file gets
    // statistic_missing and the table gets table_missing.
    for (int s = 0; s < replicate_stat_count; ++s) {
      std::size_t count = 0;
      for (int r = 1; r <= nboot; ++r) {
        const float v = stats.at(r, s, nest);
        if (v != unset) sorted[count++] = v;
      }
      const Percentiles file_values = gathered(sorted, count, statistic_missing);
      const Percentiles table_values = count == 0 ? Percentiles{table_missing, table_missing, table_missing} : file_values;
      for (int y = from; y <= to; ++y) store(table, y, 23 + 3 * s, table_values);
      medians[index(3 * s)] = file_values.median;
      medians[index(3 * s + 1)] = file_values.lower;
      medians[index(3 * s + 2)] = file_values.upper;
    }
    channels.write(boot_stats_channel,
                   boot_stats_line.write({in.point_number, in.latitude, in.longitude, i, span.first, span.last,
                                          std::span<const float>(medians)}));
  }

  // Leverage and leverage limit, year by year.
  replicate_shifts(splice, nboot, table.shifts);
  // Columns 44 and 45 take the observed leverage and limit. Columns 46 to 48 and 49 to 51 take the
  // percentiles of the replicate leverage and limit whose shifted row lands on year y.
  for (int y = 0; y < observed.spliced_length; ++y) {
    table.at(y, 44) = splice.observed_leverage[index(y)];
    table.at(y, 45) = splice.observed_limit[index(y)];
    for (std::vector<float>* source : {&splice.replicate_leverage, &splice.replicate_limit}) {
      std::size_t count = 0;
      for (int r = 1; r <= nboot; ++r) {
        // A replicate that is shorter than the table has no rows for the early years; those years
        // are skipped, not counted.
        const int k = y - table.shifts[index(r - 1)];
        if (k < 0 || k >= splice.replicate_rows) continue;
        const float v = splice.replicate(*source, k, r);
        if (v != unset) sorted[count++] = v;
      }
      store(table, y, source == &splice.replicate_leverage ? 46 : 49, gathered(sorted, count, table_missing));
    }
  }
}

// Gathers the point, the test's NBOOT and its setup from the run state, and passes in the run's
// splice, replicate statistics and reconstruction table.
void write_pass_summary(RunState& state, Channels& channels) {
  PassSummaryInputs in;
  in.point_number = state.climate.point_number;
  in.latitude = state.climate.latitude;
  in.longitude = state.climate.longitude;
  in.nboot = state.test.nboot;
  in.setup = &state.test_setup;
  write_pass_summary(state.splicing, state.nest_results.replicate_stats, in, state.recon_table, channels);
}

}  // namespace quorvane
