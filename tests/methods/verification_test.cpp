#include "methods/verification.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "numerics/correlation.hpp"
#include "numerics/distributions.hpp"

namespace quorvane {
namespace {

// o = 1, 2, 3, 4 estimated by e = 1.5, 2, 2.5, 4.5 about cm = 2:
// d_o = (-1, 0, 1, 2), d_e = (-0.5, 0, 0.5, 2.5); SO = 6, SE = 6.75,
// SOE = 6, SSE = 0.75, mo = 0.5, me = 0.625.
// T1 = 2*4*0.5*0.625/6 = 5/12, T2 = -6.75/6 = -1.125,
// T3 = 2*(6 - 1.25)/6 = 19/12; RE = 1 - 0.75/6 = 0.875.
// About its own mean 2.5, o has a sum of squares of 5: CE = 1 - 0.75/5 = 0.85.
TEST(Rece, ThreeTermsAndCoefficientOfEfficiencyByHand) {
  const std::vector<float> o = {1, 2, 3, 4};
  const std::vector<float> e = {1.5f, 2, 2.5f, 4.5f};
  const ReductionOfError s = rece(o, e, 2.0f);
  EXPECT_FLOAT_EQ(s.t1, 5.0f / 12.0f);
  EXPECT_FLOAT_EQ(s.t2, -1.125f);
  EXPECT_FLOAT_EQ(s.t3, 19.0f / 12.0f);
  EXPECT_FLOAT_EQ(s.re, 0.875f);
  EXPECT_FLOAT_EQ(s.ce, 0.85f);
}

TEST(Rece, ZeroReferenceSumsAreMissing) {
  struct Case {
    const char* what;
    std::vector<float> o, e;
    float cm;
    float re, ce;
  };
  const Case cases[] = {
      // Every observation equals the reference: RE has no denominator, nor
      // has CE (no spread about their own mean either).
      {"observations equal to the reference mean", {2, 2, 2}, {1, 2, 3}, 2.0f,
       statistic_missing, statistic_missing},
      // Constant observations away from the reference: SO = 3, SSE = 0 gives
      // RE = 1, but CE has nothing to measure against.
      {"constant observations", {3, 3, 3}, {3, 3, 3}, 2.0f, 1.0f, statistic_missing},
  };
  for (const Case& c : cases) {
    const ReductionOfError s = rece(c.o, c.e, c.cm);
    EXPECT_FLOAT_EQ(s.re, c.re) << c.what;
    EXPECT_FLOAT_EQ(s.ce, c.ce) << c.what;
  }
}

// The leave-one-out residual of a simple regression is e_i / (1 - h_ii),
// with e_i the full-fit residual and h_ii = 1/n + a_i^2 / Suu its leverage:
// an identity that needs no refit.
TEST(Crosval, HeldOutPredictionsFollowTheLeverageIdentity) {
  const std::vector<float> u = {0.3f, 1.2f, -0.7f, 2.5f, 0.9f, -1.4f, 0.1f, 1.8f, -0.2f, 0.6f};
  const std::vector<float> v = {0.5f, 0.9f, -0.2f, 2.9f, 0.4f, -1.0f, 0.6f, 1.1f, 0.3f, 0.2f};
  const int n = static_cast<int>(u.size());
  double mu = 0, mv = 0;
  for (int i = 0; i < n; ++i) {
    mu += u[i];
    mv += v[i];
  }
  mu /= n;
  mv /= n;
  double suu = 0, suv = 0, so = 0;
  for (int i = 0; i < n; ++i) {
    suu += (u[i] - mu) * (u[i] - mu);
    suv += (u[i] - mu) * (v[i] - mv);
    so += (v[i] - mv) * (v[i] - mv);
  }
  const double slope = suv / suu;
  double sse = 0;
  for (int i = 0; i < n; ++i) {
    const double a = u[i] - mu;
    const double residual = v[i] - (mv + slope * a);
    const double leverage = 1.0 / n + a * a / suu;
    const double held_out = residual / (1.0 - leverage);
    sse += held_out * held_out;
  }
  const double expected = 1.0 - sse / so;

  std::vector<float> work(n);
  for (int lost : {0, 1}) {
    const CrossValidation cv = crosval(u, v, lost, work);
    EXPECT_NEAR(cv.cvre, expected, 2e-6) << "lost " << lost;
    // Standard deviation of u - v with n - 1 - lost in the divisor.
    double md = 0;
    for (int i = 0; i < n; ++i) md += u[i] - v[i];
    md /= n;
    double sd = 0;
    for (int i = 0; i < n; ++i) sd += (u[i] - v[i] - md) * (u[i] - v[i] - md);
    sd = std::sqrt(sd / (n - 1 - lost));
    EXPECT_NEAR(cv.sd, sd, 1e-6) << "lost " << lost;
  }
}

// The held-out fits of the Part done literally: pearsn on the other pairs.
double direct_crosval(const std::vector<float>& u, const std::vector<float>& v) {
  const std::size_t n = u.size();
  std::vector<float> pu, pv;
  double mv = 0;
  for (float x : v) mv += x;
  mv /= static_cast<double>(n);
  double sse = 0, so = 0;
  for (std::size_t i = 0; i < n; ++i) {
    pu.clear();
    pv.clear();
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      pu.push_back(u[j]);
      pv.push_back(v[j]);
    }
    const Pearson line = pearsn(pu, pv);
    const double prediction = line.intercept + line.slope * u[i];
    sse += (v[i] - prediction) * (v[i] - prediction);
    so += (v[i] - mv) * (v[i] - mv);
  }
  return 1.0 - sse / so;
}

TEST(Crosval, AgreesWithRefitsIncludingFlatOthers) {
  struct Case {
    const char* what;
    std::vector<float> u, v;
  };
  const Case cases[] = {
      {"ordinary pairs", {1, 3, 2, 5, 4, 7, 6}, {2, 1, 4, 3, 6, 5, 8}},
      // Holding out the 5 leaves u without spread: that year is predicted by
      // the mean of the other v, as pearsn's flat line gives.
      {"one year carries all the spread of u", {0, 0, 0, 5}, {1, 2, 4, 3}},
      {"two pairs", {1, 2}, {3, 7}},
  };
  for (const Case& c : cases) {
    std::vector<float> work(c.u.size());
    EXPECT_NEAR(crosval(c.u, c.v, 0, work).cvre, direct_crosval(c.u, c.v), 1e-5) << c.what;
  }
  std::vector<float> work(1);
  EXPECT_FLOAT_EQ(crosval(std::vector<float>{1}, std::vector<float>{2}, 0, work).cvre,
                  statistic_missing);
}

// Each held-out year is predicted by the single-precision pearsn line of the
// other years, a + b u(i) in single precision, and the predictions are scored
// by rece about the mean of all v: the same arithmetic step by step, so the
// CVRE agrees to the last bit, not only to a tolerance.
TEST(Crosval, SinglePrecisionRefitsToTheLastBit) {
  struct Case {
    const char* what;
    int n;
    unsigned seed;
    float signal;
  };
  const Case cases[] = {
      {"fifty years, strong relation", 50, 7u, 0.9f},
      {"thirty-six years, weak relation", 36, 11u, 0.2f},
      {"eighty years, moderate relation", 80, 23u, 0.6f},
      {"twelve years", 12, 5u, 0.7f},
  };
  for (const Case& c : cases) {
    // A small congruential generator gives fixed, irregular series.
    unsigned state = c.seed;
    auto next = [&state]() {
      state = state * 1103515245u + 12345u;
      return static_cast<float>((state >> 8) % 20001u) / 10000.0f - 1.0f;
    };
    std::vector<float> u(static_cast<std::size_t>(c.n)), v(u.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
      u[i] = 3.0f * next() + 0.37f;
      v[i] = c.signal * u[i] + next() - 0.11f;
    }
    std::vector<float> predictions(u.size()), pu, pv;
    for (std::size_t i = 0; i < u.size(); ++i) {
      pu.clear();
      pv.clear();
      for (std::size_t j = 0; j < u.size(); ++j) {
        if (j == i) continue;
        pu.push_back(u[j]);
        pv.push_back(v[j]);
      }
      const Pearson line = pearsn(pu, pv);
      predictions[i] = line.intercept + line.slope * u[i];
    }
    float mean_v = 0;
    for (float x : v) mean_v += x;
    mean_v /= static_cast<float>(c.n);
    const float expected = rece(v, predictions, mean_v).re;
    std::vector<float> work(u.size());
    EXPECT_EQ(crosval(u, v, 0, work).cvre, expected) << c.what;
  }
}

TEST(OneTailedP, Table) {
  // r = 0.5 over 3 years: t = 0.5 / sqrt(0.75 / 1) = 1/sqrt(3) with one
  // degree of freedom, whose exact two-sided tail is 1 - (2/pi) atan(t) = 2/3.
  const float t = 1.0f / std::sqrt(3.0f);
  struct Case {
    const char* what;
    float r;
    int n;
    float p;
  };
  const Case cases[] = {
      {"negative", -0.5f, 10, 1.0f},
      {"zero", 0.0f, 10, 1.0f},
      {"robust flag", robust_missing, 10, 1.0f},
      {"too few years", 0.9f, 2, 1.0f},
      {"perfect", 1.0f, 10, 0.0f},
      {"three years use one degree of freedom", 0.5f, 3, 0.5f * prob(2, t, 1, 0)},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(one_tailed_p(c.r, c.n), c.p) << c.what;
  EXPECT_NEAR(one_tailed_p(0.5f, 3), 1.0f / 3.0f, 0.02f);
}

// Climate of 1950-1959: calibration 1950-1954, verification 1955-1959.
struct Fixture {
  std::vector<float> y = {0.5f, -1.0f, 1.5f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 4.0f, -0.5f};
  int y_first = 1950;
  VerifyPeriods periods{1950, 5, 1955, 5};
  float calib_mean = 0.4f;  // (0.5 - 1 + 1.5 + 0 + 1) / 5
};

TEST(Verify, IdenticalReconstructionSetsEveryMark) {
  Fixture f;
  verify_record record{2, 7, 0, 0, 9, 9, 0, 0};
  VerifyWork work;
  std::string listing;
  verify(f.y, f.y_first, f.y, f.y_first, f.periods, 0, 1, record, work, &listing);
  EXPECT_NEAR(record[verify_rsq_slot], 1.0f, 1e-6f);
  EXPECT_NEAR(record[verify_robust_rsq_slot], 1.0f, 1e-6f);
  EXPECT_NEAR(record[verify_re_slot], 1.0f, 1e-6f);
  EXPECT_NEAR(record[verify_ce_slot], 1.0f, 1e-6f);
  EXPECT_EQ(record[4], 0.0f);
  EXPECT_EQ(record[5], 0.0f);
  EXPECT_EQ(record[verify_residual_sd_slot], 0.0f);
  // 18 blanks, step and component in five columns each, one blank, four
  // values of nine columns each followed by its mark.
  EXPECT_EQ(listing, std::string(18, ' ') + "    2    7 " + "    1.000*" + "    1.000*" +
                         "    1.000*" + "    1.000*" + "\n");
}

TEST(Verify, ReusedWorkFollowsAClimateChangedInPlace) {
  // One work serves every order, nest and pass; when the climate buffer is
  // refilled in place, the robust correlation must follow the new values and
  // match a fresh work to the bit.
  Fixture f;
  std::vector<float> x = f.y;
  x[6] += 0.7f;
  x[8] -= 0.4f;
  std::vector<float> y = f.y;
  VerifyWork reused;
  verify_record first{1, 1, 0, 0, 0, 0, 0, 0};
  verify(x, f.y_first, y, f.y_first, f.periods, 0, 1, first, reused);
  verify_record again = first;
  verify(x, f.y_first, y, f.y_first, f.periods, 0, 1, again, reused);
  EXPECT_EQ(again, first);

  y[7] += 1.25f;
  y[9] -= 0.5f;
  verify_record changed{1, 1, 0, 0, 0, 0, 0, 0};
  verify(x, f.y_first, y, f.y_first, f.periods, 0, 1, changed, reused);
  VerifyWork fresh;
  verify_record expected{1, 1, 0, 0, 0, 0, 0, 0};
  verify(x, f.y_first, y, f.y_first, f.periods, 0, 1, expected, fresh);
  EXPECT_EQ(changed, expected);
  EXPECT_NE(changed[verify_robust_rsq_slot], first[verify_robust_rsq_slot]);
}

TEST(Verify, ReusedWorkFollowsTwoAlternatingClimates) {
  // A nest is verified against the standardised predictand and then against
  // the climate column, nest after nest: one work must give what a fresh work
  // gives for each, also once one of the two has been refilled in place.
  Fixture f;
  std::vector<float> x = f.y;
  x[6] += 0.7f;
  x[8] -= 0.4f;
  std::vector<float> first = f.y;
  std::vector<float> second = f.y;
  for (float& v : second) v = 2.0f * v - 0.25f;
  second[7] += 1.5f;
  VerifyWork reused;
  auto check = [&](const std::vector<float>& y, const char* what) {
    verify_record record{1, 1, 0, 0, 0, 0, 0, 0};
    verify(x, f.y_first, y, f.y_first, f.periods, 0, 1, record, reused);
    VerifyWork fresh;
    verify_record expected{1, 1, 0, 0, 0, 0, 0, 0};
    verify(x, f.y_first, y, f.y_first, f.periods, 0, 1, expected, fresh);
    EXPECT_EQ(record, expected) << what;
    return record;
  };
  const verify_record a = check(first, "first climate");
  const verify_record b = check(second, "second climate");
  EXPECT_NE(a[verify_robust_rsq_slot], b[verify_robust_rsq_slot]);
  check(first, "first climate again");
  check(second, "second climate again");
  first[8] += 2.0f;
  const verify_record changed = check(first, "first climate refilled");
  EXPECT_NE(changed[verify_robust_rsq_slot], a[verify_robust_rsq_slot]);
  check(second, "second climate after the refill");
}

TEST(Verify, ReconstructionAtTheCalibrationMean) {
  Fixture f;
  std::vector<float> x(10, f.calib_mean);
  verify_record record{1, 1, 0, 0, 0, 0, 0, 0};
  VerifyWork work;
  std::string listing;
  verify(x, f.y_first, f.y, f.y_first, f.periods, 0, 1, record, work, &listing);
  EXPECT_EQ(record[verify_rsq_slot], 0.0f);
  EXPECT_EQ(record[verify_robust_rsq_slot], robust_missing);
  EXPECT_NEAR(record[verify_re_slot], 0.0f, 1e-6f);
  EXPECT_LE(record[verify_ce_slot], 0.0f);
  // No mark at all: the RE of 0 is no skill.
  EXPECT_EQ(listing.find('*'), std::string::npos);
}

TEST(Verify, HandComputedVerificationWithOffsetReconstruction) {
  // The reconstruction starts in 1953; verified years 1955-1958 hold y =
  // 1, 2, 3, 4 and x = 1.5, 2, 2.5, 4.5 (the rece example), and the
  // calibration years 1950-1951 have y = 0, 4, so cm = 2: RE = 0.875,
  // CE = 0.85. r: Sxy = 4.75, Sxx = 5.1875, Syy = 5, r = 0.932673.
  const std::vector<float> y = {0, 4, 9, 9, 9, 1, 2, 3, 4};
  const std::vector<float> x = {9, 9, 1.5f, 2, 2.5f, 4.5f};
  verify_record record{3, 4, 0, 0, 0, 0, 0, 0};
  VerifyWork work;
  std::string listing;
  verify(x, 1953, y, 1950, VerifyPeriods{1950, 2, 1955, 4}, 0, 0, record, work, &listing);
  const double r = 4.75 / std::sqrt(5.1875 * 5.0);
  EXPECT_NEAR(record[verify_rsq_slot], r * r, 1e-6);
  EXPECT_FLOAT_EQ(record[verify_re_slot], 0.875f);
  EXPECT_FLOAT_EQ(record[verify_ce_slot], 0.85f);
  // CVRE: the climate predicts the reconstruction.
  std::vector<float> cv_work(4);
  const CrossValidation cv = crosval(std::vector<float>{1, 2, 3, 4},
                                     std::vector<float>{1.5f, 2, 2.5f, 4.5f}, 0, cv_work);
  EXPECT_EQ(record[verify_cvre_slot], cv.cvre);
  // Residual sd of y - x = (-0.5, 0, 0.5, -0.5): mean -0.125, squares 0.6875 / 3.
  EXPECT_NEAR(record[verify_residual_sd_slot], std::sqrt(0.6875 / 3.0), 1e-6);
  // t = 3.6565 with 2 degrees of freedom: one-tailed p about 0.034, marked.
  EXPECT_EQ(listing.substr(18, 20), "    3    4     0.870");
  EXPECT_EQ(listing[38], '*');
}

TEST(Verify, NegativeCorrelationKeepsItsSignAndNoMark) {
  // Centred x = (1, -1, 0, 0) and y = (-1, 0, 1, 0): r = -1 / (sqrt 2 sqrt 2).
  const std::vector<float> y = {5, 5, 4, 5, 6, 5};
  const std::vector<float> x = {0, 0, 3, 1, 2, 2};
  verify_record record{1, 1, 0, 0, 0, 0, 0, 0};
  VerifyWork work;
  std::string listing;
  verify(x, 2000, y, 2000, VerifyPeriods{2000, 2, 2002, 4}, 0, 0, record, work, &listing);
  EXPECT_FLOAT_EQ(record[verify_rsq_slot], -0.25f);
  EXPECT_EQ(listing.substr(18 + 11, 10), "   -0.250 ");
}

TEST(Verify, FloorOfReAndCe) {
  Fixture f;
  std::vector<float> x(10, 500.0f);
  x[7] = 600.0f;  // some spread, so that the correlations are defined
  verify_record record{1, 1, 0, 0, 0, 0, 0, 0};
  VerifyWork work;
  verify(x, f.y_first, f.y, f.y_first, f.periods, 0, 1, record, work);
  EXPECT_EQ(record[verify_re_slot], re_floor);
  EXPECT_EQ(record[verify_ce_slot], re_floor);
}

TEST(Verify, BiweightReferenceMean) {
  // Calibration 0, 1, 2, 3, 100: the arithmetic mean 21.2 lies far from
  // the biweight location, which the outlier barely moves.
  const std::vector<float> y = {0, 1, 2, 3, 100, 1, 2, 3};
  const std::vector<float> x = {0, 0, 0, 0, 0, 1.2f, 1.9f, 3.1f};
  std::vector<float> copy = {0, 1, 2, 3, 100};
  const float location = xbiwt(copy).location;
  const ReductionOfError expected =
      rece(std::vector<float>{1, 2, 3}, std::vector<float>{1.2f, 1.9f, 3.1f}, location);
  verify_record record{1, 1, 0, 0, 0, 0, 0, 0};
  VerifyWork work;
  verify(x, 0, y, 0, VerifyPeriods{0, 5, 5, 3}, 1, 0, record, work);
  EXPECT_EQ(record[verify_re_slot], expected.re);
}

TEST(Verify, DumpShowsYearsPositionsAndData) {
  Fixture f;
  verify_record record{1, 1, 0, 0, 0, 0, 0, 0};
  VerifyWork work;
  std::string dump;
  verify(f.y, f.y_first, f.y, f.y_first, VerifyPeriods{1950, 5, 1958, 2}, 0, 0, record, work,
         nullptr, &dump);
  EXPECT_EQ(dump,
            "\n In Verify:   1950  1959  1950  1950  1954  1958  1959\n"
            "                 0     0     8     8      0.40\n"
            "\n Verification data: \n"
            " 1958       4.000       4.000\n"
            " 1959      -0.500      -0.500\n");
}

TEST(Verify, PartsLeftOutAreMissingAndTheRestUnchanged) {
  // The record of every choice of parts against the full one: the slots of a
  // part left out hold the missing value, every other slot the same bits, and
  // a table line brings the robust r squared back because it shows it.
  Fixture f;
  std::vector<float> x = f.y;
  x[5] += 0.6f;
  x[7] -= 0.9f;
  x[9] += 1.3f;
  VerifyWork full_work;
  verify_record full{2, 3, 0, 0, 0, 0, 0, 0};
  std::string full_line;
  verify(x, f.y_first, f.y, f.y_first, f.periods, 0, 1, full, full_work, &full_line);
  ASSERT_NE(full[verify_robust_rsq_slot], statistic_missing);
  ASSERT_NE(full[verify_cvre_slot], statistic_missing);

  struct Case {
    const char* what;
    VerifyParts parts;
    bool line;
    bool robust_kept, cross_validation_kept;
  };
  const Case cases[] = {
      {"everything", {true, true}, false, true, true},
      {"robust only", {true, false}, false, true, false},
      {"cross-validation only", {false, true}, false, false, true},
      {"neither", {false, false}, false, false, false},
      {"neither, with a table line", {false, false}, true, true, false},
  };
  for (const Case& c : cases) {
    VerifyWork work;
    verify_record record{2, 3, 0, 0, 0, 0, 0, 0};
    std::string line;
    verify(x, f.y_first, f.y, f.y_first, f.periods, 0, 1, record, work, c.line ? &line : nullptr,
           nullptr, c.parts);
    for (int slot = 0; slot < 8; ++slot) {
      const bool robust = slot == verify_robust_rsq_slot;
      const bool cross_validation = slot == verify_cvre_slot || slot == verify_residual_sd_slot;
      const bool kept = (robust && c.robust_kept) || (cross_validation && c.cross_validation_kept) ||
                        (!robust && !cross_validation);
      EXPECT_EQ(record[static_cast<std::size_t>(slot)],
                kept ? full[static_cast<std::size_t>(slot)] : statistic_missing)
          << c.what << ", slot " << slot;
    }
    if (c.line) {
      EXPECT_EQ(line, full_line) << c.what;
    }
  }
}

TEST(Verify, RefusesPeriodsOutsideTheSeries) {
  Fixture f;
  verify_record record{};
  VerifyWork work;
  const VerifyPeriods outside[] = {
      {1949, 5, 1955, 5},  // calibration before the climate
      {1950, 5, 1956, 5},  // verification past the end
      {1950, 0, 1955, 5},  // empty calibration
      {1950, 5, 1955, 0},  // empty verification
  };
  for (const VerifyPeriods& p : outside) {
    EXPECT_THROW(verify(f.y, f.y_first, f.y, f.y_first, p, 0, 0, record, work),
                 std::invalid_argument);
  }
  // The reconstruction must cover the verified years.
  const std::vector<float> x(3, 0.0f);
  EXPECT_THROW(verify(x, 1955, f.y, f.y_first, f.periods, 0, 0, record, work),
               std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
