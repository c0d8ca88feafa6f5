// Nest verification, rewhitening and reddening, and the acceptance test.
//
// `verify_nest` turns the calibrated components of one nest into its
// reconstruction and judges it. It builds the reconstruction of every model
// order 1..NORD and verifies each over the verification years when the
// listing shows it or backtracking compares it; with backtracking it keeps
// the order of the best signed verification r squared (the smaller order on
// a tie). When the chronologies are prewhitened the
// reconstruction is rewhitened with an AR model of the climate model's order
// and measured white; when the climate is prewhitened it is reddened again
// with the climate's own AR model, so that it carries the climate's
// persistence. The red reconstruction is then regressed on the climate of
// the pass over the calibration years: an accepted nest is brought to climate
// units and re-centred on the climate's calibration mean, and its final
// calibration and verification statistics are taken.
//
// Outcomes (`NestVerdict::outcome`):
//   accepted   the reconstruction is in climate units; every statistic set.
//   rejected   the reconstruction holds -99.999 in every nest year; the white
//              statistics are what was computed, the final ones -9.99.
// A nest is rejected when its acceptance probability is not a number, and
// also where the test would divide by zero: a calibration of two years or
// fewer, a reconstruction without spread over the calibration years, a
// backtracking that finds no order to keep (every verification r squared not
// a number), a verification period outside the nest years, and a
// rewhitening that cannot be computed (no year of the climate AR window in
// the nest, or residuals that are not numbers). Each of these writes a
// listing line saying why.
//
// Work storage is the caller's and grows to the longest nest seen; the
// order loop reuses it and allocates nothing after that.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "methods/autoregressive.hpp"
#include "methods/series_views.hpp"
#include "methods/verification.hpp"

namespace quorvane {

// The reconstruction value of a rejected nest.
inline constexpr float rejected_recon = -99.999f;

struct VerificationInputs {
  int number = 0;  // the nest number (1-based), as the model lines show it
  YearSpan nest;   // IFYR, ILYR
  YearSpan calibration;
  YearSpan verification;
  // Nest years by components: the unit-variance scores.
  MatrixView<const float> unit_pc_scores;
  // The calibration correlation of each candidate (by component number,
  // 0-based) and the candidates in entry order (component numbers, 0-based).
  std::span<const float> candidate_r;
  std::span<const int> entry_order;
  int nord = 0;  // the order chosen by the regression, at least 1
  // The standardised predictand and the climate column of the pass, both
  // from `clim_first`.
  std::span<const float> predictand;
  std::span<const float> climate;
  int clim_first = 0;
  bool backtracking = false;  // "YES"
  bool rewhiten = false;      // the chronologies are prewhitened
  bool redden = false;        // the climate is prewhitened
  // The climate AR model of the month and pass and the requested fitting
  // window (IFYPW, ILYPW).
  const ar_coefficients* climate_model = nullptr;
  YearSpan climate_window;
  bool detail_print = false;
  bool first_pass = false;  // Kboot = 1
};

// The white statistics shown in the model lines.
struct WhiteStats {
  float wrsq = statistic_missing, wcvre = statistic_missing, wr2 = statistic_missing;
  float wrr = statistic_missing, wre = statistic_missing, wce = statistic_missing;
};

// The final statistics of an accepted nest.
struct FinalStats {
  float crsq = statistic_missing, cvre = statistic_missing, rmse = statistic_missing;
  float vrsq = statistic_missing, vrr = statistic_missing, vre = statistic_missing;
  float vce = statistic_missing;
  // Entries 5 and 6 of the final verification record (zeros).
  float slot5 = 0.0f, slot6 = 0.0f;
};

struct NestVerdict {
  enum class Outcome { accepted, rejected };
  Outcome outcome = Outcome::rejected;
  int nord = 0;  // after backtracking
  WhiteStats white;
  FinalStats final;
  // Calibration mean and standard deviation of the climate column (step of
  // the re-centring), the scaling target of SCALE 2.
  float climate_mean = 0.0f;
  float climate_sd = 0.0f;
  // Acceptance regression of the climate on the red reconstruction.
  float r = 0.0f, intercept = 0.0f, slope = 0.0f, p = 1.0f;
  // One value per nest year, in the caller's work storage.
  std::span<float> recon;

  bool accepted() const { return outcome == Outcome::accepted; }
};

struct NestVerificationWork {
  std::vector<float> order_recon, working, reversed, back, red_work;
  VerifyWork verify;
  ArWork ar;
  ar_coefficients fitted{};
};

// Verifies, whitens, reddens and tests one nest (NORD of at least 1). Appends
// the nest's report lines to `listing` (with `detail_print`; the rewhitening
// lines and the best-verified line in the first pass only).
NestVerdict verify_nest(const VerificationInputs& in, NestVerificationWork& work,
                        std::string& listing);

}  // namespace quorvane
