/*
 * Checks nest_regression against values worked out independently. The calibrate helper runs
 * nest_components and then nest_regression on one nest (1950-1969), and both append to a shared
 * listing. The tests cover the in-place standardisation of the predictand, the candidates'
 * correlations and entry order, the summed core depths and the leverage, and the paths that give
 * no model. The last tests cover the table of chronologies that write_chronology_table fills into
 * tr_used, and when that table is written.
 */
#include "run/nest_regression.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/run/nest_fixture.hpp"

namespace quorvane {
namespace {

using testing_nests::PoolFixture;
using testing_nests::wiggle;

// Nest 1950-1969, calibrated on 1950-1964 and verified on 1965-1969; the
// climate series starts in 1945.
const NestPeriods periods{{1950, 1964}, {1965, 1969}};
// The climate series starts five years before the nest, so year y sits at index y - 1945; the
// calibration years 1950-1964 are indices 5 to 19.
constexpr int clim_first = 1945;

// Gives 25 values for 1945-1969. They are built from the same wiggle phases (0 and 1) as the two
// chronologies, plus a smaller phase-2.5 term, so the predictand correlates with the predictors
// but not perfectly.
std::vector<float> climate_series() {
  std::vector<float> y;
  for (int year = clim_first; year <= 1969; ++year) {
    y.push_back(3.0f + 2.0f * (wiggle(year, 0.0f) + 0.5f * wiggle(year, 1.0f)) +
                0.4f * wiggle(year, 2.5f));
  }
  return y;
}

// Two full-length columns with screening correlations 0.7 and 0.4 and core depths 3 and 4.
PoolFixture two_chronologies() {
  PoolFixture fixture(1950, 1969);
  fixture.add(1950, 1969, 0.7f, [](int y) { return 1.0f + 0.2f * wiggle(y, 0.0f); }, 3);
  fixture.add(1950, 1969, 0.4f, [](int y) { return 1.0f + 0.3f * wiggle(y, 1.0f); }, 4);
  return fixture;
}

// climate starts as the raw series; nest_regression standardises it in place, so after a call it
// no longer holds the raw values.
struct Calibrated {
  NestComponents components;
  NestRegression regression;
  std::vector<float> climate = climate_series();
  std::string listing, console, tr_used;
};

// The nest always spans 1950-1969. number becomes the nest number, and table, when given, lets
// write_chronology_table fill tr_used.
void calibrate(const PoolFixture& fixture, Calibrated& c, RegressionSettings settings = {},
               const ChronologyTableInput* table = nullptr, int number = 1) {
  ComponentSettings component_settings;
  component_settings.detail_print = settings.detail_print;
  component_settings.month = "JJA";
  nest_components(fixture.view(), periods, {{1950, 1969}, number}, component_settings, c.components,
                  c.listing, c.console);
  nest_regression(c.components, {c.climate, clim_first}, periods, settings, c.regression, c.listing,
                  table, c.tr_used);
}

TEST(NestRegression, StandardisesThePredictandInPlaceAndOnlyOnce) {
  Calibrated c;
  const std::vector<float> raw = c.climate;
  calibrate(two_chronologies(), c);
  // Mean and sample standard deviation of the fifteen calibration years.
  double sum = 0, squares = 0;
  // Indices 5 to 19 are the fifteen calibration years; the sample standard deviation below divides
  // by 14.
  for (int t = 5; t < 20; ++t) sum += raw[static_cast<std::size_t>(t)];
  const double mean = sum / 15;
  for (int t = 5; t < 20; ++t) squares += (raw[static_cast<std::size_t>(t)] - mean) * (raw[static_cast<std::size_t>(t)] - mean);
  const double sd = std::sqrt(squares / 14);
  // Years outside the calibration, including 1945-1949 before the nest, are standardised with the
  // calibration mean and sd as well.
  for (std::size_t t = 0; t < raw.size(); ++t) {
    EXPECT_NEAR(c.climate[t], (raw[t] - mean) / sd, 1e-5) << "year " << clim_first + static_cast<int>(t);
  }
  // A second nest of the pass finds mean 0 and sd 1 and changes nothing.
  const std::vector<float> once = c.climate;
  // Runs again on the already standardised series, as a later nest of the same pass would.
  nest_regression(c.components, {c.climate, clim_first}, periods, {}, c.regression, c.listing, nullptr,
                  c.tr_used);
  for (std::size_t t = 0; t < raw.size(); ++t) EXPECT_NEAR(c.climate[t], once[t], 2e-6f);
}

TEST(NestRegression, CandidatesDepthsAndLeverageInClosedForm) {
  PoolFixture fixture(1950, 1969);
  // Depths 1 to 4 make the summed nest depth 10 in every year, checked below.
  for (int k = 0; k < 4; ++k) {
    fixture.add(1950, 1969, 0.5f, [k](int y) { return wiggle(y, 0.8f * static_cast<float>(k)); }, k + 1);
  }
  Calibrated c;
  RegressionSettings settings;
  settings.order_criterion = order_by_t;
  calibrate(fixture, c, settings);
  const NestComponents& nc = c.components;
  const NestRegression& nr = c.regression;
  ASSERT_GE(nc.pc_cutoff, 1);
  ASSERT_GE(nr.nord, 1);

  // r of each candidate's unit calibration scores with the standardised
  // predictand, in double precision; the entry order sorts r squared down.
  const int n = 15;
  for (int i = 0; i < nc.pc_cutoff; ++i) {
    double su = 0, sy = 0;
    for (int t = 0; t < n; ++t) {
      // unit_pc_scores is stored column by column, so data[i * nest_length + t] is row t of
      // component i, the same entry as unit_pc_scores()(t, i).
      su += nc.unit_pc_scores().data[i * nc.nest_length + t];
      sy += c.climate[static_cast<std::size_t>(5 + t)];
    }
    const double mu = su / n, my = sy / n;
    double suu = 0, syy = 0, suy = 0;
    for (int t = 0; t < n; ++t) {
      const double u = nc.unit_pc_scores()(t, i) - mu;
      const double y = c.climate[static_cast<std::size_t>(5 + t)] - my;
      suu += u * u;
      syy += y * y;
      suy += u * y;
    }
    EXPECT_NEAR(nr.candidate_r[static_cast<std::size_t>(i)], suy / std::sqrt(suu * syy), 1e-5);
  }
  // Each next entry has an r squared no larger than the one before, whatever the signs of the
  // correlations.
  for (int i = 0; i + 1 < nc.pc_cutoff; ++i) {
    const float a = nr.candidate_r[static_cast<std::size_t>(nr.entry_order[static_cast<std::size_t>(i)])];
    const float b = nr.candidate_r[static_cast<std::size_t>(nr.entry_order[static_cast<std::size_t>(i + 1)])];
    EXPECT_GE(a * a, b * b);
  }

  // Depths 1 + 2 + 3 + 4 in every nest year.
  for (int j = 0; j < nc.nest_length; ++j) EXPECT_EQ(nr.nest_cores[static_cast<std::size_t>(j)], 10.0f);

  // The raw scores are orthogonal over the calibration with sums of squares
  // n * eigenvalue, so the hat diagonal is sum over the selected components
  // of s(j)^2 / (n * eigenvalue); over the calibration it adds up to NORD.
  double trace = 0;
  for (int j = 0; j < nc.nest_length; ++j) {
    double h = 0;
    for (int i = 0; i < nr.nord; ++i) {
      const int cp = nr.entry_order[static_cast<std::size_t>(i)];
      const double s = nc.pc_scores()(j, cp);
      h += s * s / (n * nc.eigenvalues[static_cast<std::size_t>(cp)]);
    }
    EXPECT_NEAR(nr.leverage[static_cast<std::size_t>(j)], h, 1e-4) << "year " << 1950 + j;
    // Only the first 15 nest rows (1950-1964) are calibration years, so only they add to the
    // trace.
    if (j < n) trace += nr.leverage[static_cast<std::size_t>(j)];
  }
  EXPECT_NEAR(trace, nr.nord, 1e-3);
}

TEST(NestRegression, NoModelAndWhenItsFailureLinesAreDue) {
  struct Case {
    const char* what;
    bool last_nest;
    int n_accepted;
    bool due;
  };
  const Case cases[] = {
      {"last nest, nothing accepted", true, 0, true},
      {"last nest after an accepted one", true, 1, false},
      {"an earlier nest", false, 0, false},
  };
  for (const Case& k : cases) {
    Calibrated c;
    // A predictand without variance over the calibration years.
    for (int t = 5; t < 20; ++t) c.climate[static_cast<std::size_t>(t)] = 1.5f;
    RegressionSettings settings;
    settings.detail_print = true;
    settings.last_nest = k.last_nest;
    settings.n_accepted = k.n_accepted;
    calibrate(two_chronologies(), c, settings);
    EXPECT_EQ(c.regression.nord, 0) << k.what;
    // Failure lines are due only for the last nest of a pass and only when no nest was accepted
    // before it.
    EXPECT_EQ(c.regression.failure_lines_due, k.due) << k.what;
    EXPECT_NE(c.listing.find("  ==> NO VARIANCE IN THE PREDICTAND OVER THE CALIBRATION PERIOD -- NO MODEL"),
              std::string::npos);
    // With zero variance, standardisation is skipped and the series is left unscaled.
    EXPECT_EQ(c.climate[6], 1.5f) << "left as it was";
  }
}

TEST(NestRegression, UnusableNestHasNoModel) {
  Calibrated c;
  // nest_components is never run here; usable = false alone is enough to stop the regression
  // before it writes anything to the listing.
  c.components.usable = false;
  RegressionSettings settings;
  settings.last_nest = true;
  nest_regression(c.components, {c.climate, clim_first}, periods, settings, c.regression, c.listing,
                  nullptr, c.tr_used);
  EXPECT_EQ(c.regression.nord, 0);
  EXPECT_TRUE(c.regression.failure_lines_due);
  EXPECT_TRUE(c.listing.empty());
}

TEST(NestRegression, IdenticalChronologiesStillCalibrate) {
  PoolFixture fixture(1950, 1969);
  fixture.add(1950, 1969, 0.7f, [](int y) { return wiggle(y, 0.0f); });
  fixture.add(1950, 1969, 0.7f, [](int y) { return wiggle(y, 0.0f); });
  fixture.add(1950, 1969, 0.4f, [](int y) { return wiggle(y, 1.0f); });
  Calibrated c;
  calibrate(fixture, c);
  // Three predictors give two components because the zero-eigenvalue one from the duplicated
  // column is dropped.
  EXPECT_EQ(c.components.n_pcs, 2);
  ASSERT_GE(c.regression.nord, 1);
  for (int k = 0; k < 3; ++k) {
    // Coefficients are reported for each of the three predictors, including both copies.
    EXPECT_TRUE(std::isfinite(c.regression.predictor_beta[static_cast<std::size_t>(k)]));
    EXPECT_TRUE(std::isfinite(c.regression.predictor_se[static_cast<std::size_t>(k)]));
  }
  // The two copies carry the same coefficient.
  EXPECT_NEAR(c.regression.predictor_beta[0], c.regression.predictor_beta[1], 1e-5f);
  // The leverage stays finite in all 20 nest years, not just the calibration years.
  for (int j = 0; j < 20; ++j) EXPECT_TRUE(std::isfinite(c.regression.leverage[static_cast<std::size_t>(j)]));
}

TEST(NestRegression, StepwiseHeadingsWithDetailPrintOnly) {
  Calibrated quiet;
  calibrate(two_chronologies(), quiet);
  // detail_print defaults to off, so neither stage writes to the listing.
  EXPECT_TRUE(quiet.listing.empty());

  Calibrated loud;
  RegressionSettings settings;
  settings.detail_print = true;
  calibrate(two_chronologies(), loud, settings);
  const std::string headings =
      "\n                             CALIBRATION PERIOD: 1950 1964\n\n"
      " STEP  VAR   PCVAR    CORR   TSTAT     RSQ    CUM    ARSQ     ERE    CVRE     AICC     BIC\n"
      " ----  ---   -----    ----   -----     ---    ---    ----     ---    ----     ----     ---\n";
  const std::size_t at = loud.listing.find(headings);
  ASSERT_NE(at, std::string::npos) << loud.listing;
  // The model order line must come after the stepwise headings, hence the search starting at their
  // position.
  EXPECT_NE(loud.listing.find("SELECTED REGRESSION MODEL ORDER:", at), std::string::npos);
}

// A chronology header line of 90 columns: the 80 columns of the header,
// blanks to column 82 and the lag tag in 83-90.
std::string series_label(const std::string& header, const std::string& tag) {
  // Pads the header to 82 columns so that an eight-character tag fills columns 83 to 90.
  std::string label = header;
  label.resize(82, ' ');
  return label + tag;
}

TEST(ChronologyTable, HeadingAndOneLinePerScreenedColumn) {
  std::vector<std::string> labels = {
      series_label("PK    CHP1JU   JUEX   1640  1993   36 20    74 02   CHAPROT CHAP1 ZORIX JUNIPER",
                   " lag t 0"),
      series_label("PK    CHP1JU   JUEX   1640  1993   36 20    74 02   CHAPROT CHAP1 ZORIX JUNIPER",
                   " lag t+1"),
      series_label("PK    KAL2PS   PISM   1701  1990   35 05    73 40   KALAM PINE", " lag t 0")};
  const float corr[] = {0.512f, 0.301f, -0.275f};
  const float dist[] = {123.4f, 123.4f, 456.7f};
  // The table input holds the grid point number 7, its latitude and longitude, and a value printed
  // as 0.950 on every line.
  ChronologyTableInput table{labels, corr, dist, 7, 36.25f, 74.75f, 0.95f};

  // The nest's predictors are columns 1 and 3; column 2 was left out.
  NestComponents components;
  components.n_predictors = 2;
  // Predictor 0 comes from column 0 and predictor 1 from column 2. Column 1, screened but not
  // used, is printed with zero BETA and SE.
  components.source_column = {0, 2};
  NestRegression regression;
  regression.predictor_beta = {0.12345f, -0.0625f};
  regression.predictor_se = {0.01f, 0.02f};
  std::string tr_used;
  write_chronology_table(components, regression, table, tr_used);

  // Each line has the label's coordinates with a colon, then the correlation, coefficient,
  // standard error, distance and point fields, then chosen pieces of the label and its lag tag.
  EXPECT_EQ(tr_used,
            "     LAT      LON     CORR     BETA    \xB1" "1 SE     DIST     GPN     LAT      LON    "
            "|-------------------------- CHRONOLOGIES USED ---------------------------|\n"
            "   36:20    74:02    0.512  0.12345  0.01000    123.4       7   36.25    74.75    0.950"
            "    PK    CHP1JU   JUEX   1640  1993"
            "    CHAPROT CHAP1 ZORIX JUNIPER    lag t 0\n"
            "   36:20    74:02    0.301  0.00000  0.00000    123.4       7   36.25    74.75    0.950"
            "    PK    CHP1JU   JUEX   1640  1993"
            "    CHAPROT CHAP1 ZORIX JUNIPER    lag t+1\n"
            "   35:05    73:40   -0.275 -0.06250  0.02000    456.7       7   36.25    74.75    0.950"
            "    PK    KAL2PS   PISM   1701  1990"
            "    KALAM PINE                     lag t 0\n");
  // The colons stay in the labels.
  EXPECT_EQ(labels[2].substr(32, 17), "   35:05    73:40");
}

TEST(ChronologyTable, WrittenForNestOneOfPassOneOnly) {
  struct Case {
    const char* what;
    int pass;
    int number;
    bool written;
  };
  const Case cases[] = {
      {"nest 1 of pass 1", 1, 1, true},
      {"nest 2 of pass 1", 1, 2, false},
      {"nest 1 of pass 2", 2, 1, false},
  };
  for (const Case& k : cases) {
    std::vector<std::string> labels(2, series_label("PK    CHP1JU   JUEX   1640  1993   36 20    74 02   CHAPROT",
                                                    " lag t 0"));
    const float corr[] = {0.7f, 0.4f};
    const float dist[] = {10.0f, 20.0f};
    const ChronologyTableInput table{labels, corr, dist, 1, 36.0f, 74.0f, 1.0f};
    Calibrated c;
    RegressionSettings settings;
    settings.pass = k.pass;
    calibrate(two_chronologies(), c, settings, &table, k.number);
    ASSERT_GE(c.regression.nord, 1) << k.what;
    // Written means a heading plus one line for each of the two screened columns, so three
    // newlines.
    const std::size_t lines = static_cast<std::size_t>(std::count(c.tr_used.begin(), c.tr_used.end(), '\n'));
    EXPECT_EQ(lines, k.written ? 3u : 0u) << k.what;
  }
}

}  // namespace
}  // namespace quorvane
