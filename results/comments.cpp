/*
 * Looks up the fixed comment text of a numbered setting and writes it over the caller's text,
 * whose length never changes.
 */
#include "results/comments.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "numerics/text.hpp"

namespace quorvane {

namespace {

constexpr std::string_view unknown_item = "!bloody hell if i know!";

std::string_view comment_of(int item, int option) {
  switch (item) {
    case 1: return "!PREDICTOR SEARCH RADIUS IN KILOMETERS";
    case 2: return "!MINIMUM NUMBER OF PREDICTORS TO FIND";
    case 3: return "!FIRST/LAST YEARS OF PREDICTOR PREWHITENING";
    case 4: return "!FIRST/LAST YEARS OF PREDICTAND PREWHITENING";
    case 5: return "!FIRST/LAST YEARS OF CALIBRATION PERIOD";
    case 6: return "!FIRST/LAST YEARS OF VERIFICATION PERIOD";
    case 7: return "!SCREENING SIGNIFICANCE LEVEL (PERCENT)";
    case 8:
      if (option == 1) return "!SCREEN WITH ONE-TAILED HYPOTHESIS TEST";
      if (option == 2) return "!SCREEN WITH TWO-TAILED HYPOTHESIS TEST";
      // An empty comment leaves the blanked text as it is.
      return "";
    case 9:
      if (option == 0) return "!FAST NON-ROBUST PCR PROCEDURES";
      if (option == 1) return "!SLOW BUT ROBUST PCR PROCEDURES";
      return "";
    default: return unknown_item;
  }
}

}  // namespace

void gmh1(int item, int option, std::string& text) {
  // Blanking the whole text first keeps no tail of a longer earlier comment after a shorter one.
  blank(std::span<char>(text.data(), text.size()), static_cast<int>(text.size()));
  std::string_view comment = comment_of(item, option);
  // The copy stops at the shorter of the two lengths, so an empty text receives nothing.
  std::copy_n(comment.begin(), std::min(comment.size(), text.size()), text.begin());
}

}  // namespace quorvane
