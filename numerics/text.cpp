/*
 * Blanks the first len characters of a field, clamped so nothing past its end is touched.
 */
#include "numerics/text.hpp"

#include <algorithm>
#include <cstddef>

namespace quorvane {

void blank(std::span<char> field, int len) {
  if (len <= 0) return;
  std::size_t count = std::min(field.size(), static_cast<std::size_t>(len));
  std::fill_n(field.begin(), count, ' ');
}

}  // namespace quorvane
