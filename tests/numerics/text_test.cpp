/*
 * Checks that `blank` overwrites the first len characters of a field with spaces, clamps len to
 * the field's size, ignores zero or negative len, and never changes the field's length.
 */
#include "numerics/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

TEST(Blank, FillsOnlyTheAskedLength) {
  struct Case {
    const char* what;
    int len;
    std::string expected;
  };
  const Case cases[] = {
      {"zero length changes nothing", 0, "ABCDEF"},
      {"negative length changes nothing", -3, "ABCDEF"},
      {"part of the field", 2, "  CDEF"},
      {"the declared length blanks all", 6, "      "},
      {"a length past the field stops at its end", 40, "      "},
  };
  // Each case starts from a fresh "ABCDEF", so blanks from one case do not carry into the next.
  for (const Case& c : cases) {
    std::string field = "ABCDEF";
    blank(field, c.len);
    EXPECT_EQ(field, c.expected) << c.what;
    EXPECT_EQ(field.size(), 6u) << c.what;
  }
}

}  // namespace
}  // namespace quorvane
