// Views on the caller's year-by-column tables.
//
// The run owns its tables (years by predictors, predictors by predictors,
// years by nests) and sizes them once; the methods work on views of them so
// that the per-pass loops allocate nothing. A `MatrixView` is column-major:
// element (row, column) lies at data[column * ld + row], rows and columns
// counted from 0. A `YearSpan` is the first and last year of a series.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace quorvane {

template <class T>
struct MatrixView {
  T* data = nullptr;
  int rows = 0;
  int cols = 0;
  int ld = 0;  // distance between the starts of two columns, at least rows

  MatrixView() = default;
  MatrixView(T* d, int r, int c, int leading) : data(d), rows(r), cols(c), ld(leading) {}
  MatrixView(T* d, int r, int c) : MatrixView(d, r, c, r) {}
  // A const view of a writable table.
  template <class U>
  MatrixView(const MatrixView<U>& other)
      : data(other.data), rows(other.rows), cols(other.cols), ld(other.ld) {}

  T& operator()(int row, int col) const {
    return data[static_cast<std::ptrdiff_t>(col) * ld + row];
  }
  std::span<T> column(int col) const {
    return {data + static_cast<std::ptrdiff_t>(col) * ld, static_cast<std::size_t>(rows)};
  }
  // The leading rows x cols corner of the same table.
  MatrixView corner(int r, int c) const { return {data, r, c, ld}; }
};

struct YearSpan {
  int first = 0;
  int last = 0;
  int length() const { return last - first + 1; }
  friend bool operator==(const YearSpan&, const YearSpan&) = default;
};

// The years a run works with: every year a chronology header can name (its
// first year has five columns, its last year four). The periods and the
// climate years are held to them as well, so that no span of years, however
// widened by lags, nears the limits of an int.
inline constexpr int earliest_year = -9999;
inline constexpr int latest_year = 9999;

// Workspaces grow to the largest call seen and are then reused as they are,
// so the loops over passes and nests allocate nothing after their first round.
template <class T>
void grow(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

// The cells of a rows x cols table (none for a negative column count).
inline std::size_t cells(int rows, int cols) {
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(std::max(cols, 0));
}

}  // namespace quorvane
