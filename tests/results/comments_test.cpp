/*
 * Checks `gmh1`, which writes the comment text for a settings item into a string, pads the rest
 * with blanks and cuts to the string's existing length. Items 1 to 7 ignore the option. Items 8
 * and 9 choose their text by option and give blanks for any other option. Any item outside 1 to 9
 * gets one fixed fallback text.
 */
#include "results/comments.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

TEST(SettingsComments, EveryItemAndOption) {
  struct Case {
    int item, option;
    std::string expected;
  };
  const Case cases[] = {
      {1, 0, "!PREDICTOR SEARCH RADIUS IN KILOMETERS"},
      {1, 77, "!PREDICTOR SEARCH RADIUS IN KILOMETERS"},
      {2, -4, "!MINIMUM NUMBER OF PREDICTORS TO FIND"},
      {3, 1, "!FIRST/LAST YEARS OF PREDICTOR PREWHITENING"},
      {4, 2, "!FIRST/LAST YEARS OF PREDICTAND PREWHITENING"},
      {5, 1930, "!FIRST/LAST YEARS OF CALIBRATION PERIOD"},
      {6, 1900, "!FIRST/LAST YEARS OF VERIFICATION PERIOD"},
      {7, 90, "!SCREENING SIGNIFICANCE LEVEL (PERCENT)"},
      {8, 1, "!SCREEN WITH ONE-TAILED HYPOTHESIS TEST"},
      {8, 2, "!SCREEN WITH TWO-TAILED HYPOTHESIS TEST"},
      {8, -1, ""},
      {8, 0, ""},
      {9, 0, "!FAST NON-ROBUST PCR PROCEDURES"},
      {9, 1, "!SLOW BUT ROBUST PCR PROCEDURES"},
      {9, 2, ""},
      {0, 1, "!bloody hell if i know!"},
      {10, 1, "!bloody hell if i know!"},
      {-3, 1, "!bloody hell if i know!"},
  };
  for (const Case& c : cases) {
    // The string is filled with '#', so any character the routine does not overwrite shows up in
    // the comparison.
    std::string text(100, '#');
    gmh1(c.item, c.option, text);
    std::string expected = c.expected;
    expected.resize(100, ' ');
    EXPECT_EQ(text, expected) << c.item << " " << c.option;
  }
}

TEST(SettingsComments, TextLengths) {
  std::string short_text(30, '#');
  gmh1(1, 0, short_text);
  EXPECT_EQ(short_text, "!PREDICTOR SEARCH RADIUS IN KI");
  // An empty string stays empty; the text is only cut, never grown.
  std::string empty;
  gmh1(1, 0, empty);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace quorvane
