/*
 * Runs the rewhitening diagnostic on x in place, in three stages, each followed by the same six
 * statistics: the series as given, its AR residuals, and those residuals rescaled to the climate.
 * memcof fits the model on a copy of x's calibration years, albino then replaces all of x by
 * residuals, and the calibration regression of y on them rescales every year. Every work vector is
 * grown once at the start to cover all three stages. The window is recopied after whitening
 * because it is a copy of x, not a view of it.
 */
#include "methods/rewhitening.hpp"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "format/format.hpp"
#include "methods/nests.hpp"
#include "numerics/correlation.hpp"
#include "numerics/moments.hpp"

namespace quorvane {

namespace {

constexpr int acf_lags = 10;

// A view of `count` years starting at year `from`, in a series whose first value is year `first`;
// rewhite's range check keeps the view inside the series.
std::span<const float> years(std::span<const float> series, int first, int from, int count) {
  return series.subspan(static_cast<std::size_t>(from - first), static_cast<std::size_t>(count));
}

// The acf, pac and sea lines of lags 1 to 10; the series is left as it was.
void print_acf(std::span<const float> series, RewhiteWork& work, std::string& listing) {
  static const Format acf_line("(/1x,'acf: ',10f7.3)");
  static const Format pac_line("(1x,'pac: ',10f7.3)");
  static const Format sea_line("(1x,'sea: ',10f7.3)");
  // acf standardises its argument in place and restores it only up to
  // rounding: it works on a copy so that printing never changes the result.
  std::span<float> copy(work.copy.data(), series.size());
  std::copy(series.begin(), series.end(), copy.begin());
  // acf fills nlag + 1 values, but only lags 1 to 10 are printed.
  std::array<float, acf_lags + 1> ac{}, pac{}, bands{};
  acf(copy, acf_lags, ac, pac, bands);
  const Arg ac_values[] = {std::span<const float>(ac.data(), acf_lags)};
  const Arg pac_values[] = {std::span<const float>(pac.data(), acf_lags)};
  const Arg band_values[] = {std::span<const float>(bands.data(), acf_lags)};
  acf_line.write_to(listing, ac_values);
  pac_line.write_to(listing, pac_values);
  sea_line.write_to(listing, band_values);
}

RewhiteStatistics statistics(std::span<const float> x, int x_first, std::span<const float> y,
                             int y_first, const VerifyPeriods& p, RewhiteWork& work) {
  const auto calib_x = years(x, x_first, p.calib_first, p.calib_years);
  const auto calib_y = years(y, y_first, p.calib_first, p.calib_years);
  const auto verif_x = years(x, x_first, p.verif_first, p.verif_years);
  const auto verif_y = years(y, y_first, p.verif_first, p.verif_years);
  // RE and CE of the verification years are measured against the climate's calibration mean, with
  // the reconstruction standing as the estimate of the verification climate.
  const float cm = moment(calib_y).mean;
  RewhiteStatistics s;
  s.calib_r = pearsn(calib_x, calib_y).r;
  s.calib_robust_r = robcor1(calib_x, calib_y, work.robust1, work.robust2).r;
  s.verif_r = pearsn(verif_x, verif_y).r;
  s.verif_robust_r = robcor1(verif_x, verif_y, work.robust1, work.robust2).r;
  const ReductionOfError skill = rece(verif_y, verif_x, cm);
  s.re = skill.re;
  s.ce = skill.ce;
  return s;
}

// Squaring the -9.99 flag would give a value that looks like a squared correlation.
float squared(float r) { return r == robust_missing ? robust_missing : r * r; }

void print_statistics(const Format& line, const RewhiteStatistics& s, std::string& listing) {
  const Arg values[] = {squared(s.calib_r),        squared(s.calib_robust_r), squared(s.verif_r),
                        squared(s.verif_robust_r), s.re,                      s.ce};
  line.write_to(listing, values);
}

}  // namespace

RewhiteReport rewhite(std::span<float> x, int x_first, std::span<const float> y, int y_first,
                      const VerifyPeriods& periods, int order_request, RewhiteWork& work,
                      std::string* listing) {
  static const Format before_line("(/1x,'before prewhitening1: rsq = ',t30,6f7.3/)");
  static const Format white_line("(/1x,'after prewhitening1: rsq = ',t30,6f7.3/)");
  static const Format rescaled_line("(1x,'after prewhitening2: rsq = ',t30,6f7.3/)");
  static const Format order_zero_line("(4x,'IP: ',i6)");
  static const Format order_line("(4x,'IP: ',i6,2x,10f7.3)");

  const int n = static_cast<int>(x.size());
  const int y_length = static_cast<int>(y.size());
  const int nc = periods.calib_years;
  const int nv = periods.verif_years;
  // A period fits when it has at least one year and ends within the series. For example, a
  // 100-year series from 1900 can take 50 calibration years from 1950, since 50 + 50 <= 100.
  auto inside = [](int first, int count, int series_first, int length) {
    return count >= 1 && first >= series_first && first - series_first + count <= length;
  };
  if (!inside(periods.calib_first, nc, x_first, n) || !inside(periods.calib_first, nc, y_first, y_length) ||
      !inside(periods.verif_first, nv, x_first, n) || !inside(periods.verif_first, nv, y_first, y_length)) {
    throw std::invalid_argument("rewhite: a period lies outside the series or is empty");
  }
  // A negative request counts as 0, and memcof is given one more step than the order asked for.
  const int request = std::max(0, order_request);
  const int steps = request + 1;
  const std::size_t longest = static_cast<std::size_t>(std::max({n, nc, nv}));
  grow(work.window, static_cast<std::size_t>(nc));
  grow(work.copy, longest);
  // The residual buffer holds n + order values for any order up to ar_slots, the size of the
  // coefficient array.
  grow(work.residuals, static_cast<std::size_t>(n + ar_slots));
  grow(work.burg1, static_cast<std::size_t>(nc));
  grow(work.burg2, static_cast<std::size_t>(nc));
  grow(work.burgm, static_cast<std::size_t>(std::max(steps, ar_slots)));
  grow(work.robust1, longest);
  grow(work.robust2, longest);
  const std::size_t calib_offset = static_cast<std::size_t>(periods.calib_first - x_first);
  std::span<float> window(work.window.data(), static_cast<std::size_t>(nc));

  // Called again after albino, because the window copies x's calibration years rather than viewing
  // them.
  auto take_window = [&] {
    std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(calib_offset), nc, window.begin());
  };
  auto report_acf = [&] {
    if (listing == nullptr) return;
    // The window's autocorrelations are printed first, then those of the whole series.
    print_acf(window, work, *listing);
    print_acf(x, work, *listing);
  };

  RewhiteReport report;
  take_window();
  report_acf();
  report.before = statistics(x, x_first, y, y_first, periods, work);
  if (listing != nullptr) print_statistics(before_line, report.before, *listing);

  const MemcofResult fit =
      memcof(window, steps, report.coefficients, request, std::span<float>(work.burg1.data(), nc),
             std::span<float>(work.burg2.data(), nc), std::span<float>(work.burgm.data(), work.burgm.size()));
  report.order = fit.order;
  const std::span<const float> phi(report.coefficients.data(), static_cast<std::size_t>(fit.order));
  if (listing != nullptr) {
    const Arg values[] = {fit.order, phi};
    // Order 0 has no coefficients, so only the order is written, using the one-argument line.
    if (fit.order == 0) {
      order_zero_line.write_to(*listing, std::span<const Arg>(values, 1));
    } else {
      order_line.write_to(*listing, values);
    }
  }

  // albino overwrites x itself, so the statistics that follow see the residuals.
  albino(x, std::span<float>(work.residuals.data(), static_cast<std::size_t>(n + fit.order)), phi);

  take_window();
  report_acf();
  report.whitened = statistics(x, x_first, y, y_first, periods, work);
  if (listing != nullptr) print_statistics(white_line, report.whitened, *listing);

  // The intercept and slope come from the calibration years only, but they are applied to every
  // year of x.
  const Pearson line = pearsn(years(x, x_first, periods.calib_first, nc),
                              years(y, y_first, periods.calib_first, nc));
  for (float& v : x) v = line.intercept + line.slope * v;

  report.rescaled = statistics(x, x_first, y, y_first, periods, work);
  if (listing != nullptr) print_statistics(rescaled_line, report.rescaled, *listing);
  return report;
}

}  // namespace quorvane
