// Symmetric eigen decomposition, matrix inversion and leverage.
//
// Matrices are column-major: element (i, j), counted from 0, lies at
// a[j * ld + i], with ld at least the order.
//
// `htdql` gives all eigenvalues (descending) and unit eigenvectors of a real
// symmetric matrix in single precision (Householder reduction, then QL with
// implicit shifts). It reads the lower triangle only. When an eigenvalue
// needs more than 30 iterations it returns order 0, leaving the eigenvalues
// and vectors incomplete, and appends its console line to `console`.
//
// `crout` inverts a small matrix in double precision by LU decomposition with
// implicit partial pivoting (`ludcmp`, `lubksb`); `hat_matrix` gives the
// leverage of every row of a regression design relative to its calibration
// rows. A matrix with a row of zeros, or an order above 2100, stops the
// program (`Stop`); a matrix that is singular otherwise passes with pivots of
// 1e-20 and returns a very large inverse.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quorvane {

// Householder transformations are skipped for sums of squares up to tol;
// macheps is the relative precision of the convergence test.
inline constexpr float htdql_tol = 7.888609e-31f;     // 2^-100
inline constexpr float htdql_macheps = 5.9604645e-8f; // 2^-24
inline constexpr int htdql_max_iterations = 30;

// z: the n x n symmetric matrix in, its eigenvectors (column j for d[j]) out;
// d: the eigenvalues, largest first; e: n values of work. Returns n, or 0
// when the iteration failed.
int htdql(int n, int ld, std::span<float> d, std::span<float> e, std::span<float> z,
          std::string* console = nullptr);

// The largest order `crout` inverts.
inline constexpr int crout_max_order = 2100;

// Work arrays of an inversion, grown to the order on first use and reused.
struct InversionWork {
  std::vector<double> lu;      // n x n LU factors
  std::vector<double> rhs;     // n x n right-hand sides, then the inverse
  std::vector<double> scale;   // implicit pivoting scale of each row
  std::vector<int> pivot;      // row interchanged with each row
  std::vector<float> cross;    // p x p cross-product matrix of `hat_matrix`
  std::vector<float> row;      // one row of X times the inverse
};

// a (n x n, leading dimension n): replaced by its LU factors, rows permuted
// as `pivot` records; parity is multiplied by -1 per interchange. Stops on a
// row of zeros.
void ludcmp(std::span<double> a, int n, std::span<int> pivot, std::span<double> scale,
            double& parity);

// Solves A x = b from the factors of `ludcmp`; b is replaced by x.
void lubksb(std::span<const double> a, int n, std::span<const int> pivot, std::span<double> b);

// a (n x n, leading dimension ld): replaced by its inverse; returns the
// determinant. Stops for n above 2100 or a row of zeros.
float crout(std::span<float> a, int n, int ld, InversionWork& work);
float crout(std::span<float> a, int n, int ld);

// x: the design, n rows by p columns, leading dimension ld; the calibration
// rows are r0 .. r0 + m - 1. leverage[t], t = 0 .. n - 1, receives the
// diagonal element H(t, t) of H = X (Xc' Xc)^-1 X'.
void hat_matrix(std::span<const float> x, int ld, int p, int n, int m, int r0,
                std::span<float> leverage, InversionWork& work);

}  // namespace quorvane
