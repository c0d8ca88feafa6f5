/*
 * Turns one grid point's monthly climate block into the season series and the per-pass columns
 * that later calibration works on. prepare_climate reads the block, works out the season years and
 * clips the test periods to them. It then sums the season and, optionally, removes the mean or
 * applies the least-skewed power. The series is stored for the point and in planes 0 and 1. In
 * this order, bootstrap replicates are then built, the season column is spline-filtered and the
 * columns are AR-prewhitened. Sizes and the NBOOT sign are settled at point 0 and hold for every
 * later point, so point 0 must be prepared first.
 */
#include "run/climate_preparation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "format/format.hpp"
#include "input/climate_reader.hpp"
#include "numerics/correlation.hpp"
#include "numerics/distributions.hpp"
#include "numerics/moments.hpp"
#include "platform/stop.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"

namespace quorvane {

namespace {

// Candidate powers run down from 2.0 in steps of 0.05: k = 1 gives 2.0, k = 11 gives 1.5, k = 21
// about 1.0.
constexpr int power_candidates = 41;
constexpr float no_skew_yet = 999.0f;
// Above this skew probability the skew counts as not significant, and no power is sought.
constexpr float skew_significance = 0.2f;
constexpr int min_period_years = 3;

// Writes a message to the listing and stops the run with it on the console.
[[noreturn]] void refuse(Channels& channels, const std::string& message) {
  // The message reaches the listing before the throw, so it is in the file even though the run
  // ends here.
  channels.write(listing_channel, message);
  throw Stop::fatal(message, std::string(fatal_exit_pause));
}

// Skewness, Hinkley's d and the normality figures of x; z1, z2 and k2 are also handed back through
// the references.
SkewStats skew_stats(std::span<const float> x, std::span<float> work, float& z1, float& z2, float& k2) {
  SkewStats stats;
  const Moments m = moment(x);
  // xbiwt works on the copy in work, which must hold at least x.size() values.
  std::copy(x.begin(), x.end(), work.begin());
  const Biweight b = xbiwt(work.first(x.size()));
  stats.skewness = m.skewness;
  // Hinkley's d is the mean's distance from the biweight location, in units of the biweight scale.
  stats.hinkley = (m.mean - b.location) / b.scale;
  kurtskew(static_cast<int>(x.size()), m.skewness, m.kurtosis + 3.0f, z1, z2, k2);
  stats.k2 = k2;
  stats.k2_prob = prob(1, k2, 2, 0);
  stats.skew_prob = prob(3, z1, 0, 0);
  return stats;
}

// The text fields of a "_Stats1.txt" line: the value where the variances
// differ at the 0.001 level, else "NaN" at the right of a blank field.
std::string significant_field(float value, const Format& field_format, int width, bool significant) {
  if (significant) {
    std::string field = field_format.write({value});
    // The line end is dropped, so the six fields join into one line of the texts format.
    if (!field.empty() && field.back() == '\n') field.pop_back();
    return field;
  }
  // Example at width 10 when not significant: seven blanks, then NaN.
  std::string field(static_cast<std::size_t>(width), ' ');
  field.replace(static_cast<std::size_t>(width - 3), 3, "NaN");
  return field;
}

void write_ftest(const ClimatePreparation& climate, Channels& channels,
                 std::span<const float> calibration, std::span<const float> verification) {
  static const Format values("(f7.2,f8.2,2f10.3,2f12.3,f9.3,f9.4)");
  static const Format texts("(f7.2,f8.2,2a10,2a12,2a9)");
  static const Format average("(f10.3)");
  static const Format variance("(f12.3)");
  static const Format ratio("(f9.3)");
  static const Format probability("(f9.4)");
  const FTest t = ftest(calibration, verification);
  channels.write(stats_channel, values.write({climate.latitude, climate.longitude, t.mean1, t.mean2, t.variance1,
                                              t.variance2, t.f, t.p}));
  // Below p = 0.001 the _Stats1 line shows all six numbers; otherwise all six are NaN. The _Stats
  // line always has the numbers.
  const bool significant = t.p < 0.001f;
  channels.write(stats1_channel,
                 texts.write({climate.latitude, climate.longitude, significant_field(t.mean1, average, 10, significant),
                              significant_field(t.mean2, average, 10, significant),
                              significant_field(t.variance1, variance, 12, significant),
                              significant_field(t.variance2, variance, 12, significant),
                              significant_field(t.f, ratio, 9, significant),
                              significant_field(t.p, probability, 9, significant)}));
}

// Restores the test's periods and clips them to the season years, so that
// nothing reads a row before or after the season series.
void clip_periods(RunState& state, Channels& channels, int first, int last) {
  static const Format short_period(
      "(/1x,'  ==> GRID POINT',i6,': ',a,' PERIOD',2i6,' KEEPS FEWER THAN 3 YEARS OF THE SEASON YEARS',2i6)");
  // copies is a reference, so the restored and clipped periods land in the test settings the rest
  // of the point reads.
  TestSettings& copies = state.test_setup.settings;
  // Starting again from the saved periods keeps one point's clipping from narrowing the next
  // point's periods.
  copies.calibration = state.saved_periods.calibration;
  copies.verification = state.saved_periods.verification;
  struct Period {
    YearSpan& span;
    std::size_t setting;
    const char* name;
  };
  const Period periods[] = {{copies.calibration, setting_calibration, "CALIBRATION"},
                            {copies.verification, setting_verification, "VERIFICATION"}};
  for (const Period& period : periods) {
    const YearSpan asked = period.span;
    YearSpan clipped{std::max(asked.first, first), std::min(asked.last, last)};
    // Example: a calibration of 1880-1950 with season years 1902-2000 clips to 1902-1950. A period
    // wholly outside the season years keeps fewer than three years and stops the run.
    if (clipped.length() < min_period_years) {
      refuse(channels, short_period.write({state.climate.point_number, period.name, asked.first, asked.last,
                                           first, last}));
    }
    // Only a moved first year is written back to the setting values; a clipped last year changes
    // the span alone.
    if (clipped.first != asked.first) state.settings.setting_values[period.setting] = static_cast<float>(clipped.first);
    period.span = clipped;
  }
}

void make_replicates(RunState& state, ClimatePreparation& climate) {
  const int nboot = state.test.nboot;
  // Copies make every replicate equal to the observed column. Without copies and with fewer than
  // 10 replicates, none are made here.
  if (climate.climate_copies == 1) {
    for (int col = 0; col < climate_columns; ++col) {
      const std::span<float> observed = climate.replicate_column(0, col);
      for (int k = 1; k <= nboot; ++k) std::ranges::copy(observed, climate.replicate_column(k, col).begin());
    }
  } else if (nboot >= 10) {
    // The random stream is shared: the replicates depend on this order.
    for (int col = 0; col < climate_columns; ++col) {
      // mesetup prepares climate.boot from the observed column once per column; each vevozi call
      // then draws one replicate from it with the shared generator.
      mesetup(climate.replicate_column(0, col), climate.clim_years, climate.boot, climate.boot_work);
      for (int k = 1; k <= nboot; ++k) {
        vevozi(climate.boot, climate.clim_years, state.rand, climate.replicate_column(k, col), climate.boot_work);
      }
    }
  }
}

void filter_season(RunState& state, Console& console, Channels& channels, ClimatePreparation& climate) {
  static const Format high("(/3x,'==> HIGH-PASS FILTER THE CLIMATE DATA')");
  static const Format low("(/3x,'==> LOW-PASS FILTER THE CLIMATE DATA')");
  static const Format response("(3x,'==> SPLINE 50% FREQUENCY RESPONSE: ',I4,' YEARS')");
  static const Format cannot(
      "(/1x,'  ==> GRID POINT',i6,': THE SEASON SERIES OF',i5,' YEARS CANNOT BE SPLINE FILTERED')");
  // An hplp of 5 or more selects the high-pass residual; its absolute value is the spline's 50%
  // response period in years.
  const int hplp = state.test.hplp;
  const int period = std::abs(hplp);
  channels.write(listing_channel, (hplp >= 5 ? high : low).write({}));
  channels.write(listing_channel, response.write({period}));
  // smooth covers only the season years, since clim_years is set to sy before this runs.
  const std::span<float> smooth = std::span<float>(climate.smooth).first(static_cast<std::size_t>(climate.clim_years));
  // Pass 0 is the observed season column and passes 1 to nboot the replicates; each is filtered on
  // its own.
  for (int pass = 0; pass <= state.test.nboot; ++pass) {
    const std::span<float> column = climate.replicate_column(pass, season_column);
    const SplineStatus status = spline(column, smooth, period, climate.clim_years, climate.spline_work);
    if (status != SplineStatus::ok) {
      if (status == SplineStatus::not_positive_definite) {
        console.write(std::string(spline_not_positive_definite_line) + "\n");
      }
      // Any spline failure stops the run. A matrix that is not positive definite also puts its own
      // line on the console first.
      refuse(channels, cannot.write({climate.point_number, climate.clim_years}));
    }
    // High-pass keeps the value minus the smooth; low-pass keeps the smooth itself.
    for (std::size_t i = 0; i < column.size(); ++i) column[i] = hplp >= 5 ? column[i] - smooth[i] : smooth[i];
    if (pass == 0) {
      // The filtered observed series also replaces the stored season series and the season column
      // of plane 0, which later steps read.
      std::ranges::copy(column, climate.season_series.begin());
      std::ranges::copy(column, climate.replicates.column(0, season_column, climate.clim_years).begin());
    }
  }
}

void prewhiten(RunState& state, Channels& channels, ClimatePreparation& climate) {
  static const Format title("(/3x,'==> AUTOREGRESSIVELY PREWHITEN ',a4,' DATA'/)");
  static const Format heading("(3x,'MONTH  IFYPW  ILYPW  ORDER  AR COEFFICIENTS (1 -> P)'/)");
  static const Format model_line("(4x,a3,I8,I7,i5,2x,10f7.3)");
  // With '*' the AR models are fitted over all season years; with anything else, over the clipped
  // calibration period.
  climate.climate_window = state.settings.climate_ar_period == '*'
                               ? YearSpan{climate.clim_first, climate.clim_last}
                               : state.test_setup.settings.calibration;
  const YearSpan window = climate.climate_window;
  channels.write(listing_channel, title.write({state.test.dvar}));
  channels.write(listing_channel, heading.write({}));
  // In monthly mode only the 12 month columns are prewhitened; otherwise every climate column is,
  // the season column included.
  const int columns = state.season.monthly_mode ? 12 : climate_columns;
  for (int col = 0; col < columns; ++col) {
    for (int pass = 0; pass <= state.test.nboot; ++pass) {
      ar_coefficients& model = climate.ar_model(pass, col);
      // Zeroing first means slots beyond the fitted order hold zero.
      model.fill(0.0f);
      const std::span<float> source = climate.replicate_column(pass, col);
      const std::span<float> white = climate.white_column(pass, col);
      // armod works on the white copy; the source column is not passed to it.
      std::ranges::copy(source, white.begin());
      armod(white, climate.clim_first, window.first, climate.clim_last, window.last, 0, model, climate.ar_work);
      int order = static_cast<int>(model[ar_order_slot]);
      // Every climate model keeps some persistence: an order of 0 is refitted as 1.
      if (order == 0) {
        std::ranges::copy(source, white.begin());
        armod(white, climate.clim_first, window.first, climate.clim_last, window.last, 1, model, climate.ar_work);
        order = static_cast<int>(model[ar_order_slot]);
      }
      if (pass == 0) {
        // Only the fitted order's coefficients are listed, with the count clamped to 0 to
        // ar_slots.
        const std::span<const float> coefficients(model.data(), static_cast<std::size_t>(std::clamp(order, 0, ar_slots)));
        channels.write(listing_channel, model_line.write({state.month_names[static_cast<std::size_t>(col)],
                                                          window.first, window.last, order, coefficients}));
      }
    }
  }
}

}  // namespace

// values is resized, and its spare capacity released, only when the element count changes; a
// same-size call keeps the old values. Example: 100 rows and 12 planes hold 100 * climate_columns
// * 12 floats.
void ClimatePlanes::size_to(int new_rows, int new_planes) {
  const std::size_t size = static_cast<std::size_t>(new_rows) * climate_columns * static_cast<std::size_t>(new_planes);
  rows = new_rows;
  planes = new_planes;
  if (values.size() != size) {
    values.resize(size);
    values.shrink_to_fit();
  }
}

// A power is sought only for a significant skew. Then each of the 41 powers is applied to x in
// candidate, and the one with the smallest |skewness| wins. The strict < keeps the earlier, larger
// power on a tie. work and candidate must hold at least x.size() values.
PowerChoice choose_power(std::span<const float> x, std::span<float> work, std::span<float> candidate) {
  PowerChoice choice;
  float z1 = 0.0f, z2 = 0.0f, k2 = 0.0f;
  choice.before = skew_stats(x, work, z1, z2, k2);
  choice.after = choice.before;
  if (choice.before.skew_prob > skew_significance) return choice;
  choice.active = true;
  float smallest = no_skew_yet;
  const std::span<float> transformed = candidate.first(x.size());
  for (int k = 1; k <= power_candidates; ++k) {
    // In single precision the last two candidates both fall below 0.05 and
    // take the logarithm.
    const float p = 2.0f - static_cast<float>(k - 1) * 0.05f;
    // Below 0.05 the natural logarithm replaces the power. Both need positive x, which
    // prepare_climate checks before calling.
    for (std::size_t i = 0; i < x.size(); ++i) transformed[i] = p >= 0.05f ? std::pow(x[i], p) : std::log(x[i]);
    const SkewStats stats = skew_stats(transformed, work, z1, z2, k2);
    if (std::fabs(stats.skewness) < smallest) {
      smallest = std::fabs(stats.skewness);
      choice.after = stats;
      choice.best_power = p;
    }
  }
  return choice;
}

void prepare_climate(RunState& state, Console& console, Channels& channels) {
  static const Format rule("(/1x,99('='))");
  static const Format point_line(
      "(/3x,a4,' GRID POINT',i6,':   LATITUDE',f7.2,'N   LONGITUDE',f8.2,'W  ',a3,1x,a4)");
  static const Format header_line("(3x,'SERIES HEADER:  ',a)");
  static const Format data_read("(/1x,'  ==> ',a4,' DATA READ: ',3i6,' YEARS')");
  static const Format seasonalizing("(/1x,'  ==> SEASONALIZING REDUCES NUMBER OF YEARS TO: ',3i6)");
  static const Format no_power(
      "(/1x,'  ==> NO POWER TRANSFORMATION: SEASON VALUES OF ZERO OR BELOW')");
  static const Format no_variance("(/1x,'  ==> GRID POINT',i6,': THE SEASON SERIES HAS NO VARIANCE')");
  static const Format skew_before(
      "(/1x,'  ==> SKEW BEFORE:',F8.3,2X,F6.4,2X,'POWER:',F7.3,2X,'K2 NORMALITY TEST:',"
      "F8.4,2X,'PROB: ',F6.4,2x,'HINKLEY D: ',F6.4)");
  static const Format skew_after(
      "(/1x,'  ==> SKEW AFTER: ',F8.3,2X,F6.4,2X,'POWER:',F7.3,2X,'K2 NORMALITY TEST:',"
      "F8.4,2X,'PROB: ',F6.4,2x,'HINKLEY D: ',F6.4)");
  static const Format monthly_mod_stat(
      "('   GPT    LAT    LON   MON  MOD  IFYR  ILYR   DIS  NSR  NTR  EIG  ',"
      "'EV1  ORD   WRSQ   WCVRE   WR2    WRR     WRE     WCE    AR1    RRSQ   ',"
      "'RCVRE   RR2    RRR     RRE     RCE     RMSE')");
  static const Format monthly_console(
      "('   NUM   GPT    LAT    LON   MON  MOD  IFYR  ILYR   DIS  NSR  NTR  EIG  ',"
      "'EV1  ORD   RSQ    CVRE   NYV    R2     RR      RE      CE       RMSE')");

  ClimatePreparation& climate = state.climate;
  TestSetup& setup = state.test_setup;
  TestParameters& test = state.test;
  const Season& season = state.season;
  const int index = state.point;

  climate.power_active = state.settings.power_setting;
  climate.best_power = 1.0f;
  // Any non-zero WGT turns weighting on.
  setup.weight_active = test.wgt == 0.0f ? 0 : 1;
  climate.clim_years = setup.field_years;
  climate.clim_first = setup.field_first;
  climate.clim_last = setup.field_last;
  if (season.monthly_mode) {
    channels.write(mod_stat_channel, monthly_mod_stat.write({}));
    console.write(monthly_console.write({}));
    // The year-by-month tables of the point start empty, so no month shows
    // the years or values of the point before.
    state.monthly_tables.start_point();
  }
  setup.settings.search_radius = static_cast<float>(setup.settings.dist);
  // Output numbers points from 1; index counts from 0.
  climate.point_number = index + 1;
  const GridPoint& point = state.grid[static_cast<std::size_t>(index)];
  climate.latitude = point.latitude;
  climate.longitude = point.longitude;

  // Sizes hold for the whole test: every block has the first block's years,
  // and NBOOT is fixed (made positive) at the first point.
  const int ny = setup.field_years;
  // At point 0 only, an NBOOT of -10 or below selects copies of the observed climate instead of
  // resampled replicates, and NBOOT is made positive. The per-point store is also sized for every
  // grid point at the first point's years.
  if (index == 0) {
    climate.climate_copies = test.nboot <= -10 ? 1 : 0;
    if (climate.climate_copies == 1) test.nboot = -test.nboot;
    climate.processed_points.assign(state.grid.size(), 0);
    climate.point_climate_rows = ny;
    climate.point_climate.assign(state.grid.size() * static_cast<std::size_t>(ny), 0.0f);
  }
  climate.processed_points[static_cast<std::size_t>(index)] = climate.point_number;
  // Planes number nboot + 2: with nboot 100 there are 101 passes and 102 planes. A negative nboot
  // counts as 0.
  const int passes = std::max(test.nboot, 0) + 1;
  climate.replicates.size_to(ny, passes + 1);
  // The AR arrays exist only when prewhitening is on; otherwise they are emptied.
  if (setup.climate_ar_active == 1) {
    climate.white.size_to(ny, passes);
    climate.ar_models.resize(static_cast<std::size_t>(passes) * climate_columns);
  } else {
    climate.white.size_to(0, 0);
    climate.ar_models.clear();
  }
  climate.season_series.resize(static_cast<std::size_t>(ny));
  climate.work.resize(static_cast<std::size_t>(ny));
  climate.candidate.resize(static_cast<std::size_t>(ny));
  climate.smooth.resize(static_cast<std::size_t>(ny));

  channels.write(listing_channel, rule.write({}));
  const MatrixView<float> block = climate.replicates.plane(0);
  // The block is read into the top-left ny by 12 of plane 0.
  rdpdsi3(channels, climate_channel, Format(state.settings.climate_format), ny, block.corner(ny, 12),
          climate.block_header);
  // The header is padded to 100 characters for the listing line.
  climate.block_header.resize(100, ' ');
  channels.write(listing_channel, point_line.write({test.dvar, climate.point_number, climate.latitude,
                                                    climate.longitude, season.code, test.dvar}));
  channels.write(listing_channel, header_line.write({climate.block_header}));
  channels.write(listing_channel, data_read.write({test.dvar, climate.clim_first, climate.clim_last, ny}));

  // Season years. A mask of 13 or more positions reaches into the next
  // year: the season of row i then belongs to the tree-ring year one later.
  // A season in positions 13 and up under a shorter mask would take its
  // last row beyond the block: that row is dropped instead.
  const bool two_year = season.mask_length >= 13;
  const bool beyond_block = !two_year && season.last > 12;
  // Example: for a block of 1901-2000 (ny 100), a 14-position mask gives sy 99 and season years
  // 1902-2000. A season past position 12 under a shorter mask gives 1901-1999. Otherwise all 100
  // rows give 1901-2000.
  const int sy = std::max(two_year || beyond_block ? ny - 1 : ny, 0);
  const int sf = two_year ? climate.clim_first + 1 : climate.clim_first;
  const int season_last = sf + sy - 1;
  // The periods are clipped before any period is used, so the F test below and every later step
  // see spans inside [sf, season_last].
  clip_periods(state, channels, sf, season_last);

  const MatrixView<float> observed = climate.replicates.plane(1);
  // Plane 1 gets a copy of the raw months before the season is formed.
  for (int col = 0; col < 12; ++col) std::ranges::copy(block.column(col).first(static_cast<std::size_t>(ny)), observed.column(col).begin());
  const std::span<float> series = std::span<float>(climate.season_series).first(static_cast<std::size_t>(sy));
  for (int i = 0; i < sy; ++i) {
    float sum = 0.0f;
    for (int m = 0; m < season.months; ++m) {
      // Months run on as one stream indexed by row * 12 + column. Example: season.first 11 with 4
      // months at i = 0 takes positions 10 to 13: month columns 11 and 12 of row 0, then 1 and 2
      // of row 1.
      const int position = i * 12 + season.first - 1 + m;
      sum += block(position / 12, position % 12);
    }
    series[static_cast<std::size_t>(i)] = sum / season.divisor;
  }

  if (state.settings.anomalies == "YES") {
    climate.power_active = 0;
    const float mean = mnsd(series, 0).mean;
    for (float& v : series) v -= mean;
  }
  // A constant series stops the run, and so does an empty one, where all_of is true.
  if (std::ranges::all_of(series, [&](float v) { return v == series.front(); })) {
    refuse(channels, no_variance.write({climate.point_number}));
  }

  const YearSpan calibration = setup.settings.calibration;
  const YearSpan verification = setup.settings.verification;
  // The spans are offsets from sf into the season series; the F test runs only when ntest is 1.
  if (state.ntest == 1) {
    write_ftest(climate, channels,
                series.subspan(static_cast<std::size_t>(calibration.first - sf), static_cast<std::size_t>(calibration.length())),
                series.subspan(static_cast<std::size_t>(verification.first - sf), static_cast<std::size_t>(verification.length())));
  }

  PowerChoice choice;
  // A power of a value of zero or below has no real (or finite) result.
  if (climate.power_active == 1 && std::ranges::any_of(series, [](float v) { return v <= 0.0f; })) {
    climate.power_active = 0;
    channels.write(listing_channel, no_power.write({}));
  }
  if (climate.power_active == 1) {
    choice = choose_power(series, climate.work, climate.candidate);
    if (!choice.active) climate.power_active = 0;
  }
  climate.best_power = choice.best_power;
  // A best power of 1 leaves the series as it is.
  if (climate.best_power != 1.0f) {
    for (float& v : series) v = std::pow(v, climate.best_power);
  }
  // The series goes into block index of the per-point store, each block point_climate_rows long.
  std::ranges::copy(series, climate.point_climate.begin() + static_cast<std::ptrdiff_t>(index) * climate.point_climate_rows);

  const MatrixView<float> planes[] = {block, observed};
  if (sy < ny) {
    channels.write(listing_channel, seasonalizing.write({sf, season_last, sy}));
    // Under a two-year mask, row 0 is the year before the first season year. Moving every month
    // column up one row lines the month rows up with the season years; the last row keeps its old
    // value.
    if (two_year) {
      // Every column then starts at the first season year.
      for (const MatrixView<float>& plane : planes) {
        for (int col = 0; col < 12; ++col) {
          for (int i = 0; i < sy; ++i) plane(i, col) = plane(i + 1, col);
        }
      }
    }
  }
  // The season column of planes 0 and 1 then holds the transformed season series.
  for (const MatrixView<float>& plane : planes) std::ranges::copy(series, plane.column(season_column).begin());
  // The before line always reports power 1; the after line reports the chosen one.
  if (climate.power_active == 1) {
    const SkewStats& b = choice.before;
    const SkewStats& a = choice.after;
    channels.write(listing_channel, skew_before.write({b.skewness, b.skew_prob, 1.0f, b.k2, b.k2_prob, b.hinkley}));
    channels.write(listing_channel,
                   skew_after.write({a.skewness, a.skew_prob, climate.best_power, a.k2, a.k2_prob, a.hinkley}));
  }
  // From here clim_years and the span describe the season years, which the replicate, filter and
  // prewhiten steps size their work by.
  climate.clim_years = sy;
  climate.clim_first = sf;
  climate.clim_last = season_last;

  // Order matters. Replicates come from the season column, filtering then works on them, and
  // prewhitening reads the filtered columns.
  make_replicates(state, climate);
  if (state.derived.hplp_active == 1) filter_season(state, console, channels, climate);
  if (setup.climate_ar_active == 1) prewhiten(state, channels, climate);
}

}  // namespace quorvane
