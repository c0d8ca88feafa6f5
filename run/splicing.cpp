#include "run/splicing.hpp"

#include <algorithm>
#include <cstddef>

#include "format/format.hpp"
#include "methods/nests.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

std::size_t index(int i) { return static_cast<std::size_t>(i); }

constexpr float replicate_missing = -9.99f;

// Makes room for `needed` rows in the spliced and staged series.
void size_rows(Splicing& s, int needed) {
  s.rows = std::max({s.rows, needed, 1});
  grow(s.spliced, index(nest_series_count) * index(s.rows));
  grow(s.stage, index(stage_count) * index(s.rows));
  // Years beyond pass 1's reconstruction are missing in the observed series.
  for (std::vector<float>* v : {&s.observed_leverage, &s.observed_halfwidth, &s.observed_limit}) {
    if (v->size() < index(s.rows)) v->resize(index(s.rows), spliced_missing);
  }
  grow(s.stabilized, index(s.rows));
  grow(s.stabit_work, index(s.rows));
  grow(s.spline_input, index(s.rows));
  grow(s.spline_out, index(s.rows));
  grow(s.depth, index(s.rows));
}

// Makes room for `needed` years in every replicate column, keeping the
// columns already stored.
void size_replicates(Splicing& s, int needed) {
  if (needed <= s.replicate_rows) return;
  auto relayout = [&](std::vector<float>& table) {
    std::vector<float> wider(index(needed) * index(s.replicates), replicate_missing);
    for (int r = 0; r < s.replicates; ++r) {
      std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(index(r) * index(s.replicate_rows)),
                  s.replicate_rows, wider.begin() + static_cast<std::ptrdiff_t>(index(r) * index(needed)));
    }
    table.swap(wider);
  };
  relayout(s.replicate_recons);
  relayout(s.replicate_leverage);
  relayout(s.replicate_limit);
  s.replicate_rows = needed;
}

void fill_missing(std::vector<float>& v, int count) {
  std::fill(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(count), spliced_missing);
}

// A spline whose band matrix cannot be factorised says so with its own line,
// on the console and in the listing; the stage goes on with what it left.
void note_spline(SplineStatus status, std::string& console, std::string& listing) {
  if (status != SplineStatus::not_positive_definite) return;
  const std::string line = std::string(spline_not_positive_definite_line) + "\n";
  console += line;
  listing += line;
}

// A pass without a reconstruction: every spliced and staged value missing,
// and in pass 1 the observed series too (the tables must not show those of
// an earlier point).
void splice_nothing(Splicing& s, int n_before_mask, bool first_pass) {
  SpliceSummary& cur = s.current;
  size_rows(s, s.rows);
  fill_missing(s.spliced, nest_series_count * s.rows);
  fill_missing(s.stage, stage_count * s.rows);
  cur.n_before_mask = n_before_mask;
  cur.n_accepted = 0;
  cur.ifyr = cur.ilyr = 0;
  cur.spliced_length = cur.tree_ring_length = cur.n_appended = 0;
  cur.model_span.clear();
  if (first_pass) {
    fill_missing(s.observed_leverage, s.rows);
    fill_missing(s.observed_halfwidth, s.rows);
    fill_missing(s.observed_limit, s.rows);
    s.nest_mask.clear();
    s.observed = cur;
  }
}

}  // namespace

void Splicing::start_month(int nboot) {
  nest_mask.clear();
  nest1_length = 0.0f;
  corr_passes = std::max(nboot, 0) + 1;
  nest_corr.assign(index(nest_limit - 1) * index(corr_passes), replicate_missing);
  replicates = std::max(nboot, 0);
  for (std::vector<float>* table : {&replicate_recons, &replicate_leverage, &replicate_limit}) {
    table->assign(index(replicate_rows) * index(replicates), replicate_missing);
  }
  current = SpliceSummary{};
  observed = SpliceSummary{};
}

void splice_pass(NestTables& nests, Splicing& s, const SpliceSettings& settings,
                 std::string& screening, std::string& console, std::string& listing) {
  static const Format stabilize_failure(
      "(1x,i4,'-YR SPLINE <0 FOR VARIANCE STABILIZATION AT YR: ',i4)");
  static const Format stabilize_without_spread(
      "(1x,i4,'-YR SPLINE VARIANCE STABILIZATION NOT APPLIED: SERIES WITHOUT VARIANCE')");
  const bool first_pass = settings.kboot == 1;
  SpliceSummary& cur = s.current;
  cur.model_span.clear();
  const int n_acc = nests.n_accepted();

  if (n_acc == 0) {
    splice_nothing(s, 0, first_pass);
    return;
  }

  cur.ifyr = nests.last_nest_span.first;
  cur.ilyr = nests.last_nest_span.last;
  int length = cur.ilyr - cur.ifyr + 1;
  const int n_appended = settings.clim_last - settings.period_end;
  size_rows(s, std::max(length, settings.clim_last - cur.ifyr + 1));
  fill_missing(s.spliced, nest_series_count * s.rows);

  if (n_acc >= 2) {
    const MatrixView<const float> recon = nests.table(series_recon).corner(nests.rows, n_acc);
    const std::span<const YearSpan> spans(nests.model_span.data(), index(n_acc));
    grow(s.rect_work, 2 * index(spans[0].length()));
    if (first_pass) {
      s.nest1_length = static_cast<float>(spans[0].length());
      s.nest_mask.assign(index(n_acc), 1);
      rectify(recon, spans, s.nest_mask, settings.min_nest_corr, settings.point_number,
              s.rect_work, screening);
    }
    // Correlations with nest 1 exist only in a pass that accepted nest 1;
    // each is kept under the later nest's own number, so a nest the pass
    // rejected leaves its entry missing.
    if (nests.accepted_number[0] == 1) {
      grow(s.corr_work, index(n_acc - 1));
      rectboot(recon, spans, std::span<float>(s.corr_work.data(), index(n_acc - 1)), s.rect_work);
      if (settings.kboot <= s.corr_passes) {
        for (int i = 1; i < n_acc; ++i) {
          const int k = nests.accepted_number[index(i)] - 1;
          if (k < nest_limit) s.corr(k, settings.kboot) = s.corr_work[index(i - 1)];
        }
      }
    }
  } else if (first_pass) {
    s.nest_mask.assign(1, 1);
  }

  // Keep the nests whose pass-1 flag is set, found by their pass-1 number:
  // a later pass may lack some of pass 1's nests, so the place of a nest in
  // the pass says nothing of its flag. A year the pass lacks a nest for
  // then takes the next kept nest that covers it.
  int kept = 0;
  for (int i = 0; i < n_acc; ++i) {
    const int number = nests.accepted_number[index(i)];
    const bool keep = number > static_cast<int>(s.nest_mask.size()) || s.nest_mask[index(number - 1)] != 0;
    if (!keep) continue;
    nests.model_span[index(kept)] = nests.model_span[index(i)];
    nests.nest_stats[index(kept)] = nests.nest_stats[index(i)];
    nests.accepted_number[index(kept)] = number;
    if (kept != i) {
      for (int t = 0; t < nest_series_count; ++t) {
        const MatrixView<float> table = nests.table(t);
        std::copy_n(table.column(i).begin(), length, table.column(kept).begin());
      }
    }
    ++kept;
  }
  nests.model_span.resize(index(kept));
  nests.nest_stats.resize(index(kept));
  nests.accepted_number.resize(index(kept));
  if (kept == 0) {
    // A replicate that kept none of pass 1's nests (it lacked nest 1 and
    // every nest it accepted was masked) has no reconstruction.
    splice_nothing(s, n_acc, first_pass);
    return;
  }
  cur.n_before_mask = n_acc;
  cur.model_span.assign(nests.model_span.begin(), nests.model_span.end());
  cur.ifyr = nests.model_span.back().first;
  cur.ilyr = nests.model_span.back().last;
  length = cur.ilyr - cur.ifyr + 1;
  for (int t = 0; t < nest_series_count; ++t) {
    linkit(nests.table(t).corner(nests.rows, kept), s.spliced_column(t).first(index(length)),
           nests.model_span);
  }
  cur.n_accepted = static_cast<int>(cur.model_span.size());
  cur.spliced_length = length;

  std::span<float> recon = s.spliced_column(series_recon);
  if (first_pass) {
    for (int y = 0; y < s.rows; ++y) {
      const bool in = y < length;
      s.observed_leverage[index(y)] = in ? s.spliced_column(series_leverage)[index(y)] : spliced_missing;
      s.observed_halfwidth[index(y)] = in ? s.spliced_column(series_predint)[index(y)] : spliced_missing;
      s.observed_limit[index(y)] = in ? s.spliced_column(series_extrap)[index(y)] : spliced_missing;
    }
  }

  // Extension with the observed climate after the periods.
  fill_missing(s.stage, stage_count * s.rows);
  cur.tree_ring_length = length;
  cur.n_appended = n_appended;
  if (n_appended >= 1) {
    for (int j = 1; j <= n_appended; ++j) {
      const int year = settings.period_end + j;
      recon[index(year - cur.ifyr)] = settings.observed_climate[index(year - settings.clim_first)];
    }
    cur.ilyr = settings.clim_last;
    length = cur.ilyr - cur.ifyr + 1;
    cur.spliced_length = length;
  }

  const std::span<float> crns = s.spliced_column(series_crns);
  for (int y = 0; y < length; ++y) {
    s.stabilized[index(y)] = recon[index(y)];
    s.stabit_work[index(y)] = recon[index(y)];
    s.spline_input[index(y)] = recon[index(y)];
    s.depth[index(y)] = static_cast<int>(crns[index(y)]);
  }

  // Variance stabilisation of the tree-ring years.
  if (settings.stabilize_years >= shortest_stabilization) {
    const int m = n_appended >= 1 ? length - n_appended : length;
    SplineStatus inner = SplineStatus::ok;
    const int ier = stabit(std::span<float>(s.stabilized.data(), index(m)),
                           std::span<float>(s.stabit_work.data(), index(m)),
                           std::span<const int>(s.depth.data(), index(m)), settings.stabilize_years,
                           s.rows, s.spline_work, &inner);
    note_spline(inner, console, listing);
    bool rescaled = false;
    if (ier == 0) {
      const int row = settings.calibration.first - cur.ifyr;
      const int count = settings.calibration.length();
      MeanSd calib{};
      if (row >= 0 && count >= 2 && row + count <= m) {
        calib = mnsd(std::span<const float>(s.stabilized.data() + row, index(count)), 0);
      }
      if (calib.standard_deviation > 0.0f) {
        const MeanSd target = nests.scaling_target;
        for (int y = 0; y < m; ++y) {
          const float v = target.mean + (s.stabilized[index(y)] - calib.mean) /
                                            calib.standard_deviation * target.standard_deviation;
          s.stabilized[index(y)] = v;
          recon[index(y)] = v;
          s.spline_input[index(y)] = v;
        }
        rescaled = true;
      }
    }
    // A series without spread, stabilised or over the calibration years,
    // cannot be rescaled: the reconstruction stays unstabilised, and says so.
    if (!rescaled) {
      const std::string line = ier > 0 ? stabilize_failure.write({settings.stabilize_years, ier})
                                       : stabilize_without_spread.write({settings.stabilize_years});
      console += line;
      listing += line;
    }
  }

  // The 20-year spline over every year, the appended ones included; rows
  // the spline leaves unset (a flag in row 1) are missing, not stale. The
  // appended years may take a reconstruction of the longest chronologies
  // beyond the tree-ring years limit: the storage holds them all.
  const std::span<float> smooth(s.spline_out.data(), index(length));
  std::fill(smooth.begin(), smooth.end(), spliced_missing);
  note_spline(spline(std::span<const float>(s.spline_input.data(), index(length)), smooth,
                     settings.smoothing_period, s.rows, s.spline_work),
              console, listing);
  for (int y = 0; y < length; ++y) {
    s.stage_column(0)[index(y)] = recon[index(y)];
    s.stage_column(1)[index(y)] = smooth[index(y)];
    for (int c = 2; c < stage_count; ++c) s.stage_column(c)[index(y)] = s.spliced_column(c - 1)[index(y)];
  }

  if (settings.bootstrap_pass() && settings.kboot - 1 <= s.replicates) {
    size_replicates(s, length);
    const int r = settings.kboot - 1;
    for (int y = 0; y < length; ++y) {
      s.replicate(s.replicate_recons, y, r) = recon[index(y)];
      s.replicate(s.replicate_leverage, y, r) = s.spliced_column(series_leverage)[index(y)];
      s.replicate(s.replicate_limit, y, r) = s.spliced_column(series_extrap)[index(y)];
    }
  }
  if (first_pass) s.observed = cur;
}

void splice_and_stage(RunState& state, int month, int kboot, Console& console, Channels& channels) {
  const NestPeriods periods = nest_periods(state);
  ClimatePreparation& climate = state.climate;
  SpliceSettings settings;
  settings.kboot = kboot;
  settings.nboot = state.test.nboot;
  settings.min_nest_corr = state.settings.min_nest_corr;
  settings.stabilize_years = state.settings.stabilize_years;
  settings.point_number = climate.point_number;
  settings.calibration = periods.calibration;
  settings.clim_first = climate.clim_first;
  settings.clim_last = climate.clim_last;
  settings.period_end = static_cast<int>(std::max(state.settings.setting_ends[setting_calibration],
                                                  state.settings.setting_ends[setting_verification]));
  settings.observed_climate = climate.replicates.column(0, month, climate.clim_years);
  std::string screening, console_text, listing;
  splice_pass(state.nest_results.tables, state.splicing, settings, screening, console_text, listing);
  if (!screening.empty()) channels.write(nest_screen_channel, screening);
  if (!console_text.empty()) console.write(console_text);
  if (!listing.empty()) channels.write(listing_channel, listing);
}

}  // namespace quorvane
