/*
 * Standardises the predictor columns, builds their cross-product matrix, decomposes it and
 * projects the predictors onto it, with optional fixed-format tables appended to a listing.
 * `crossw` turns the caller's x into standardised (optionally weighted) columns and fills r. `pca`
 * then overwrites that same r with eigenvectors through `htdql`, and `gmas` normalises their
 * signs. `scores` multiplies rows of x by the leading eigenvector columns. The matrix printing of
 * `crossw` and `pca` shares `print_blocks`, so wide matrices are split the same way in both
 * listings.
 */
#include "methods/components.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "format/format.hpp"
#include "numerics/linear_algebra.hpp"
#include "numerics/moments.hpp"

namespace quorvane {

namespace {

// A square matrix in blocks of twenty columns: the column numbers, then one
// line per row.
void print_blocks(MatrixView<const float> a, int order, std::string& listing) {
  static const Format numbers_line("(/4x,20i6)  ");
  static const Format row_line("(2x,i3,20f6.2)  ");
  std::array<int, 20> numbers{};
  std::array<float, 20> values{};
  // Each block of up to 20 columns repeats every row: for order 45 the blocks start at columns 1,
  // 21 and 41, the last one 5 wide, so each row appears three times.
  for (int start = 0; start < order; start += 20) {
    const int width = std::min(20, order - start);
    // Column numbers are printed 1-based.
    for (int j = 0; j < width; ++j) numbers[static_cast<std::size_t>(j)] = start + j + 1;
    {
      // Both spans are cut to width, so entries left over from a wider earlier block are never
      // printed.
      const Arg args[] = {std::span<const int>(numbers.data(), static_cast<std::size_t>(width))};
      numbers_line.write_to(listing, args);
    }
    for (int i = 0; i < order; ++i) {
      for (int j = 0; j < width; ++j) values[static_cast<std::size_t>(j)] = a(i, start + j);
      const Arg args[] = {i + 1,
                          std::span<const float>(values.data(), static_cast<std::size_t>(width))};
      row_line.write_to(listing, args);
    }
  }
}

}  // namespace

void crossw(MatrixView<float> x, std::span<const float> weights, std::span<float> means,
            std::span<float> sds, MatrixView<float> r, bool weighting, float power,
            int print_flag, std::string& listing) {
  static const Format variables_heading("(/2x,'VAR    MEAN   SIGMA') ");
  static const Format variable_line("(i5,2f8.3)  ");
  static const Format matrix_heading("(/t22,'CORRELATION MATRIX') ");

  const int n = x.rows;
  const int m = x.cols;
  // Sizes are checked before anything is written, so a failing call leaves x and the outputs
  // untouched.
  if (means.size() < static_cast<std::size_t>(m) || sds.size() < static_cast<std::size_t>(m) ||
      (weighting && weights.size() < static_cast<std::size_t>(m)) || r.rows < m || r.cols < m) {
    throw std::invalid_argument("crossw: outputs smaller than the number of predictors");
  }
  const bool print_variables = print_flag == 1 || print_flag == 3;
  const bool print_matrix = print_flag == 2 || print_flag == 3;

  // The population standard deviation: the spread of the calibration years
  // themselves, not an estimate for a wider population.
  const float population = std::sqrt(static_cast<float>(n - 1) / static_cast<float>(n));
  // The factor rescales what `mnsd` returns. For n = 5 it is sqrt(4/5), about 0.894.
  for (int j = 0; j < m; ++j) {
    const MeanSd moments = mnsd(x.column(j), 0);
    means[static_cast<std::size_t>(j)] = moments.mean;
    sds[static_cast<std::size_t>(j)] = moments.standard_deviation * population;
  }
  if (print_variables) variables_heading.write_to(listing, {});

  for (int j = 0; j < m; ++j) {
    std::span<float> column = x.column(j);
    const float mean = means[static_cast<std::size_t>(j)];
    const float sd = sds[static_cast<std::size_t>(j)];
    if (sd > 0.0f) {
      for (float& v : column) v = (v - mean) / sd;
    } else {
      std::fill(column.begin(), column.end(), 0.0f);
    }
    // The weight is |weight|^power floored at `min_weight`. A weight of -0.3 with power 2 gives
    // 0.09. A weight of 0.05 gives 0.0025, which is raised to 0.01. The weighted column is
    // recentred, and its mean replaces the raw mean, while the printed sigma stays the unweighted
    // sd.
    if (weighting) {
      float w = std::pow(std::fabs(weights[static_cast<std::size_t>(j)]), power);
      if (w < min_weight) w = min_weight;
      for (float& v : column) v *= w;
      const float weighted_mean = mnsd(column, 0).mean;
      for (float& v : column) v -= weighted_mean;
      means[static_cast<std::size_t>(j)] = weighted_mean;
    }
    if (print_variables) {
      const Arg args[] = {j + 1, means[static_cast<std::size_t>(j)], sd};
      variable_line.write_to(listing, args);
    }
  }

  // Only i <= j is summed, then mirrored. Because of the population-sd scaling, an unweighted
  // column with spread has diagonal 1 up to rounding, and a weighted one has about w squared.
  const float count = static_cast<float>(n);
  for (int j = 0; j < m; ++j) {
    const std::span<const float> xj = x.column(j);
    for (int i = 0; i <= j; ++i) {
      const std::span<const float> xi = x.column(i);
      float sum = 0;
      for (int t = 0; t < n; ++t) sum += xi[static_cast<std::size_t>(t)] * xj[static_cast<std::size_t>(t)];
      r(i, j) = sum / count;
      r(j, i) = r(i, j);
    }
  }
  if (print_matrix) {
    matrix_heading.write_to(listing, {});
    print_blocks(r, m, listing);
  }
}

int pca(MatrixView<float> r, std::span<float> eigenvalues, std::span<float> work, int print_flag,
        std::string& listing, std::string* console) {
  static const Format eigen_heading("(/4x,'order   eigenvalue   variance   cumulative')  ");
  static const Format eigen_line("(i8,f13.4,f11.4,f12.4)  ");
  static const Format vectors_heading("(/t22,'COLUMN EIGENVECTORS')");

  int m = r.cols;
  if (eigenvalues.size() < static_cast<std::size_t>(m) || work.size() < static_cast<std::size_t>(m) ||
      r.rows < m) {
    throw std::invalid_argument("pca: eigenvalue or work vector shorter than the order");
  }
  // Zeroed first, so a failed decomposition leaves zero eigenvalues.
  std::fill(eigenvalues.begin(), eigenvalues.begin() + m, 0.0f);
  // The floats spanned by m column-major columns: ld for every column but the last, which needs
  // only rows. For example, ld 50, rows 40 and m 10 give 450 + 40 = 490.
  const std::size_t extent =
      m == 0 ? 0 : static_cast<std::size_t>(r.ld) * static_cast<std::size_t>(m - 1) +
                       static_cast<std::size_t>(r.rows);
  // From here m is the order `htdql` reports; 0 ends the routine before any sign change or
  // printing.
  m = htdql(m, r.ld, eigenvalues, work, std::span<float>(r.data, extent), console);
  if (m == 0) return 0;
  gmas(r.corner(m, m));

  if (print_flag == 1 || print_flag == 3) {
    float total = 0;
    for (int i = 0; i < m; ++i) total += eigenvalues[static_cast<std::size_t>(i)];
    eigen_heading.write_to(listing, {});
    float cumulative = 0;
    for (int i = 0; i < m; ++i) {
      // Each eigenvalue's share of the sum of all of them, accumulated into the running cumulative
      // column.
      const float fraction = eigenvalues[static_cast<std::size_t>(i)] / total;
      cumulative += fraction;
      const Arg args[] = {i + 1, eigenvalues[static_cast<std::size_t>(i)], fraction, cumulative};
      eigen_line.write_to(listing, args);
    }
  }
  if (print_flag == 2 || print_flag == 3) {
    vectors_heading.write_to(listing, {});
    print_blocks(r, m, listing);
  }
  return m;
}

// A zero counts with the positive elements, and a tie keeps the column as it is. For example,
// (0.6, -0.8) has 0.36 against 0.64 and becomes (-0.6, 0.8).
void gmas(MatrixView<float> v) {
  for (int j = 0; j < v.cols; ++j) {
    std::span<float> column = v.column(j);
    float positive = 0;
    float negative = 0;
    for (float e : column) {
      if (e >= 0.0f) {
        positive += e * e;
      } else {
        negative += e * e;
      }
    }
    if (negative > positive) {
      for (float& e : column) e = -e;
    }
  }
}

void scores(MatrixView<const float> x, MatrixView<float> y, MatrixView<const float> e,
            std::span<float> work) {
  const int k = y.cols;
  const int m = x.cols;
  if (work.size() < static_cast<std::size_t>(k) || e.rows < m || e.cols < k || y.rows < x.rows) {
    throw std::invalid_argument("scores: eigenvectors or work smaller than the components");
  }
  // Aliasing is judged by the data pointer alone.
  if (y.data != x.data) {
    // Column by column: each score still sums its terms in predictor order,
    // but the years run along contiguous columns.
    for (int i = 0; i < k; ++i) {
      const std::span<float> out = y.column(i).first(static_cast<std::size_t>(x.rows));
      std::fill(out.begin(), out.end(), 0.0f);
      for (int l = 0; l < m; ++l) {
        const float weight = e(l, i);
        // Column l of x in column-major storage, so the inner loop runs over contiguous years.
        const float* in = x.data + static_cast<std::ptrdiff_t>(l) * x.ld;
        for (std::size_t t = 0; t < out.size(); ++t) out[t] += in[t] * weight;
      }
    }
    return;
  }
  // Here y shares x's storage. All k sums of a row go to work before any is stored, because y(t,
  // i) is x(t, i), and storing early would change the input of later components.
  for (int t = 0; t < x.rows; ++t) {
    for (int i = 0; i < k; ++i) {
      float sum = 0;
      for (int l = 0; l < m; ++l) sum += x(t, l) * e(l, i);
      work[static_cast<std::size_t>(i)] = sum;
    }
    for (int i = 0; i < k; ++i) y(t, i) = work[static_cast<std::size_t>(i)];
  }
}

}  // namespace quorvane
