// Principal components of a nest's predictors.
//
// `crossw` standardises the calibration years of the predictors (optionally
// weighting each by a power of its screening correlation) and forms their
// cross-product matrix: the correlation matrix without weighting, the
// weighted one (w_i w_j r_ij) with it. `pca` decomposes that matrix into
// descending eigenvalues and eigenvectors whose signs `gmas` normalises (a
// column whose negative elements outweigh the others in squares is
// negated). `scores` projects predictor rows onto the leading eigenvectors.
//
// Matrices are column-major views on the caller's tables; nothing here
// allocates except the optional listing text. Failure flags: `pca` returns
// order 0 when the eigen decomposition fails; `crossw` gives a column
// without spread over the rows the standard deviation 0 and zeros in place
// of its standardised values (so its row and column of the matrix are 0),
// for the caller to drop.
#pragma once

#include <span>
#include <string>

#include "methods/series_views.hpp"

namespace quorvane {

// The lightest weight a predictor is given when weighting is on.
inline constexpr float min_weight = 0.01f;

// x: n rows (years) by m columns (predictors), standardised (and weighted)
// in place. means and sds receive m values: with weighting the mean of the
// weighted column (zero up to rounding), else the raw mean; the standard
// deviation is the population one. r (at least m x m) receives the
// cross-product matrix divided by n. print_flag 1 adds the variable table,
// 2 the matrix, 3 both, to `listing`.
void crossw(MatrixView<float> x, std::span<const float> weights, std::span<float> means,
            std::span<float> sds, MatrixView<float> r, bool weighting, float power,
            int print_flag, std::string& listing);

// r: the m x m matrix (m = r.cols), replaced by its eigenvectors, one per
// column, in the order of the eigenvalues (descending, m values). work holds
// m values. Returns m, or 0 when the decomposition fails (its console line
// is then appended to `console` when given). print_flag 1 adds the
// eigenvalue table, 2 the eigenvectors, 3 both, to `listing`.
int pca(MatrixView<float> r, std::span<float> eigenvalues, std::span<float> work, int print_flag,
        std::string& listing, std::string* console = nullptr);

// Negates every column of v whose sum of squares of negative elements is
// strictly larger than that of its other elements.
void gmas(MatrixView<float> v);

// y(t, i) = sum over l of x(t, l) e(l, i), for the x.rows rows and the k =
// y.cols components, from the m = x.cols predictors; e needs m rows and k
// columns, work k values. y may be x itself (same rows, same leading
// dimension); columns of y beyond k are not touched.
void scores(MatrixView<const float> x, MatrixView<float> y, MatrixView<const float> e,
            std::span<float> work);

}  // namespace quorvane
