#include "run/nest_verification.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// A nest of 1951-2000 calibrated on 1971-2000 and verified on 1951-1970.
// Component 0 is the climate signal itself; component 1 is small over the
// calibration years and large noise over the verification years, so adding
// it lowers the verification r squared.
struct VerifyFixture {
  std::vector<float> scores, predictand, climate, candidate_r{0.8f, 0.3f};
  std::vector<int> entry{0, 1};
  ar_coefficients model{};
  VerificationInputs in;
  NestVerificationWork work;
  std::string listing;

  explicit VerifyFixture(float noise = 3.0f) {
    const int n = 50;
    scores.resize(2 * n);
    for (int j = 0; j < n; ++j) {
      const float t = static_cast<float>(j);
      const float s = std::sin(0.7f * t) + 0.3f * std::cos(1.9f * t);
      predictand.push_back(s);
      climate.push_back(3.0f * s + 10.0f);
      scores[static_cast<std::size_t>(j)] = s;
      scores[static_cast<std::size_t>(n + j)] = std::cos(2.3f * t) * (j < 20 ? noise : 0.1f);
    }
    in.number = 1;
    in.nest = {1951, 2000};
    in.calibration = {1971, 2000};
    in.verification = {1951, 1970};
    in.unit_pc_scores = MatrixView<const float>(scores.data(), n, 2, n);
    in.candidate_r = candidate_r;
    in.entry_order = entry;
    in.nord = 2;
    in.predictand = predictand;
    in.climate = climate;
    in.clim_first = 1951;
    in.climate_model = &model;
    in.climate_window = {1971, 2000};
    in.detail_print = true;
    in.first_pass = true;
  }
  NestVerdict run() { return verify_nest(in, work, listing); }
};

bool has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

TEST(VerifyNest, BacktrackingKeepsTheBestVerifiedOrder) {
  struct Case {
    const char* what;
    bool backtracking;
    float noise;
    int nord;
    bool best_line;
  };
  const Case cases[] = {
      {"backtracking drops the noisy component", true, 3.0f, 1, true},
      {"without backtracking the regression's order stands", false, 3.0f, 2, false},
      {"an equal r squared keeps the smaller order", true, 0.0f, 1, true},
  };
  for (const Case& c : cases) {
    VerifyFixture f(c.noise);
    if (c.noise == 0.0f) std::fill(f.scores.begin() + 50, f.scores.end(), 0.0f);
    f.in.backtracking = c.backtracking;
    const NestVerdict v = f.run();
    EXPECT_TRUE(v.accepted()) << c.what;
    EXPECT_EQ(v.nord, c.nord) << c.what;
    EXPECT_EQ(has(f.listing, "BEST VERIFIED, MOST PARSIMONIOUS, RSQ MODEL WILL BE USED FOR "
                             "RECONSTRUCTION ORDER:  1"),
              c.best_line)
        << c.what;
    // No AR modelling: no rewhitening or reddening lines.
    EXPECT_FALSE(has(f.listing, "AUTOREGRESSIVELY")) << c.what;
  }
}

// The orders are verified only when backtracking or the detailed listing
// reads them, but the statistics of the chosen order are printed in every
// pass: each must be computed, and the same, whatever reads the orders.
TEST(VerifyNest, ChosenOrderStatisticsDoNotDependOnWhatReadsTheOrders) {
  const auto fields = [](const NestVerdict& v) {
    return std::vector<float>{v.white.wrsq, v.white.wcvre, v.white.wr2, v.white.wrr, v.white.wre,
                              v.white.wce,  v.final.crsq,  v.final.cvre, v.final.rmse, v.final.vrsq,
                              v.final.vrr,  v.final.vre,   v.final.vce};
  };
  for (bool backtracking : {true, false}) {
    std::vector<float> detailed;
    for (bool detail_print : {true, false}) {
      VerifyFixture f;
      f.in.backtracking = backtracking;
      f.in.detail_print = detail_print;
      const NestVerdict v = f.run();
      ASSERT_TRUE(v.accepted()) << backtracking << detail_print;
      const std::vector<float> got = fields(v);
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NE(got[i], statistic_missing) << "field " << i << " " << backtracking << detail_print;
      }
      if (detail_print) {
        detailed = got;
      } else {
        EXPECT_EQ(got, detailed) << backtracking;
      }
      // Order 1 (the signal itself) matches the climate exactly, so its
      // robust r squared is 1 too.
      if (backtracking) {
        EXPECT_NEAR(v.white.wrr, 1.0f, 1e-4f);
        EXPECT_NEAR(v.final.vrr, 1.0f, 1e-4f);
      }
    }
  }
}

TEST(VerifyNest, AcceptedNestIsInClimateUnits) {
  VerifyFixture f;
  f.in.backtracking = true;
  const NestVerdict v = f.run();
  ASSERT_TRUE(v.accepted());
  // Order 1 is 0.8 x the signal, so the climate 3 s + 10 is recovered exactly.
  for (int j : {0, 20, 49}) EXPECT_NEAR(v.recon[static_cast<std::size_t>(j)], f.climate[static_cast<std::size_t>(j)], 2e-4f);
  EXPECT_NEAR(v.final.crsq, 1.0f, 1e-4f);
  EXPECT_NEAR(v.final.vrsq, 1.0f, 1e-4f);
  EXPECT_NEAR(v.final.rmse, 0.0f, 1e-3f);
  // Without AR the white statistics are those of the unwhitened order 1
  // against the standardised predictand, which it matches perfectly.
  EXPECT_NEAR(v.white.wrsq, 1.0f, 1e-4f);
  EXPECT_NEAR(v.white.wr2, 1.0f, 1e-4f);
  EXPECT_EQ(v.p, 0.0f);
}

TEST(VerifyNest, ConstantReconstructionIsRejected) {
  for (bool backtracking : {true, false}) {
    VerifyFixture f;
    std::fill(f.scores.begin(), f.scores.end(), 0.0f);
    f.in.backtracking = backtracking;
    const NestVerdict v = f.run();
    EXPECT_FALSE(v.accepted()) << backtracking;
    for (float x : v.recon) ASSERT_EQ(x, rejected_recon);
    EXPECT_EQ(v.final.crsq, statistic_missing);
    EXPECT_TRUE(has(f.listing, "==> NEST   1 REJECTED: NO VARIANCE IN THE CALIBRATION PERIOD"));
  }
}

TEST(VerifyNest, ReddeningFollowsTheClimateModel) {
  VerifyFixture f;
  f.in.redden = true;
  f.model[0] = 0.5f;
  f.model[ar_order_slot] = 1.0f;
  f.in.nord = 1;
  const NestVerdict v = f.run();
  ASSERT_TRUE(v.accepted());
  // By hand: the white series w = 0.8 s; reversed and reddened from 0,
  // y(t) = w_rev(t) + 0.5 y(t-1); the back-cast before the first year is
  // 0.5 times the forward copy's first value; then z(t) = w(t) + 0.5 z(t-1)
  // from that start. The accepted reconstruction is an affine map of z.
  const int n = 50;
  std::vector<float> w(n), y(n), z(n);
  for (int j = 0; j < n; ++j) w[j] = 0.8f * f.scores[static_cast<std::size_t>(j)];
  float prev = 0.0f;
  for (int j = 0; j < n; ++j) prev = y[j] = w[n - 1 - j] + 0.5f * prev;
  prev = 0.5f * y[n - 1];
  for (int j = 0; j < n; ++j) prev = z[j] = w[j] + 0.5f * prev;
  const float slope = (v.recon[49] - v.recon[0]) / (z[49] - z[0]);
  for (int j = 1; j < n; ++j) {
    EXPECT_NEAR(v.recon[static_cast<std::size_t>(j)] - v.recon[0], slope * (z[j] - z[0]), 2e-3f) << j;
  }
  EXPECT_TRUE(has(f.listing, "==> AUTOREGRESSIVELY REDDEN TREE-RING RECONSTRUCTION:  1951 2000"));
  EXPECT_TRUE(has(f.listing, "      1    1971   2000    1    0.500"));
}

TEST(VerifyNest, ShortNestReddenedWithOrderTwo) {
  // Three years, a climate model of order 2: two back-cast start values.
  std::vector<float> scores{1.0f, -0.5f, 0.25f}, target{1.0f, -0.4f, 0.3f}, climate{5.0f, 2.0f, 4.0f};
  std::vector<float> r{0.9f};
  std::vector<int> entry{0};
  ar_coefficients model{};
  model[0] = 0.4f;
  model[1] = 0.2f;
  model[ar_order_slot] = 2.0f;
  VerificationInputs in;
  in.number = 3;
  in.nest = {1998, 2000};
  in.calibration = in.verification = {1998, 2000};
  in.unit_pc_scores = MatrixView<const float>(scores.data(), 3, 1, 3);
  in.candidate_r = r;
  in.entry_order = entry;
  in.nord = 1;
  in.predictand = target;
  in.climate = climate;
  in.clim_first = 1998;
  in.redden = true;
  in.climate_model = &model;
  in.climate_window = {1998, 2000};
  NestVerificationWork work;
  std::string listing;
  const NestVerdict v = verify_nest(in, work, listing);
  EXPECT_TRUE(v.accepted());
  for (float x : v.recon) EXPECT_TRUE(std::isfinite(x));
}

TEST(VerifyNest, RewhiteningOutsideTheNestIsRejected) {
  VerifyFixture f;
  f.in.rewhiten = true;
  f.in.climate_window = {1900, 1940};
  f.model[ar_order_slot] = 1.0f;
  f.model[0] = 0.5f;
  const NestVerdict v = f.run();
  EXPECT_FALSE(v.accepted());
  EXPECT_TRUE(has(f.listing, "REJECTED: REWHITENING WINDOW OUTSIDE THE NEST YEARS"));
  EXPECT_EQ(v.recon[0], rejected_recon);
}

}  // namespace
}  // namespace quorvane
