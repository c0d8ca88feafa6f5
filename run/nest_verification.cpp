/*
 * Verifies one nest's regression and, when it passes, calibrates the reconstruction to climate
 * units. verify_nest builds the reconstruction from weighted unit PC scores, one order at a time,
 * and can pick the order that verifies best. It can then rewhiten with an AR fit, takes white
 * statistics against the predictand, and can redden with the climate's AR model. Finally it
 * regresses on the climate, re-centres, and takes the final statistics against the climate. Every
 * failed check goes through reject, and all buffers come from NestVerificationWork; verdict.recon
 * points into work.working rather than owning its values.
 */
#include "run/nest_verification.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "format/format.hpp"
#include "numerics/correlation.hpp"
#include "numerics/distributions.hpp"
#include "numerics/moments.hpp"

namespace quorvane {

namespace {

std::size_t index(int i) { return static_cast<std::size_t>(i); }

// True when inner is non-empty and lies within first to first + length − 1. With first 1900 and
// length 100, 1950–1999 passes and 1950–2000 fails.
bool inside(YearSpan inner, int first, std::size_t length) {
  return inner.first >= first && inner.last <= first + static_cast<int>(length) - 1 &&
         inner.first <= inner.last;
}

const Format& rejected_line() {
  static const Format f("(3x,'==> NEST',i4,' REJECTED: ',a)");
  return f;
}

// Every early return goes through here, so a rejected verdict carries default final statistics, a
// reconstruction filled with rejected_recon, and a reason line in the listing.
void reject(NestVerdict& verdict, int number, const char* reason, std::string& listing) {
  verdict.outcome = NestVerdict::Outcome::rejected;
  verdict.final = FinalStats{};
  for (float& v : verdict.recon) v = rejected_recon;
  const Arg args[] = {number, reason};
  rejected_line().write_to(listing, args);
}

const Format& stats_heading() {
  static const Format f(
      "(/t11,'CALIB RSQ   CALIB CVRE   VERIF RSQ1   VERIF RSQ2   VERIF RE   VERIF CE')");
  return f;
}

const Format& stats_line() {
  static const Format f("(t11,f7.3,f12.3,f14.3,F13.3,F12.3,F11.3)");
  return f;
}

const Format& ar_heading() {
  static const Format f("(/3x,'MODEL  IFYPW  ILYPW  ORDER  AR COEFFICIENTS (1 -> P)')");
  return f;
}

const Format& ar_line() {
  static const Format f("(4x,i3,I8,I7,i5,2x,10f7.3)");
  return f;
}

// Catches NaN or infinite values left by rewhitening or reddening.
bool all_finite(std::span<const float> x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

NestVerdict verify_nest(const VerificationInputs& in, NestVerificationWork& work,
                        std::string& listing) {
  static const Format verification_heading("(/T30,'VERIFICATION PERIOD:',2I5)");
  static const Format table_heading_1("(/20X,'            PEARSON    ROBUST')");
  static const Format table_heading_2("(20X,'STEP  VAR     RSQ       RSQ       RE        CE')");
  static const Format table_heading_3("(20X,'----  ---    -----     -----     -----     -----')");
  static const Format best_line(
      "(/2x,'BEST VERIFIED, MOST PARSIMONIOUS, RSQ MODEL ',"
      "'WILL BE USED FOR RECONSTRUCTION ORDER: ',i2)");
  static const Format rewhiten_line(
      "(/3x,'==> AUTOREGRESSIVELY REWHITEN TREE-RING RECONSTRUCTION: ',2i5)");
  static const Format order0_line("(4x,i3,i8,i7,i5)");
  static const Format white_heading(
      "(/t11,'  FINAL WHITE RECONSTRUCTION CALIBRATION AND VERIFICATION STATISTICS')");
  static const Format redden_line(
      "(/3x,'==> AUTOREGRESSIVELY REDDEN TREE-RING RECONSTRUCTION: ',2i5)");
  static const Format red_heading(
      "(/t11,'   FINAL RED RECONSTRUCTION CALIBRATION AND VERIFICATION STATISTICS')");

  // Both work buffers grow to the nest length but are viewed only over n values, so what larger
  // earlier nests left past n is ignored.
  const int n = in.nest.length();
  const std::size_t un = index(n);
  grow(work.order_recon, un);
  grow(work.working, un);
  NestVerdict verdict;
  verdict.nord = in.nord;
  verdict.recon = std::span<float>(work.working.data(), un);
  std::span<float> order_recon(work.order_recon.data(), un);
  std::span<float> recon = verdict.recon;

  // verification fits on the calibration years and tests on the verification years; calibration
  // tests on the fit years themselves.
  const VerifyPeriods verification{in.calibration.first, in.calibration.length(),
                                   in.verification.first, in.verification.length()};
  const VerifyPeriods calibration{in.calibration.first, in.calibration.length(),
                                  in.calibration.first, in.calibration.length()};

  // verify refuses periods outside its series: a nest that does not hold
  // both periods has no verified model.
  if (!inside(in.calibration, in.nest.first, un) ||
      !inside(in.verification, in.nest.first, un) ||
      !inside(in.calibration, in.clim_first, in.climate.size()) ||
      !inside(in.verification, in.clim_first, in.climate.size()) ||
      in.predictand.size() < in.climate.size()) {
    reject(verdict, in.number, "PERIODS NOT WITHIN THE NEST YEARS", listing);
    return verdict;
  }

  // A. Model order by verification.
  if (in.detail_print) {
    const Arg args[] = {in.verification.first, in.verification.last};
    verification_heading.write_to(listing, args);
    table_heading_1.write_to(listing, {});
    table_heading_2.write_to(listing, {});
    table_heading_3.write_to(listing, {});
  }
  // Zeroed because each order adds onto the sum of the orders before it.
  std::fill(order_recon.begin(), order_recon.end(), 0.0f);
  // Lies below any real r squared, so the first verified order replaces it unless that order's
  // value is NaN.
  float best = -999.9f;
  int best_order = 0;
  verify_record record{};
  // An order is verified only for a reader: the table lines show its robust
  // r squared, backtracking compares its Pearson r squared; neither reads
  // its cross-validation.
  const bool orders_read = in.backtracking || in.detail_print;
  const VerifyParts order_parts{in.detail_print, false};
  for (int k = 1; k <= in.nord; ++k) {
    // Each order adds one term to the one before.
    const int component = in.entry_order[index(k - 1)];
    const float weight = in.candidate_r[index(component)];
    const std::span<const float> scores = in.unit_pc_scores.column(component);
    for (int j = 0; j < n; ++j) order_recon[index(j)] += scores[index(j)] * weight;

    // Without backtracking or a detail listing, the loop only accumulates the full-order sum.
    if (!orders_read) continue;
    record[verify_step_slot] = static_cast<float>(k);
    record[verify_component_slot] = static_cast<float>(component + 1);
    verify(order_recon, in.nest.first, in.predictand, in.clim_first, verification, 0, k, record,
           work.verify, in.detail_print ? &listing : nullptr, nullptr, order_parts);
    // Strict > keeps the lower order on ties. The sum is copied into recon at once because
    // order_recon keeps growing with later orders.
    if (in.backtracking && record[verify_rsq_slot] > best) {
      best = record[verify_rsq_slot];
      best_order = k;
      std::copy(order_recon.begin(), order_recon.end(), recon.begin());
    }
  }
  // Without backtracking the order chosen by the regression is kept.
  if (!in.backtracking) std::copy(order_recon.begin(), order_recon.end(), recon.begin());
  if (in.backtracking) {
    // No order rose above -999.9, for example when every r squared was NaN.
    if (best_order == 0) {
      reject(verdict, in.number, "NO VERIFIED MODEL ORDER", listing);
      return verdict;
    }
    verdict.nord = best_order;
    if (in.first_pass) {
      const Arg args[] = {verdict.nord};
      best_line.write_to(listing, args);
    }
  }

  // B. Rewhitening with the climate model's order.
  const ar_coefficients* model = in.climate_model;
  // The AR order is read from the model's order slot; with no climate model it is 0.
  const int p = model ? static_cast<int>((*model)[ar_order_slot]) : 0;
  if (in.rewhiten) {
    if (in.first_pass) {
      const Arg args[] = {in.nest.first, in.nest.last};
      rewhiten_line.write_to(listing, args);
      ar_heading().write_to(listing, {});
    }
    // The overlap of nest and climate window, e.g. nest 1700–1990 and window 1900–2000 give
    // 1900–1990. An empty overlap is rejected.
    const int wf = std::max(in.nest.first, in.climate_window.first);
    const int wl = std::min(in.nest.last, in.climate_window.last);
    if (wl < wf) {
      reject(verdict, in.number, "REWHITENING WINDOW OUTSIDE THE NEST YEARS", listing);
      return verdict;
    }
    int q = 0;
    if (p >= 1) {
      armod(recon, in.nest.first, in.climate_window.first, in.nest.last, in.climate_window.last,
            p, work.fitted, work.ar);
      // q is the order armod fitted, read back from its order slot; it sets how many coefficients
      // are listed below.
      q = static_cast<int>(work.fitted[ar_order_slot]);
    } else {
      // Order 0: the residuals are the deviations from the window mean
      // (a request of 0 would let armod choose an order instead).
      const MeanSd m = mnsd(recon.subspan(index(wf - in.nest.first), index(wl - wf + 1)), 0);
      for (float& v : recon) v -= m.mean;
    }
    if (!all_finite(recon)) {
      reject(verdict, in.number, "REWHITENING NOT COMPUTABLE", listing);
      return verdict;
    }
    if (in.first_pass) {
      if (q >= 1) {
        const Arg args[] = {in.number, in.climate_window.first, in.climate_window.last, q,
                            std::span<const float>(work.fitted.data(), index(q))};
        ar_line().write_to(listing, args);
      } else {
        const Arg args[] = {in.number, in.climate_window.first, in.climate_window.last, q};
        order0_line.write_to(listing, args);
      }
    }
  }

  // White statistics (those of the unwhitened reconstruction without AR).
  if (in.detail_print) {
    white_heading.write_to(listing, {});
    stats_heading().write_to(listing, {});
  }
  // Calibration statistics read the cross-validation, verification ones the
  // robust correlation; each verify computes only its own.
  const VerifyParts calibration_parts{false, true};
  const VerifyParts verification_parts{true, false};
  // White statistics compare the reconstruction with the predictand series; the final ones below
  // compare it with the climate.
  verify(recon, in.nest.first, in.predictand, in.clim_first, calibration, 0, verdict.nord, record,
         work.verify, nullptr, nullptr, calibration_parts);
  verdict.white.wrsq = record[verify_rsq_slot];
  verdict.white.wcvre = record[verify_cvre_slot];
  verify(recon, in.nest.first, in.predictand, in.clim_first, verification, 0, verdict.nord,
         record, work.verify, nullptr, nullptr, verification_parts);
  verdict.white.wr2 = record[verify_rsq_slot];
  verdict.white.wrr = record[verify_robust_rsq_slot];
  verdict.white.wre = record[verify_re_slot];
  verdict.white.wce = record[verify_ce_slot];
  if (in.detail_print) {
    const Arg args[] = {verdict.white.wrsq, verdict.white.wcvre, verdict.white.wr2,
                        verdict.white.wrr,  verdict.white.wre,   verdict.white.wce};
    stats_line().write_to(listing, args);
  }

  // C. Reddening with the climate's own AR model.
  if (in.redden && p >= 1) {
    const std::span<const float> phi(model->data(), index(p));
    if (in.detail_print) {
      const Arg head[] = {in.nest.first, in.nest.last};
      redden_line.write_to(listing, head);
      ar_heading().write_to(listing, {});
      const Arg args[] = {in.number, in.climate_window.first, in.climate_window.last, p, phi};
      ar_line().write_to(listing, args);
    }
    if (n < p) {
      // The back-cast needs at least as many years as the model has terms.
      reject(verdict, in.number, "AR MODEL ORDER EXCEEDS THE NEST YEARS", listing);
      return verdict;
    }
    grow(work.reversed, un);
    grow(work.back, un + index(p));
    grow(work.red_work, un + index(p));
    std::span<float> reversed(work.reversed.data(), un);
    std::span<float> red_work(work.red_work.data(), un + index(p));
    // Reversed in time, so the first reddening runs backward from the nest's last year.
    for (int j = 0; j < n; ++j) reversed[index(j)] = recon[index(n - 1 - j)];
    // Start values of zero for the reversed series: its own start is unknown.
    std::fill(work.back.begin(), work.back.begin() + p, 0.0f);
    adred(reversed, red_work, phi, std::span<const float>(work.back.data(), index(p)));
    std::span<float> back(work.back.data(), un + index(p));
    // Back in forward order, the reddened values fill the first n places of back, which has p
    // extra places for bckcst.
    for (int j = 0; j < n; ++j) back[index(j)] = reversed[index(n - 1 - j)];
    bckcst(back, n, phi, p);
    // back[0..p-1] are now the red values of the p years before IFYR.
    adred(recon, red_work, phi, std::span<const float>(work.back.data(), index(p)));
  }

  // D. Acceptance test and calibration to climate units.
  const int calib_length = in.calibration.length();
  // Offsets of the calibration start: from 1900 in a nest starting 1700 is row 200. The climate
  // offset is taken from clim_first the same way.
  const std::size_t calib_row = index(in.calibration.first - in.nest.first);
  const std::size_t calib_climate = index(in.calibration.first - in.clim_first);
  const std::span<const float> recon_calib(recon.data() + calib_row, index(calib_length));
  const std::span<const float> climate_calib(in.climate.data() + calib_climate,
                                             index(calib_length));
  // The t below needs calib_length − 2 degrees of freedom above zero.
  if (calib_length <= 2) {
    reject(verdict, in.number, "CALIBRATION OF TWO YEARS OR FEWER", listing);
    return verdict;
  }
  if (!all_finite(recon) || mnsd(recon_calib, 0).standard_deviation == 0.0f) {
    reject(verdict, in.number, "NO VARIANCE IN THE CALIBRATION PERIOD", listing);
    return verdict;
  }
  const Pearson fit = pearsn(recon_calib, climate_calib);
  verdict.r = fit.r;
  verdict.intercept = fit.intercept;
  verdict.slope = fit.slope;
  // Example: r 0.6 over 27 years gives 0.64 / 25 = 0.0256, whose root is 0.16, so t = 0.6 / 0.16 =
  // 3.75.
  const float unexplained = 1.0f - fit.r * fit.r;
  if (unexplained <= 0.0f) {
    // A perfect fit: t is unbounded and the probability 0.
    verdict.p = 0.0f;
  } else {
    const float t = fit.r / std::sqrt(unexplained / static_cast<float>(calib_length - 2));
    verdict.p = 0.5f * prob(2, t, calib_length - 2, 0);
  }
  // The negated test rejects a NaN probability as well as one of 1 or more.
  if (!(verdict.p < 1.0f)) {
    reject(verdict, in.number, "ACCEPTANCE PROBABILITY NOT A NUMBER", listing);
    return verdict;
  }
  // Converts to climate units with the regression of the climate on the reconstruction, for every
  // nest year.
  for (float& v : recon) v = fit.intercept + fit.slope * v;
  // A reconstruction uncorrelated with the climate calibrates to a constant,
  // which no later rescaling can divide by.
  if (mnsd(recon_calib, 0).standard_deviation == 0.0f) {
    reject(verdict, in.number, "NO VARIANCE IN THE CALIBRATION PERIOD", listing);
    return verdict;
  }

  // E. Re-centre on the climate's calibration mean and take the final statistics.
  const MeanSd recon_m = mnsd(recon_calib, 0);
  const MeanSd climate_m = mnsd(climate_calib, 0);
  verdict.climate_mean = climate_m.mean;
  verdict.climate_sd = climate_m.standard_deviation;
  // Moves the calibration mean exactly onto the climate's: with means 5.2 and 5.0, each value
  // drops by 0.2. The climate mean and SD kept above are the scaling target store_accepted_nest
  // uses unless SCALE 1 and nest 1 set it.
  for (float& v : recon) v = v - recon_m.mean + climate_m.mean;
  if (in.detail_print) {
    red_heading.write_to(listing, {});
    stats_heading().write_to(listing, {});
  }
  verify(recon, in.nest.first, in.climate, in.clim_first, calibration, 0, verdict.nord, record,
         work.verify, nullptr, nullptr, calibration_parts);
  verdict.final.crsq = record[verify_rsq_slot];
  verdict.final.cvre = record[verify_cvre_slot];
  verdict.final.rmse = record[verify_residual_sd_slot];
  verify(recon, in.nest.first, in.climate, in.clim_first, verification, 0, verdict.nord, record,
         work.verify, nullptr, nullptr, verification_parts);
  verdict.final.vrsq = record[verify_rsq_slot];
  verdict.final.vrr = record[verify_robust_rsq_slot];
  verdict.final.vre = record[verify_re_slot];
  verdict.final.vce = record[verify_ce_slot];
  // Record positions 4 and 5 are copied unchanged; store_accepted_nest keeps them in stats slots 7
  // and 8.
  verdict.final.slot5 = record[4];
  verdict.final.slot6 = record[5];
  if (in.detail_print) {
    const Arg args[] = {verdict.final.crsq, verdict.final.cvre, verdict.final.vrsq,
                        verdict.final.vrr,  verdict.final.vre,  verdict.final.vce};
    stats_line().write_to(listing, args);
  }
  // Reached only after every check above has passed.
  verdict.outcome = NestVerdict::Outcome::accepted;
  return verdict;
}

}  // namespace quorvane
