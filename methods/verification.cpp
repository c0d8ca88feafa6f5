/*
 * Scores a reconstruction x against a climate series y over a verification period. `verify` places
 * the calibration and verification periods by their first years, takes a reference mean from the
 * calibration climate, then combines Pearson and robust correlation, optional leave-one-out
 * cross-validation (`crosval`, with `pearsn_without`) and RE/CE (`rece`) into the caller's record
 * and, when a listing is given, one table line. `VerifyWork` grows to the longer period and is
 * reused across calls; it also keeps the biweights of the last two climate slices so that a
 * repeated slice is not recomputed.
 */
#include "methods/verification.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "format/format.hpp"
#include "methods/series_views.hpp"
#include "numerics/correlation.hpp"
#include "numerics/distributions.hpp"
#include "numerics/moments.hpp"

namespace quorvane {

namespace {

// x must not be empty, since the sum is divided by its count; every caller here passes at least
// one value.
float mean_of(std::span<const float> x) {
  float sum = 0;
  for (float v : x) sum += v;
  return sum / static_cast<float>(x.size());
}

// Keeps the sign of r, so r = -0.5 is recorded as -0.25 and a negative correlation stays visibly
// negative.
float signed_square(float r) { return r < 0.0f ? -r * r : r * r; }

const char* mark(bool set) { return set ? "*" : " "; }

// The biweight of y, taken from the work's copies when y holds the same bits
// as a slice it was found for (the same values give the same biweight).
const Biweight& observed_biweight(std::span<const float> y, VerifyWork& work) {
  // Slices are matched bit for bit with memcmp. On a hit, `older` is pointed at the other slot, so
  // the slot just used is kept longest.
  for (std::size_t slot = 0; slot < work.observed.size(); ++slot) {
    const KnownBiweight& kept = work.observed[slot];
    const bool same = kept.known && kept.values.size() == y.size() &&
                      (y.empty() || std::memcmp(kept.values.data(), y.data(),
                                                y.size() * sizeof(float)) == 0);
    if (same) {
      work.older = slot == 0 ? 1 : 0;
      return kept.biweight;
    }
  }
  // On a miss, the slot named by `older` is replaced and `older` flips to the other one, giving a
  // two-slot least-recently-used cache.
  KnownBiweight& fresh = work.observed[static_cast<std::size_t>(work.older)];
  work.older = work.older == 0 ? 1 : 0;
  fresh.values.assign(y.begin(), y.end());
  // xbiwt takes a writable span, so it works on a scratch copy in work.third rather than on y or
  // on the stored values.
  grow(work.third, y.size());
  std::span<float> copy(work.third.data(), y.size());
  std::copy(y.begin(), y.end(), copy.begin());
  fresh.biweight = xbiwt(copy);
  fresh.known = true;
  return fresh.biweight;
}

// The least-squares line of v on u through every pair but `skip`: the
// single-precision arithmetic of `pearsn` on the other n - 1 pairs in their
// order, so that a held-out year is predicted exactly as a refit would, without
// copying the pairs. Others without spread give the flat line through their
// mean of v.
Pearson pearsn_without(std::span<const float> x, std::span<const float> y, std::size_t skip) {
  Pearson out;
  const std::size_t n = x.size();
  if (n < 2) return out;
  // With n = 5 and skip = 2, both means are taken over the 4 remaining pairs, so en is 4.
  const float en = static_cast<float>(n - 1);
  float ax = 0, ay = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (j == skip) continue;
    ax += x[j];
    ay += y[j];
  }
  ax /= en;
  ay /= en;
  float sxx = 0, syy = 0, sxy = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (j == skip) continue;
    float xt = x[j] - ax;
    float yt = y[j] - ay;
    sxx += xt * xt;
    syy += yt * yt;
    sxy += xt * yt;
  }
  float denominator = std::sqrt(sxx * syy);
  if (denominator == 0.0f) {
    out.intercept = ay;
    return out;
  }
  out.r = sxy / denominator;
  // This is r * sy / sx. The (en - 1) factors cancel but are kept so the single-precision result
  // matches `pearsn` on the same pairs.
  out.slope = out.r * std::sqrt(syy / (en - 1.0f)) / std::sqrt(sxx / (en - 1.0f));
  out.intercept = ay - out.slope * ax;
  return out;
}

}  // namespace

// All deviations are taken from the reference cm in double. RE is 1 - SSE/SO, split into t1 + t2 +
// t3, which together equal (2*SOE - SE) / SO. For o = {1,3}, e = {2,2} and cm = 2: SO = 2, SE =
// SOE = 0 and SSE = 2, so RE = 0. CE = 1 - 2/2 = 0.
ReductionOfError rece(std::span<const float> o, std::span<const float> e, float cm) {
  if (e.size() != o.size() || o.empty()) {
    throw std::invalid_argument("rece: observations and estimates differ in length or are empty");
  }
  const std::size_t n = o.size();
  const double en = static_cast<double>(n);
  const double reference = cm;
  double so = 0, se = 0, soe = 0, sse = 0, sum_o = 0, sum_e = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d_o = static_cast<double>(o[i]) - reference;
    const double d_e = static_cast<double>(e[i]) - reference;
    so += d_o * d_o;
    se += d_e * d_e;
    soe += d_o * d_e;
    sse += (d_o - d_e) * (d_o - d_e);
    sum_o += d_o;
    sum_e += d_e;
  }
  const double mo = sum_o / en;
  const double me = sum_e / en;

  ReductionOfError out;
  // When every observation equals cm, SO is 0 and the RE terms keep their default values.
  if (so > 0.0) {
    out.t1 = static_cast<float>(2.0 * en * mo * me / so);
    out.t2 = static_cast<float>(-se / so);
    out.t3 = static_cast<float>(2.0 * (soe - en * me * mo) / so);
    out.re = out.t1 + out.t2 + out.t3;
  }
  // The observations' spread about their own mean, summed directly: the
  // shorter form SO - n mo^2 leaves a rounding residue instead of zero for
  // constant observations.
  double own = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(o[i]) - reference - mo;
    own += d * d;
  }
  // CE is set only when the observations vary about their own mean. It compares SSE with that
  // spread instead of the spread about cm.
  if (own > 0.0) out.ce = static_cast<float>(1.0 - sse / own);
  return out;
}

// The residual sd is taken from u - v with `lost` degrees of freedom before the buffer is
// overwritten with the held-out predictions. Each value v[i] is predicted from the line fitted on
// every other pair. CVRE is the RE of those predictions about the mean of v.
CrossValidation crosval(std::span<const float> u, std::span<const float> v, int lost,
                        std::span<float> work) {
  const std::size_t n = u.size();
  if (v.size() != n || work.size() < n) {
    throw std::invalid_argument("crosval: series of different lengths or work too short");
  }
  CrossValidation out;
  std::span<float> buffer = work.first(n);
  for (std::size_t i = 0; i < n; ++i) buffer[i] = u[i] - v[i];
  out.sd = mnsd(buffer, lost).standard_deviation;
  // With fewer than 2 pairs no held-out line exists, so only the sd is filled in.
  if (n < 2) return out;

  for (std::size_t i = 0; i < n; ++i) {
    const Pearson line = pearsn_without(u, v, i);
    buffer[i] = line.intercept + line.slope * u[i];
  }
  out.cvre = rece(v, buffer, mean_of(v)).re;
  return out;
}

// Only a positive r can be significant, and fewer than 3 years leave no degrees of freedom. For r
// = 0.5 and n = 11, t = 0.5 / sqrt(0.75/9) ≈ 1.73 with 9 degrees of freedom, and the result is
// half of what `prob` returns for that t.
float one_tailed_p(float r, int n) {
  if (!(r > 0.0f) || n < 3) return 1.0f;
  // A perfect correlation has an infinite t: significant at every level.
  if (r >= 1.0f) return 0.0f;
  const float t = r / std::sqrt((1.0f - r * r) / static_cast<float>(n - 2));
  return 0.5f * prob(2, t, n - 2, 0);
}

void verify(std::span<const float> x, int x_first, std::span<const float> y, int y_first,
            const VerifyPeriods& periods, int mean_switch, int lost, verify_record& record,
            VerifyWork& work, std::string* listing, std::string* dump, VerifyParts parts) {
  static const Format table_line("(18x,2i5,1x,6(f9.3,a))  ");
  static const Format dump_years("(/1x,'In Verify: ',8i6) ");
  static const Format dump_positions("(12x,4i6,f10.2) ");
  static const Format dump_heading("(/1x,'Verification data: ') ");
  static const Format dump_line("(i5,2f12.3) ");

  const int nc = periods.calib_years;
  const int nv = periods.verif_years;
  // calib_in_x is only written to the dump, so the calibration period need not lie within x. All
  // other offsets are checked below. For example, calib_first 1901 with y_first 1900 gives
  // calib_in_y = 1.
  const int calib_in_x = periods.calib_first - x_first;
  const int calib_in_y = periods.calib_first - y_first;
  const int verif_in_x = periods.verif_first - x_first;
  const int verif_in_y = periods.verif_first - y_first;
  const int x_length = static_cast<int>(x.size());
  const int y_length = static_cast<int>(y.size());
  if (nc < 1 || nv < 1 || calib_in_y < 0 || calib_in_y + nc > y_length || verif_in_x < 0 ||
      verif_in_x + nv > x_length || verif_in_y < 0 || verif_in_y + nv > y_length) {
    throw std::invalid_argument("verify: a period lies outside the series or is empty");
  }
  const auto calib_y = y.subspan(static_cast<std::size_t>(calib_in_y), static_cast<std::size_t>(nc));
  const auto verif_x = x.subspan(static_cast<std::size_t>(verif_in_x), static_cast<std::size_t>(nv));
  const auto verif_y = y.subspan(static_cast<std::size_t>(verif_in_y), static_cast<std::size_t>(nv));

  // All three work vectors must hold the longer period, since calibration and verification slices
  // both pass through them.
  const std::size_t longest = static_cast<std::size_t>(nc > nv ? nc : nv);
  grow(work.first, longest);
  grow(work.second, longest);
  grow(work.third, longest);

  float cm = 0;
  // A mean_switch of 0 gives the plain calibration mean. Any other value gives the biweight
  // location, computed on a copy because xbiwt writes into its span.
  if (mean_switch == 0) {
    cm = mean_of(calib_y);
  } else {
    std::span<float> copy(work.third.data(), static_cast<std::size_t>(nc));
    for (int i = 0; i < nc; ++i) copy[static_cast<std::size_t>(i)] = calib_y[static_cast<std::size_t>(i)];
    cm = xbiwt(copy).location;
  }

  if (dump != nullptr) {
    const Arg years[] = {x_first, x_first + x_length - 1, y_first, periods.calib_first,
                         periods.calib_first + nc - 1, periods.verif_first,
                         periods.verif_first + nv - 1};
    dump_years.write_to(*dump, years);
    const Arg positions[] = {calib_in_x, calib_in_y, verif_in_x, verif_in_y, cm};
    dump_positions.write_to(*dump, positions);
    dump_heading.write_to(*dump, {});
    for (int i = 0; i < nv; ++i) {
      const Arg row[] = {periods.verif_first + i, verif_y[static_cast<std::size_t>(i)],
                         verif_x[static_cast<std::size_t>(i)]};
      dump_line.write_to(*dump, row);
    }
  }

  const float r = pearsn(verif_x, verif_y).r;
  const bool r_mark = one_tailed_p(r, nv) < mark_level;

  std::span<float> w1(work.first.data(), static_cast<std::size_t>(nv));
  std::span<float> w2(work.second.data(), static_cast<std::size_t>(nv));
  float rr = robust_missing;
  // The robust correlation is formed only when it is asked for or needed for the listing.
  // Otherwise it stays robust_missing, which is recorded as is and never marked.
  if (parts.robust || listing != nullptr) {
    rr = robcor1(verif_x, verif_y, observed_biweight(verif_y, work), w1, w2).r;
  }
  const bool rr_mark = rr != robust_missing && one_tailed_p(rr, nv) < mark_level;

  // The climate predicts the reconstruction here, so the residual spread is
  // that of climate minus reconstruction.
  CrossValidation cv{statistic_missing, statistic_missing};
  // w1 is reused here after robcor1 has finished with it.
  if (parts.cross_validation) cv = crosval(verif_y, verif_x, lost, w1);

  const ReductionOfError skill = rece(verif_y, verif_x, cm);
  float re = skill.re;
  float ce = skill.ce;
  // RE and CE are held at re_floor, so a very poor fit cannot give an arbitrarily negative figure.
  if (re < re_floor) re = re_floor;
  if (ce < re_floor) ce = re_floor;
  // A missing RE or CE is not a skill: no mark.
  const bool re_mark = re > 0.0f;
  const bool ce_mark = ce > 0.0f;

  // Step and component are read from the caller's record before it is filled, so the table line
  // shows what the caller put there.
  const int step = static_cast<int>(record[verify_step_slot]);
  const int component = static_cast<int>(record[verify_component_slot]);
  record[verify_rsq_slot] = signed_square(r);
  record[verify_robust_rsq_slot] = rr == robust_missing ? robust_missing : signed_square(rr);
  record[verify_re_slot] = re;
  record[verify_ce_slot] = ce;
  record[4] = 0.0f;
  record[5] = 0.0f;
  record[verify_cvre_slot] = cv.cvre;
  record[verify_residual_sd_slot] = cv.sd;

  if (listing != nullptr) {
    const Arg line[] = {step,
                        component,
                        record[verify_rsq_slot],
                        mark(r_mark),
                        record[verify_robust_rsq_slot],
                        mark(rr_mark),
                        re,
                        mark(re_mark),
                        ce,
                        mark(ce_mark)};
    table_line.write_to(*listing, line);
  }
}

}  // namespace quorvane
