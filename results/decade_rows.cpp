/*
 * Pads a series with fillers out to whole decades and formats every row into one string before a
 * single write to the channel.
 */
#include "results/decade_rows.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "format/format.hpp"

namespace quorvane {

namespace {

constexpr float filler = -99.99f;

// Largest multiple of ten not above the year.
int decade_of(int year) {
  // C++ remainders keep the year's sign: for -1 the remainder -1 becomes 9, giving -10.
  int r = year % 10;
  if (r < 0) r += 10;
  return year - r;
}

}  // namespace

void prtdat(std::span<const float> series, int n, int first_year, Channels& channels, int channel) {
  static const Format counts("(i5,10f8.1)");
  static const Format reals("(i5,10f10.3)");
  const Format& format = (channel == 32 || channel == 33) ? counts : reals;
  int count = std::max(0, std::min(n, static_cast<int>(series.size())));
  int label = decade_of(first_year);
  // Filler slots before the first year: 1987 gives label 1980 and lead 7, and with five values the
  // 12 slots make rows 1980 and 1990.
  int lead = first_year - label;
  std::array<float, 10> row{};
  std::string out;
  for (int start = 0; start < lead + count; start += 10, label += 10) {
    for (int k = 0; k < 10; ++k) {
      int i = start + k - lead;
      row[static_cast<std::size_t>(k)] = (i >= 0 && i < count) ? series[static_cast<std::size_t>(i)] : filler;
    }
    format.write_to(out, std::array<Arg, 2>{Arg(label), Arg(std::span<const float>(row))});
  }
  if (!out.empty()) channels.write(channel, out);
}

}  // namespace quorvane
