/*
 * Exercises the column-statistics and principal-component steps on small matrices whose answers
 * can be worked by hand. Matrices are column-major views, so x(t, j) is data[j * rows + t]. crossw
 * centres and scales each column in place, fills means, population spreads and a correlation
 * matrix (optionally weight-scaled), and can print tables. pca then overwrites that matrix with
 * eigenvectors, one per column, with eigenvalues in descending order. gmas sets a column's sign,
 * and scores projects rows onto the leading eigenvectors.
 */
#include "methods/components.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// x1 = 1..5 and x2 = 2, 1, 4, 3, 5: deviations (-2, -1, 0, 1, 2) and
// (-1, -2, 1, 0, 2), so Sxy = 8, Sxx = Syy = 10 and r = 0.8.
std::vector<float> two_predictors() { return {1, 2, 3, 4, 5, 2, 1, 4, 3, 5}; }

// No weights, weighting off, power 1 and print level 0. The off-diagonal r[1] and r[2] both hold
// r(1, 0), so the matrix comes back symmetric.
TEST(Crossw, CorrelationMatrixAndPopulationSpread) {
  std::vector<float> data = two_predictors();
  MatrixView<float> x(data.data(), 5, 2);
  std::vector<float> means(2), sds(2), r(4);
  std::string listing;
  crossw(x, {}, means, sds, MatrixView<float>(r.data(), 2, 2), false, 1.0f, 0, listing);
  EXPECT_FLOAT_EQ(means[0], 3.0f);
  EXPECT_FLOAT_EQ(means[1], 3.0f);
  // Population standard deviation sqrt(10 / 5).
  EXPECT_FLOAT_EQ(sds[0], std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(sds[1], std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(r[0], 1.0f);
  EXPECT_FLOAT_EQ(r[3], 1.0f);
  EXPECT_FLOAT_EQ(r[1], 0.8f);
  EXPECT_FLOAT_EQ(r[2], 0.8f);
  // The first value, 1, has deviation -2, which is divided by the population spread sqrt(2). The
  // data itself is left standardised.
  EXPECT_FLOAT_EQ(x(0, 0), -2.0f / std::sqrt(2.0f));
  EXPECT_TRUE(listing.empty());
}

// With weighting on, each entry becomes w_i w_j r_ij, where w = |weight|^power floored at 0.01.
// For example, 0.5^10 is about 0.001 and floors to 0.01, while 0.25^0.5 gives 0.5.
TEST(Crossw, WeightsGiveWiWjR) {
  struct Case {
    const char* what;
    float weight1, weight2, power;
    float w1, w2;  // weights expected after the power and the floor
  };
  const Case cases[] = {
      {"weights by their absolute value", 0.5f, -0.8f, 1.0f, 0.5f, 0.8f},
      {"a zero weight becomes 0.01", 0.0f, 0.8f, 1.0f, 0.01f, 0.8f},
      {"a power that makes a weight tiny floors it at 0.01", 0.5f, 0.9f, 10.0f, 0.01f,
       std::pow(0.9f, 10.0f)},
      {"a real power", 0.25f, 0.64f, 0.5f, 0.5f, 0.8f},
  };
  for (const Case& c : cases) {
    std::vector<float> data = two_predictors();
    MatrixView<float> x(data.data(), 5, 2);
    std::vector<float> means(2), sds(2), r(4);
    const std::vector<float> weights = {c.weight1, c.weight2};
    std::string listing;
    crossw(x, weights, means, sds, MatrixView<float>(r.data(), 2, 2), true, c.power, 0, listing);
    // The diagonal entries are w1^2 and w2^2 because r_ii = 1.
    EXPECT_NEAR(r[0], c.w1 * c.w1, 1e-6f) << c.what;
    EXPECT_NEAR(r[3], c.w2 * c.w2, 1e-6f) << c.what;
    EXPECT_NEAR(r[1], c.w1 * c.w2 * 0.8f, 1e-6f) << c.what;
    EXPECT_NEAR(means[0], 0.0f, 1e-6f) << c.what;
    // The standardised column is also scaled by its weight: row 4 has deviation 2, giving w1 * 2 /
    // sqrt(2).
    EXPECT_NEAR(x(4, 0), c.w1 * 2.0f / std::sqrt(2.0f), 1e-6f) << c.what;
  }
}

// A constant column has spread 0. Instead of dividing by zero, its values and its whole row and
// column of the matrix, diagonal included, come back 0.
TEST(Crossw, ColumnWithoutSpreadComesBackZero) {
  std::vector<float> data = {1, 2, 3, 4, 5, 7, 7, 7, 7, 7};
  MatrixView<float> x(data.data(), 5, 2);
  std::vector<float> means(2), sds(2), r(4);
  std::string listing;
  crossw(x, {}, means, sds, MatrixView<float>(r.data(), 2, 2), false, 1.0f, 0, listing);
  EXPECT_EQ(sds[1], 0.0f);
  for (int t = 0; t < 5; ++t) EXPECT_EQ(x(t, 1), 0.0f);
  EXPECT_EQ(r[1], 0.0f);
  EXPECT_EQ(r[3], 0.0f);
  EXPECT_FLOAT_EQ(r[0], 1.0f);
}

// Print level 3 lists both the mean/sigma table and the correlation matrix, formatted to fixed
// widths.
TEST(Crossw, PrintedTables) {
  std::vector<float> data = two_predictors();
  MatrixView<float> x(data.data(), 5, 2);
  std::vector<float> means(2), sds(2), r(4);
  std::string listing;
  crossw(x, {}, means, sds, MatrixView<float>(r.data(), 2, 2), false, 1.0f, 3, listing);
  EXPECT_EQ(listing,
            "\n"
            "  VAR    MEAN   SIGMA\n"
            "    1   3.000   1.414\n"
            "    2   3.000   1.414\n"
            "\n"
            "                     CORRELATION MATRIX\n"
            "\n"
            "         1     2\n"
            "    1  1.00  0.80\n"
            "    2  0.80  1.00\n");
}

// With 21 columns the matrix is printed in blocks of 20 columns, so column 21 gets its own second
// block with header "21". Its diagonal is 1.00 because that column is not constant.
TEST(Crossw, MatrixBlocksOfTwentyColumns) {
  const int m = 21;
  std::vector<float> data(static_cast<std::size_t>(3 * m));
  MatrixView<float> x(data.data(), 3, m);
  for (int j = 0; j < m; ++j) {
    x(0, j) = 1;
    x(1, j) = 2;
    x(2, j) = static_cast<float>(j % 2 == 0 ? 3 : 0);
  }
  std::vector<float> means(m), sds(m), r(static_cast<std::size_t>(m * m));
  std::string listing;
  crossw(x, {}, means, sds, MatrixView<float>(r.data(), m, m), false, 1.0f, 2, listing);
  const std::size_t second_block = listing.find("\n        21\n");
  ASSERT_NE(second_block, std::string::npos) << listing;
  EXPECT_NE(listing.find("\n   21  1.00\n", second_block), std::string::npos) << listing;
}

// The variance column is eigenvalue / trace: 1.8 / 2 = 0.9 and 0.2 / 2 = 0.1. The first
// eigenvector replaces the matrix's first column.
TEST(Pca, CorrelatedPairHasClosedFormEigenpairs) {
  // A 2 x 2 correlation matrix: eigenvalues 1 + r and 1 - r, first vector
  // (1, 1)/sqrt(2).
  std::vector<float> r = {1.0f, 0.8f, 0.8f, 1.0f};
  std::vector<float> eigenvalues(2), work(2);
  std::string listing;
  ASSERT_EQ(pca(MatrixView<float>(r.data(), 2, 2), eigenvalues, work, 1, listing), 2);
  EXPECT_NEAR(eigenvalues[0], 1.8f, 1e-6f);
  EXPECT_NEAR(eigenvalues[1], 0.2f, 1e-6f);
  EXPECT_NEAR(r[0], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(r[1], std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(listing,
            "\n"
            "    order   eigenvalue   variance   cumulative\n"
            "       1       1.8000     0.9000      0.9000\n"
            "       2       0.2000     0.1000      1.0000\n");
}

// Worked through: root = sqrt(0.1521 + 0.4096) ≈ 0.7495, so l1 ≈ 0.8197 and l2 ≈ 0.0703. The
// weighted matrix no longer has a unit trace.
TEST(Pca, WeightedMatrixAgainstClosedForm) {
  // Weights 0.5 and 0.8 on r = 0.8: R = (0.25, 0.32; 0.32, 0.64). For a
  // symmetric 2 x 2 (a, b; b, c): lambda = (a + c +- sqrt((a - c)^2 + 4b^2))/2,
  // first vector along (b, lambda1 - a).
  std::vector<float> data = two_predictors();
  MatrixView<float> x(data.data(), 5, 2);
  std::vector<float> means(2), sds(2), r(4), eigenvalues(2), work(2);
  const std::vector<float> weights = {0.5f, 0.8f};
  std::string listing;
  crossw(x, weights, means, sds, MatrixView<float>(r.data(), 2, 2), true, 1.0f, 0, listing);
  ASSERT_EQ(pca(MatrixView<float>(r.data(), 2, 2), eigenvalues, work, 0, listing), 2);
  const double a = 0.25, b = 0.32, c = 0.64;
  const double root = std::sqrt((a - c) * (a - c) + 4 * b * b);
  const double l1 = (a + c + root) / 2, l2 = (a + c - root) / 2;
  EXPECT_NEAR(eigenvalues[0], l1, 1e-6);
  EXPECT_NEAR(eigenvalues[1], l2, 1e-6);
  const double norm = std::sqrt(b * b + (l1 - a) * (l1 - a));
  EXPECT_NEAR(r[0], b / norm, 1e-5);
  EXPECT_NEAR(r[1], (l1 - a) / norm, 1e-5);
  // The second vector is orthogonal, its larger square on the positive side.
  EXPECT_NEAR(r[0] * r[2] + r[1] * r[3], 0.0f, 1e-6f);
  // The second vector is checked against the same sign convention gmas applies: the squares of its
  // positive entries must not be outweighed by those of its negative entries.
  const float positive = (r[2] >= 0 ? r[2] * r[2] : 0.0f) + (r[3] >= 0 ? r[3] * r[3] : 0.0f);
  const float negative = (r[2] < 0 ? r[2] * r[2] : 0.0f) + (r[3] < 0 ? r[3] * r[3] : 0.0f);
  EXPECT_LE(negative, positive);
}

// When r = 1 the eigenvalues are 1 + 1 and 1 - 1. The zero eigenvalue must still come back near 0,
// not negative or undefined.
TEST(Pca, PerfectlyCorrelatedPredictors) {
  std::vector<float> data = {1, 2, 3, 4, 2, 4, 6, 8};
  MatrixView<float> x(data.data(), 4, 2);
  std::vector<float> means(2), sds(2), r(4), eigenvalues(2), work(2);
  std::string listing;
  crossw(x, {}, means, sds, MatrixView<float>(r.data(), 2, 2), false, 1.0f, 0, listing);
  ASSERT_EQ(pca(MatrixView<float>(r.data(), 2, 2), eigenvalues, work, 0, listing), 2);
  EXPECT_NEAR(eigenvalues[0], 2.0f, 1e-6f);
  EXPECT_NEAR(eigenvalues[1], 0.0f, 1e-6f);
  EXPECT_NEAR(r[0], 0.7071068f, 1e-6f);
  EXPECT_NEAR(r[1], 0.7071068f, 1e-6f);
}

// A column is negated when its negative entries outweigh its positive ones. A tie leaves the
// column unchanged.
TEST(Gmas, SignRule) {
  struct Case {
    const char* what;
    float a, b;
    float expected_a, expected_b;
  };
  const Case cases[] = {
      {"negative side heavier: negated", 0.6f, -0.8f, -0.6f, 0.8f},
      {"positive side heavier: kept", 0.8f, -0.6f, 0.8f, -0.6f},
      {"equal sums keep their sign", 0.6f, -0.6f, 0.6f, -0.6f},
      {"all negative: negated", -0.6f, -0.8f, 0.6f, 0.8f},
  };
  for (const Case& c : cases) {
    // The view has 2 rows, so gmas must not touch the third element.
    std::vector<float> v = {c.a, c.b, 9.0f};  // the third value lies outside the view
    gmas(MatrixView<float>(v.data(), 2, 1));
    EXPECT_EQ(v[0], c.expected_a) << c.what;
    EXPECT_EQ(v[1], c.expected_b) << c.what;
    EXPECT_EQ(v[2], 9.0f) << c.what;
  }
}

// scores sets y(t, k) = sum_j x(t, j) e(j, k) for each column k of y, using work with one slot per
// column of y. Row 0 gives 2 * 1 - 4 = -2.
TEST(Scores, ProjectionInPlaceAndColumnsBeyondKUntouched) {
  // x (3 x 2) times e (2 x 1): y(t) = 2 x(t, 0) - x(t, 1).
  std::vector<float> data = {1, 2, 3, 4, 5, 6};
  MatrixView<float> x(data.data(), 3, 2);
  const std::vector<float> e = {2.0f, -1.0f, 7.0f, 7.0f};
  std::vector<float> work(1);
  // Because y is the first column of x itself, the scores overwrite column 0 in place, and column
  // 1 (4, 5, 6) must survive for the later rows. This works only with the one-slot work buffer
  // holding the row's result.
  scores(x, x.corner(3, 1), MatrixView<const float>(e.data(), 2, 2), work);
  EXPECT_EQ(data, (std::vector<float>{-2, -1, 0, 4, 5, 6}));

  // Two columns of y use both eigenvectors. For example, row 0 of the second column is 7 * 1 + 7 *
  // 4 = 35.
  std::vector<float> y(6, -9.99f);
  std::vector<float> data2 = {1, 2, 3, 4, 5, 6};
  std::vector<float> work2(2);
  scores(MatrixView<const float>(data2.data(), 3, 2), MatrixView<float>(y.data(), 3, 2),
         MatrixView<const float>(e.data(), 2, 2), work2);
  // Second component: 7 x(t, 0) + 7 x(t, 1).
  EXPECT_EQ(y, (std::vector<float>{-2, -1, 0, 35, 49, 63}));
}

}  // namespace
}  // namespace quorvane
