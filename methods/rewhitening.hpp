// Rewhitening diagnostics: what autoregressive rewhitening does to a
// reconstruction and to its agreement with the climate.
//
// `rewhite` fits an AR model to the reconstruction's calibration years,
// replaces the whole reconstruction by its AR residuals, rescales them to
// the climate by the regression of the climate on them over the calibration
// years, and reports the calibration and verification statistics before,
// after the whitening and after the rescaling (with the autocorrelation
// structure when a listing is given). The run whitens and reddens its nests
// itself; this is a stand-alone diagnostic.
//
// The statistics are the Pearson and robust correlations over the
// calibration and the verification years, and the RE and CE of the
// reconstruction as an estimate of the climate over the verification years
// against the calibration mean. A robust correlation that cannot be computed
// is the -9.99 flag and is printed as the flag, not squared. Periods outside
// the series are refused (std::invalid_argument).
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "methods/autoregressive.hpp"
#include "methods/verification.hpp"

namespace quorvane {

struct RewhiteStatistics {
  float calib_r = 0;
  float calib_robust_r = 0;
  float verif_r = 0;
  float verif_robust_r = 0;
  float re = 0;
  float ce = 0;
};

struct RewhiteReport {
  int order = 0;                               // of the AR model fitted
  std::array<float, ar_slots> coefficients{};  // its first `order` are the model
  RewhiteStatistics before, whitened, rescaled;
};

// Work storage of `rewhite`, grown to the longest series seen.
struct RewhiteWork {
  std::vector<float> window, copy, residuals, burg1, burg2, burgm, robust1, robust2;
};

// x: the reconstruction from year x_first, replaced by the rescaled
// residual series; y: the climate from year y_first. The calibration years
// must lie within x and y, the verification years too. order_request 0
// gives order 0 (the residuals are x less its mean), a positive value that
// order (at most 9). With `listing` the diagnostic lines are appended.
RewhiteReport rewhite(std::span<float> x, int x_first, std::span<const float> y, int y_first,
                      const VerifyPeriods& periods, int order_request, RewhiteWork& work,
                      std::string* listing = nullptr);

}  // namespace quorvane
