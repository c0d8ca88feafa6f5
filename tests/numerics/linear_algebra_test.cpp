/*
 * Tests the eigen-solver htdql, the in-place inverter crout, the ludcmp and lubksb pair, and
 * hat_matrix leverage against hand-worked matrices. Every matrix is column-major with a leading
 * dimension that may exceed the order, so several tests fill the padding rows with a marker value
 * and check that it survives. htdql is expected to return the order, eigenvalues largest first in
 * d, and eigenvectors as the columns of z. crout reports failure by throwing Stop, and hat_matrix
 * is shown to reach the same singular-matrix stop.
 */
#include "numerics/linear_algebra.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

// Column-major n x n matrix from rows written as they read.
std::vector<float> from_rows(int n, std::initializer_list<float> rows) {
  // The list is read row by row, and k walks it in that reading order.
  std::vector<float> a(static_cast<std::size_t>(n * n));
  int k = 0;
  for (float v : rows) {
    // With n = 2 and k = 1 this gives row 0, column 1, which is stored at index 1 x 2 + 0 = 2.
    const int i = k / n, j = k % n;
    a[static_cast<std::size_t>(j * n + i)] = v;
    ++k;
  }
  return a;
}

// Column j starts at j x ld, so padding rows between columns are skipped when ld exceeds the
// order.
float at(const std::vector<float>& a, int ld, int i, int j) {
  return a[static_cast<std::size_t>(j * ld + i)];
}

TEST(Htdql, IdentityOrdersEqualEigenvaluesLastFirst) {
  std::vector<float> z = from_rows(3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  std::vector<float> d(3), e(3);
  // The call is expected to return the order, here 3, for a matrix that is already diagonal.
  ASSERT_EQ(htdql(3, 3, d, e, z), 3);
  EXPECT_EQ(d, (std::vector<float>{1, 1, 1}));
  // Columns e3, e1, e2.
  EXPECT_EQ(z, (std::vector<float>{0, 0, 1, 1, 0, 0, 0, 1, 0}));
}

TEST(Htdql, DiagonalTiesMoveWholeColumns) {
  // diag(1, 3, 3, 2): the last of two equal candidates is taken, so the
  // order is 3 (e3), 3 (e2), 2 (e4), 1 (e1).
  std::vector<float> z = from_rows(4, {1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 2});
  std::vector<float> d(4), e(4);
  ASSERT_EQ(htdql(4, 4, d, e, z), 4);
  EXPECT_EQ(d, (std::vector<float>{3, 3, 2, 1}));
  // Zero-based row of the single 1 in each output column: e3, e2, e4 and e1 sit in rows 2, 1, 3
  // and 0.
  const int expected_unit[4] = {2, 1, 3, 0};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(z, 4, i, j), i == expected_unit[j] ? 1.0f : 0.0f);
  }
}

TEST(Htdql, OrderOne) {
  // For order one, d takes the single entry and z becomes the unit vector 1.
  std::vector<float> z{2.5f}, d(1), e(1);
  ASSERT_EQ(htdql(1, 1, d, e, z), 1);
  EXPECT_EQ(d[0], 2.5f);
  EXPECT_EQ(z[0], 1.0f);
}

TEST(Htdql, TwoByTwoCorrelation) {
  // Eigenvalues 1 + r and 1 - r, vectors (1, 1) and (1, -1) over sqrt 2.
  for (float r : {0.6f, 0.05f, 0.999f}) {
    // The upper triangle is never read.
    std::vector<float> z{1, r, 99, 1}, d(2), e(2);
    ASSERT_EQ(htdql(2, 2, d, e, z), 2);
    EXPECT_NEAR(d[0], 1 + r, 2e-6f) << r;
    EXPECT_NEAR(d[1], 1 - r, 2e-6f) << r;
    // An eigenvector's sign is free, so the test checks only its magnitude and the signs within
    // each column: equal entries for (1, 1) and opposite entries for (1, -1).
    EXPECT_NEAR(std::fabs(z[0]), std::sqrt(0.5f), 2e-6f) << r;
    EXPECT_NEAR(z[0], z[1], 2e-6f) << r;
    EXPECT_NEAR(z[2], -z[3], 2e-6f) << r;
  }
}

TEST(Htdql, TridiagonalWithKnownEigenpairs) {
  // (2, -1, 0; -1, 2, -1; 0, -1, 2): eigenvalues 2 + sqrt 2, 2, 2 - sqrt 2
  // with vectors (1, -sqrt 2, 1)/2, (1, 0, -1)/sqrt 2, (1, sqrt 2, 1)/2.
  // Stored with leading dimension 5; the rows beyond the order stay as
  // they were.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaN fill lets the isnan check below see any write into rows 3 and 4 of a column.
  std::vector<float> z(15, nan);
  const float a[3][3] = {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) z[static_cast<std::size_t>(j * 5 + i)] = a[i][j];
  std::vector<float> d(3), e(3);
  ASSERT_EQ(htdql(3, 5, d, e, z), 3);
  const float s2 = std::sqrt(2.0f);
  const float lambda[3] = {2 + s2, 2, 2 - s2};
  const float vectors[3][3] = {{0.5f, -s2 / 2, 0.5f}, {1 / s2, 0, -1 / s2}, {0.5f, s2 / 2, 0.5f}};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(d[static_cast<std::size_t>(j)], lambda[j], 3e-6f);
    float dot = 0;
    for (int i = 0; i < 3; ++i) dot += at(z, 5, i, j) * vectors[j][i];
    // Both vectors have unit length, so a dot product of magnitude 1 means the column equals the
    // expected eigenvector up to sign.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 2e-6f) << j;
    for (int i = 3; i < 5; ++i) EXPECT_TRUE(std::isnan(at(z, 5, i, j)));
  }
}

TEST(Htdql, ReflectedDiagonalOfOrderEight) {
  // A = Q diag(8, ..., 1) Q with the Householder reflector Q = I - 2vv'/v'v,
  // built in double: eigenvalue k has eigenvector column k of Q.
  const int n = 8;
  std::vector<double> v(n);
  double vv = 0;
  for (int i = 0; i < n; ++i) {
    // The entries of v vary with i, so Q has no zero entries and A is dense.
    v[static_cast<std::size_t>(i)] = 1.0 + 0.37 * i - 0.05 * i * i;
    vv += v[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(i)];
  }
  auto q = [&](int i, int j) {
    return (i == j ? 1.0 : 0.0) - 2.0 * v[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(j)] / vv;
  };
  std::vector<float> z(static_cast<std::size_t>(n * n)), d(n), e(n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      // Adds Q(i,k) times (n - k) times Q(j,k), so column k of Q carries eigenvalue 8 - k; Q is
      // symmetric and orthogonal, so this product is A.
      for (int k = 0; k < n; ++k) sum += q(i, k) * (n - k) * q(j, k);
      z[static_cast<std::size_t>(j * n + i)] = static_cast<float>(sum);
    }
  }
  ASSERT_EQ(htdql(n, n, d, e, z), n);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(d[static_cast<std::size_t>(k)], static_cast<float>(n - k), 1e-5f) << k;
    double dot = 0;
    for (int i = 0; i < n; ++i) dot += at(z, n, i, k) * q(i, k);
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5) << k;
    if (k > 0) {
      // Neighbouring eigenvalues must not increase.
      EXPECT_GE(d[static_cast<std::size_t>(k - 1)], d[static_cast<std::size_t>(k)]);
    }
  }
}

TEST(Htdql, ArraysShorterThanTheOrderAreRefused) {
  // z holds 3 values, but order 2 needs 4.
  std::vector<float> z(3), d(2), e(2);
  EXPECT_THROW(htdql(2, 2, d, e, z), std::invalid_argument);
}

TEST(Crout, WorkedTwoByTwo) {
  std::vector<float> a = from_rows(2, {4, 7, 2, 6});
  // The determinant is 4 x 6 - 7 x 2 = 10, and the inverse (6, -7; -2, 4) / 10 overwrites a.
  const float det = crout(a, 2, 2);
  EXPECT_NEAR(det, 10.0f, 1e-5f);
  const std::vector<float> inverse = from_rows(2, {0.6f, -0.7f, -0.2f, 0.4f});
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(a[k], inverse[k], 1e-6f) << k;
}

TEST(Crout, DiagonalGivesReciprocalsAndProduct) {
  // Leading dimension 4 for an order of 3: the padding row is left alone.
  std::vector<float> a(12, -1.0f);
  const float diag[3] = {2, -4, 0.5f};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) a[static_cast<std::size_t>(j * 4 + i)] = i == j ? diag[i] : 0.0f;
  // The determinant is the product of the diagonal: 2 x -4 x 0.5 = -4.
  EXPECT_NEAR(crout(a, 3, 4), -4.0f, 1e-6f);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(at(a, 4, i, j), i == j ? 1.0f / diag[i] : 0.0f);
    EXPECT_EQ(at(a, 4, 3, j), -1.0f);
  }
}

TEST(Crout, ZeroLeadingPivotNeedsInterchange) {
  // (0, 1, 2; 1, 0, 3; 4, -3, 8): determinant -2, inverse by cofactors
  // (-4.5, 7, -1.5; -2, 4, -1; 1.5, -2, 0.5).
  std::vector<float> a = from_rows(3, {0, 1, 2, 1, 0, 3, 4, -3, 8});
  // With a zero at (0, 0), the first pivot can only come from a row interchange.
  EXPECT_NEAR(crout(a, 3, 3), -2.0f, 1e-5f);
  const std::vector<float> inverse = from_rows(3, {-4.5f, 7, -1.5f, -2, 4, -1, 1.5f, -2, 0.5f});
  for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(a[k], inverse[k], 1e-5f) << k;
}

TEST(Crout, LubksbSolvesAgainstTheFactors) {
  // x = (1, -2, 3) for (2, 1, 1; 4, -6, 0; -2, 7, 2): b = (3, 16, -10).
  std::vector<double> a{2, 4, -2, 1, -6, 7, 1, 0, 2};
  std::vector<int> pivot(3);
  std::vector<double> scale(3), b{3, 16, -10};
  double parity = 1;
  ludcmp(a, 3, pivot, scale, parity);
  lubksb(a, 3, pivot, b);
  EXPECT_NEAR(b[0], 1.0, 1e-12);
  EXPECT_NEAR(b[1], -2.0, 1e-12);
  EXPECT_NEAR(b[2], 3.0, 1e-12);
}

TEST(Crout, StopsWithTheirPauseTexts) {
  struct Case {
    const char* what;
    int n;
    std::vector<float> a;
    const char* pause;
  } cases[] = {
      {"order above 2100", 2101, {1.0f}, "*** matrix dimension too large for crout ***"},
      {"a row of zeros", 2, {1, 0, 2, 0}, "*** singular matrix in crout ***"},
  };
  // Each case must throw a Stop of kind numerical with the given pause text and a nonzero status;
  // reaching ADD_FAILURE means nothing was thrown.
  for (Case& c : cases) {
    try {
      crout(c.a, c.n, c.n);
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.kind, Stop::Kind::numerical) << c.what;
      EXPECT_EQ(stop.pause, std::optional<std::string>(c.pause)) << c.what;
      EXPECT_NE(stop.status, 0) << c.what;
    }
  }
}

TEST(Crout, SingularWithoutZeroRowPassesWithTinyPivot) {
  // The rows (1, 2) and (2, 4) are proportional but neither is zero, so no stop is expected, only
  // an entry above 1e15 in magnitude.
  std::vector<float> a = from_rows(2, {1, 2, 2, 4});
  EXPECT_NO_THROW(crout(a, 2, 2));
  EXPECT_GT(std::fabs(a[0]), 1e15f);
}

// Design of a straight line: a column of ones and a column x.
std::vector<float> line_design(const std::vector<float>& xs, int ld) {
  // Column 0 holds the ones and column 1 starts at offset ld; rows past xs.size() stay zero.
  std::vector<float> x(static_cast<std::size_t>(2 * ld), 0.0f);
  for (std::size_t t = 0; t < xs.size(); ++t) {
    x[t] = 1.0f;
    x[static_cast<std::size_t>(ld) + t] = xs[t];
  }
  return x;
}

TEST(HatMatrix, ColumnOfOnesGivesOneOverM) {
  const int n = 7, m = 4;
  std::vector<float> x(n, 1.0f), leverage(n, -1.0f);
  InversionWork work;
  // A single column of ones with calibration rows 2 to 5 gives every row, inside or outside those
  // rows, a leverage of 1/m.
  hat_matrix(x, n, 1, n, m, 2, leverage, work);
  for (float h : leverage) EXPECT_NEAR(h, 1.0f / m, 1e-7f);
}

TEST(HatMatrix, StraightLineLeverageInAndOutOfCalibration) {
  // For a line, h(t) = 1/m + (x_t - mean)^2 / Sxx over the calibration rows;
  // rows outside them extrapolate with the same formula.
  const std::vector<float> xs{0.5f, -1.0f, 2.0f, 0.0f, 1.5f, 3.0f, -2.5f, 1.0f};
  const int n = 8, ld = 10;
  std::vector<float> x = line_design(xs, ld);
  struct Case {
    int r0, m;
  } cases[] = {{0, 8}, {2, 4}, {1, 3}};
  InversionWork work;  // reused across calls of different sizes
  for (const Case& c : cases) {
    double mean = 0, sxx = 0;
    // The mean and Sxx come from the calibration rows alone, in double, as the leverage formula
    // needs.
    for (int k = 0; k < c.m; ++k) mean += xs[static_cast<std::size_t>(c.r0 + k)];
    mean /= c.m;
    for (int k = 0; k < c.m; ++k) {
      const double dx = xs[static_cast<std::size_t>(c.r0 + k)] - mean;
      sxx += dx * dx;
    }
    std::vector<float> leverage(n);
    hat_matrix(x, ld, 2, n, c.m, c.r0, leverage, work);
    double trace = 0;
    for (int t = 0; t < n; ++t) {
      const double dx = xs[static_cast<std::size_t>(t)] - mean;
      EXPECT_NEAR(leverage[static_cast<std::size_t>(t)], 1.0 / c.m + dx * dx / sxx, 2e-5)
          << c.r0 << " " << t;
      // The trace adds only the calibration rows; rows outside them are extrapolations.
      if (t >= c.r0 && t < c.r0 + c.m) trace += leverage[static_cast<std::size_t>(t)];
    }
    // The calibration rows alone carry a trace of p.
    EXPECT_NEAR(trace, 2.0, 2e-5) << c.r0;
  }
}

TEST(HatMatrix, ZeroCalibrationColumnStopsAsSingular) {
  // The second column is zero over the calibration rows 0..2 only.
  const int n = 5;
  // Column 0 is all ones and column 1 is (0, 0, 0, 2, 3); with m = 3 and first row 0, X'X is
  // singular, and the call is expected to stop with the crout text.
  std::vector<float> x{1, 1, 1, 1, 1, 0, 0, 0, 2, 3}, leverage(n);
  InversionWork work;
  try {
    hat_matrix(x, n, 2, n, 3, 0, leverage, work);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.pause, std::optional<std::string>("*** singular matrix in crout ***"));
  }
}

}  // namespace
}  // namespace quorvane
