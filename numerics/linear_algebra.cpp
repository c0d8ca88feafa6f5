/*
 * Implements the column-major routines declared in the header, reading element (i, j) through
 * small 1-based index lambdas. htdql reduces a symmetric matrix to tridiagonal form by Householder
 * steps, builds the orthogonal matrix in place, then runs implicit-shift QL and sorts the
 * eigenpairs. crout copies a float matrix into double work arrays, factors it with ludcmp, solves
 * against each column of the identity with lubksb, and writes the inverse back. hat_matrix forms
 * the calibration cross products, inverts them through crout with the same InversionWork, and
 * takes each row's leverage. Every routine throws std::invalid_argument when a span is shorter
 * than its order requires.
 */
#include "numerics/linear_algebra.hpp"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "format/format.hpp"
#include "platform/stop.hpp"

namespace quorvane {
namespace {

// An exactly zero pivot is replaced by this value, so the divisions in ludcmp and lubksb stay
// finite and a singular matrix gives very large entries instead of a division by zero.
constexpr double tiny = 1.0e-20;
constexpr const char* too_large_text = "*** matrix dimension too large for crout ***";
constexpr const char* singular_text = "*** singular matrix in crout ***";

// The last column starts at (cols - 1) * ld and needs only `rows` more elements. Example: rows 3,
// cols 2, ld 5 gives 5 + 3 = 8, not 10, because the padding after the final column is not
// required.
std::size_t extent(int rows, int cols, int ld) {
  if (rows <= 0 || cols <= 0) return 0;
  return static_cast<std::size_t>(cols - 1) * static_cast<std::size_t>(ld) +
         static_cast<std::size_t>(rows);
}

}  // namespace

int htdql(int n, int ld, std::span<float> dv, std::span<float> ev, std::span<float> zv,
          std::string* console) {
  static const Format failure(
      "('0>>sbr htdql: eigenvector computation terminated',                                                               ' after 30 iterations')  ");
  // A negative order comes back unchanged rather than as 0.
  if (n <= 0) return n;
  if (ld < n || dv.size() < static_cast<std::size_t>(n) || ev.size() < static_cast<std::size_t>(n) ||
      zv.size() < extent(n, n, ld)) {
    throw std::invalid_argument("htdql: arrays shorter than the order");
  }
  // The steps read most clearly with the 1-based indices of the published
  // procedures.
  float* const zp = zv.data();
  // Example: with ld 4, z(2, 3) is zp[2 * 4 + 1] = zp[9].
  auto z = [zp, ld](int i, int j) -> float& {
    return zp[static_cast<std::ptrdiff_t>(j - 1) * ld + (i - 1)];
  };
  auto d = [&dv](int i) -> float& { return dv[static_cast<std::size_t>(i - 1)]; };
  auto e = [&ev](int i) -> float& { return ev[static_cast<std::size_t>(i - 1)]; };

  // Householder reduction to tridiagonal form; the lower triangle of z holds
  // the matrix, the transformations are accumulated in z.
  for (int i = n; i >= 2; --i) {
    int l = i - 2;
    float f = z(i, i - 1);
    float g = 0;
    for (int k = 1; k <= l; ++k) g += z(i, k) * z(i, k);
    float h = g + f * f;
    // g is the sum of squares left of the subdiagonal in row i. When it is at most tol, the row is
    // already tridiagonal, and d(i) = 0 (set at 354) tells the accumulation loop at 360 to skip
    // this step.
    if (g <= htdql_tol) {
      // Too small for the transformation to stay orthogonal: skip it.
      e(i) = f;
      h = 0;
    } else {
      ++l;
      // g takes the opposite sign of f, so f - g adds magnitudes without cancellation. Example: f
      // = 3 and one other entry 4 give h = 25, g = -5, h = 25 + 15 = 40 and z(i, i - 1) = 8, so
      // |u|^2 = 16 + 64 = 80 = 2h.
      g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
      e(i) = g;
      h -= f * g;
      z(i, i - 1) = f - g;
      f = 0;
      for (int j = 1; j <= l; ++j) {
        // u / h is kept in column i for the accumulation loop. The two inner loops form (A u /
        // h)(j) from the lower triangle only: k <= j reads row j, and k > j reads column j by
        // symmetry.
        z(j, i) = z(i, j) / h;
        g = 0;
        for (int k = 1; k <= j; ++k) g += z(j, k) * z(i, k);
        for (int k = j + 1; k <= l; ++k) g += z(k, j) * z(i, k);
        e(j) = g / h;
        f += g * z(j, i);
      }
      // e(j) now holds q = p - hh u, and the lower triangle becomes A - u q' - q u'.
      const float hh = f / (h + h);
      for (int j = 1; j <= l; ++j) {
        f = z(i, j);
        g = e(j) - hh * f;
        e(j) = g;
        for (int k = 1; k <= j; ++k) z(j, k) = z(j, k) - f * e(k) - g * z(i, k);
      }
    }
    d(i) = h;
  }
  d(1) = 0;
  e(1) = 0;
  // Builds the orthogonal matrix from the stored u vectors, growing from the top-left corner. The
  // tridiagonal diagonal still sits on z's diagonal, so d(i) reads it at 367 before that entry
  // becomes 1.
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (d(i) != 0) {
      for (int j = 1; j <= l; ++j) {
        float g = 0;
        for (int k = 1; k <= l; ++k) g += z(i, k) * z(k, j);
        for (int k = 1; k <= l; ++k) z(k, j) -= g * z(k, i);
      }
    }
    d(i) = z(i, i);
    z(i, i) = 1;
    for (int j = 1; j <= l; ++j) {
      z(i, j) = 0;
      z(j, i) = 0;
    }
  }

  // QL iteration with implicit shifts on the tridiagonal matrix.
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  // After the shift, e(i) couples d(i) and d(i + 1); e(n) = 0 ends the search at 384.
  e(n) = 0;
  // f accumulates every shift applied and is added back to each eigenvalue at 429. b only grows,
  // so later blocks never split on a looser test.
  float b = 0, f = 0;
  for (int l = 1; l <= n; ++l) {
    int iterations = 0;
    // An off-diagonal at most b counts as zero and splits the matrix. Example: d(l) = 4 and e(l) =
    // 0 give h of about 2.4e-7.
    const float h = htdql_macheps * (std::fabs(d(l)) + std::fabs(e(l)));
    if (b < h) b = h;
    int m = l;
    while (std::fabs(e(m)) > b) ++m;  // e(n) is 0, so m stops at n
    if (m > l) {
      do {
        // The iteration count restarts for each l; on failure d and z are left partly updated.
        if (iterations == htdql_max_iterations) {
          if (console != nullptr) *console += failure.write({});
          return 0;
        }
        ++iterations;
        float g = d(l);
        // d(l) = e / (p ± r) takes the sign that maximises the denominator's magnitude. g - d(l)
        // is then an eigenvalue of the leading 2 x 2 block, subtracted from all remaining diagonal
        // entries.
        float p = (d(l + 1) - g) / (2.0f * e(l));
        float r = std::sqrt(p * p + 1.0f);
        d(l) = e(l) / (p < 0 ? p - r : p + r);
        float shift = g - d(l);
        for (int i = l + 1; i <= n; ++i) d(i) -= shift;
        f += shift;
        p = d(m);
        float c = 1, s = 0;
        for (int i = m - 1; i >= l; --i) {
          g = c * e(i);
          const float hp = c * p;
          // Dividing by the larger of |p| and |e(i)| keeps c within 1, so c * c + 1 cannot
          // overflow. Each rotation is also applied to columns i and i + 1 of z, keeping the
          // eigenvectors in step.
          if (std::fabs(p) >= std::fabs(e(i))) {
            c = e(i) / p;
            r = std::sqrt(c * c + 1.0f);
            e(i + 1) = s * p * r;
            s = c / r;
            c = 1.0f / r;
          } else {
            c = p / e(i);
            r = std::sqrt(c * c + 1.0f);
            e(i + 1) = s * e(i) * r;
            s = 1.0f / r;
            c = c / r;
          }
          p = c * d(i) - s * g;
          d(i + 1) = hp + s * (c * g + s * d(i));
          for (int k = 1; k <= n; ++k) {
            const float zk = z(k, i + 1);
            z(k, i + 1) = s * z(k, i) + c * zk;
            z(k, i) = c * z(k, i) - s * zk;
          }
        }
        e(l) = s * p;
        d(l) = c * p;
      } while (std::fabs(e(l)) > b);
    }
    d(l) += f;
  }

  // Largest first; among equal eigenvalues the last one found moves up.
  for (int i = 1; i <= n - 1; ++i) {
    int k = i;
    float largest = d(i);
    for (int j = i + 1; j <= n; ++j) {
      // With >=, the last of several equal values is selected; the eigenvector columns are swapped
      // together with the eigenvalues.
      if (d(j) >= largest) {
        k = j;
        largest = d(j);
      }
    }
    if (k != i) {
      d(k) = d(i);
      d(i) = largest;
      for (int row = 1; row <= n; ++row) std::swap(z(row, i), z(row, k));
    }
  }
  return n;
}

void ludcmp(std::span<double> a, int n, std::span<int> pivot, std::span<double> scale,
            double& parity) {
  if (n <= 0) return;
  const std::size_t un = static_cast<std::size_t>(n);
  if (a.size() < un * un || pivot.size() < un || scale.size() < un) {
    throw std::invalid_argument("ludcmp: arrays shorter than the order");
  }
  double* const ap = a.data();
  auto at = [ap, n](int i, int j) -> double& {
    return ap[static_cast<std::ptrdiff_t>(j - 1) * n + (i - 1)];
  };
  auto vv = [&scale](int i) -> double& { return scale[static_cast<std::size_t>(i - 1)]; };

  // vv(i) = 1 / row maximum, so the pivot is chosen by its size relative to its own row. Example:
  // 10 in a row whose maximum is 1000 scores 0.01, while 2 in a row whose maximum is 2 scores 1
  // and wins.
  for (int i = 1; i <= n; ++i) {
    double largest = 0;
    for (int j = 1; j <= n; ++j) {
      if (std::fabs(at(i, j)) > largest) largest = std::fabs(at(i, j));
    }
    if (largest == 0) throw Stop::numerical(std::string(), std::string(singular_text));
    vv(i) = 1.0 / largest;
  }
  for (int j = 1; j <= n; ++j) {
    // Entries above the diagonal of U; the loop from 480 computes the diagonal and the entries
    // below it before the division, then picks the pivot.
    for (int i = 1; i < j; ++i) {
      double sum = at(i, j);
      for (int k = 1; k < i; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
    }
    double largest = 0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = at(i, j);
      for (int k = 1; k < j; ++k) sum -= at(i, k) * at(k, j);
      at(i, j) = sum;
      const double scaled = vv(i) * std::fabs(sum);
      if (scaled >= largest) {
        imax = i;
        largest = scaled;
      }
    }
    if (j != imax) {
      // The whole row is swapped, including the L entries already computed. The scale of row j
      // moves with it to imax, and the caller's parity flips.
      for (int k = 1; k <= n; ++k) std::swap(at(imax, k), at(j, k));
      parity = -parity;
      vv(imax) = vv(j);
    }
    pivot[static_cast<std::size_t>(j - 1)] = imax;
    if (at(j, j) == 0) at(j, j) = tiny;
    if (j != n) {
      // Dividing the subdiagonal by the pivot leaves L with an implicit unit diagonal.
      const double inverse = 1.0 / at(j, j);
      for (int i = j + 1; i <= n; ++i) at(i, j) *= inverse;
    }
  }
}

void lubksb(std::span<const double> a, int n, std::span<const int> pivot, std::span<double> b) {
  if (n <= 0) return;
  const std::size_t un = static_cast<std::size_t>(n);
  if (a.size() < un * un || pivot.size() < un || b.size() < un) {
    throw std::invalid_argument("lubksb: arrays shorter than the order");
  }
  auto at = [&a, n](int i, int j) {
    return a[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n) +
             static_cast<std::size_t>(i - 1)];
  };
  auto x = [&b](int i) -> double& { return b[static_cast<std::size_t>(i - 1)]; };
  // For a column of the identity, the forward sums start at the first non-zero, which skips work
  // on the leading zeros.
  int first = 0;  // first non-zero element of the permuted right-hand side
  for (int i = 1; i <= n; ++i) {
    const int ll = pivot[static_cast<std::size_t>(i - 1)];
    double sum = x(ll);
    x(ll) = x(i);
    if (first != 0) {
      for (int j = first; j < i; ++j) sum -= at(i, j) * x(j);
    } else if (sum != 0) {
      first = i;
    }
    x(i) = sum;
  }
  // Back substitution divides by U's diagonal; entries of `tiny` there produce huge components.
  for (int i = n; i >= 1; --i) {
    double sum = x(i);
    for (int j = i + 1; j <= n; ++j) sum -= at(i, j) * x(j);
    x(i) = sum / at(i, i);
  }
}

float crout(std::span<float> a, int n, int ld, InversionWork& work) {
  // The order limit is checked before the n <= 0 case and the size checks; an empty matrix returns
  // determinant 1.
  if (n > crout_max_order) throw Stop::numerical(std::string(), std::string(too_large_text));
  if (n <= 0) return 1.0f;
  if (ld < n || a.size() < extent(n, n, ld)) {
    throw std::invalid_argument("crout: matrix shorter than the order");
  }
  const std::size_t un = static_cast<std::size_t>(n);
  // Buffers only grow, so a reused InversionWork avoids reallocating for the same or smaller
  // orders.
  if (work.lu.size() < un * un) work.lu.resize(un * un);
  if (work.rhs.size() < un * un) work.rhs.resize(un * un);
  if (work.scale.size() < un) work.scale.resize(un);
  if (work.pivot.size() < un) work.pivot.resize(un);
  const std::span<double> lu(work.lu.data(), un * un);
  const std::span<double> rhs(work.rhs.data(), un * un);

  for (std::size_t j = 0; j < un; ++j) {
    for (std::size_t i = 0; i < un; ++i) {
      lu[j * un + i] = a[j * static_cast<std::size_t>(ld) + i];
      rhs[j * un + i] = i == j ? 1.0 : 0.0;
    }
  }
  double parity = 1.0;
  ludcmp(lu, n, work.pivot, work.scale, parity);
  double determinant = parity;
  // The determinant is the parity times the product of U's diagonal.
  for (std::size_t j = 0; j < un; ++j) determinant *= lu[j * un + j];
  for (std::size_t j = 0; j < un; ++j) lubksb(lu, n, work.pivot, rhs.subspan(j * un, un));
  for (std::size_t j = 0; j < un; ++j) {
    for (std::size_t i = 0; i < un; ++i) {
      a[j * static_cast<std::size_t>(ld) + i] = static_cast<float>(rhs[j * un + i]);
    }
  }
  return static_cast<float>(determinant);
}

// Allocates fresh work on every call.
float crout(std::span<float> a, int n, int ld) {
  InversionWork work;
  return crout(a, n, ld, work);
}

void hat_matrix(std::span<const float> x, int ld, int p, int n, int m, int r0,
                std::span<float> leverage, InversionWork& work) {
  if (p <= 0 || n <= 0) return;
  if (p > crout_max_order) throw Stop::numerical(std::string(), std::string(too_large_text));
  // Rows up to max(n, r0 + m) must exist, because the calibration rows may lie beyond the n rows
  // that receive leverage.
  if (ld < n || ld < r0 + m || r0 < 0 || m < 0 || x.size() < extent(std::max(n, r0 + m), p, ld) ||
      leverage.size() < static_cast<std::size_t>(n)) {
    throw std::invalid_argument("hat_matrix: design or leverage shorter than its rows");
  }
  const std::size_t up = static_cast<std::size_t>(p);
  const std::size_t uld = static_cast<std::size_t>(ld);
  if (work.cross.size() < up * up) work.cross.resize(up * up);
  if (work.row.size() < up) work.row.resize(up);
  const std::span<float> cross(work.cross.data(), up * up);
  auto xv = [&x, uld](std::size_t row, std::size_t col) { return x[col * uld + row]; };

  // Cross products of the calibration rows, then their inverse.
  for (std::size_t j = 0; j < up; ++j) {
    for (std::size_t i = 0; i < up; ++i) {
      float sum = 0;
      // With m of 0 every cross product is 0, so ludcmp finds a row of zeros and stops the
      // program.
      for (int k = 0; k < m; ++k) {
        const std::size_t row = static_cast<std::size_t>(r0 + k);
        sum += xv(row, i) * xv(row, j);
      }
      cross[j * up + i] = sum;
    }
  }
  // cross is a float buffer separate from lu and rhs, so inverting it in place through the same
  // work does not alias. The determinant is discarded.
  crout(cross, p, p, work);

  // Only the diagonal of X A^-1 X' is wanted: one row of X A^-1 at a time,
  // then its product with the same row of X.
  for (std::size_t t = 0; t < static_cast<std::size_t>(n); ++t) {
    for (std::size_t k = 0; k < up; ++k) {
      float sum = 0;
      // work.row[k] combines stored column k of the inverse with row t of X; h is then its product
      // with that row.
      for (std::size_t l = 0; l < up; ++l) sum += cross[k * up + l] * xv(t, l);
      work.row[k] = sum;
    }
    float h = 0;
    for (std::size_t l = 0; l < up; ++l) h += work.row[l] * xv(t, l);
    leverage[t] = h;
  }
}

}  // namespace quorvane
