/*
 * Tests of Format, which parses a parenthesised descriptor notation once at construction (throwing
 * FormatError on text it does not accept), reads a record into a vector of doubles and writes a
 * list of Arg values as one line of text. A read returns the count of items filled, or -1 as soon
 * as a field does not read as a number of its kind. Write cases compare whole output strings,
 * newline included. The last test checks real fields of floats against snprintf over about twenty
 * thousand values.
 */
#include "format/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorvane {
namespace {

TEST(FormatRead, ClimateRecordAndShortLine) {
  // One skipped column, a four-column integer, then twelve seven-column reals with two implied
  // decimals: 13 items per record.
  Format f("(1x,i4,12f7.2)");
  std::vector<double> v(13);
  // Fields of seven columns: implied decimals, a written point, blanks, signs.
  std::string line = std::string(" 1931") + "   1234" + "  -1.23" + "   0.50" + " 12.345" + "       " + "   -123" +
                     "   1.00" + "   2.00" + "   3.00" + "   4.00" + "   5.00" + "   6.00";
  ASSERT_EQ(f.read(line, v), 13);
  EXPECT_EQ(v[0], 1931);
  // "   1234" has no written point, so the two implied decimals make it 12.34; " 12.345" keeps its
  // own point and gives 12.345.
  EXPECT_FLOAT_EQ(v[1], 12.34f);
  EXPECT_FLOAT_EQ(v[2], -1.23f);
  EXPECT_FLOAT_EQ(v[3], 0.5f);
  EXPECT_FLOAT_EQ(v[4], 12.345f);
  // An all-blank field reads as zero, not as an absent value.
  EXPECT_EQ(v[5], 0.0);
  EXPECT_FLOAT_EQ(v[6], -1.23f);
  // A line that stops after the fifth value reads zeros for the other months.
  std::string short_line = std::string(" 1931") + "   1234" + "  -1.23" + "   0.50" + " 12.345" + "   1.00";
  // Columns past the end of the line count as blanks, so a short record still fills all 13 items.
  ASSERT_EQ(f.read(short_line, v), 13);
  EXPECT_FLOAT_EQ(v[5], 1.0f);
  for (int k = 6; k < 13; ++k) EXPECT_EQ(v[k], 0.0) << k;
}

TEST(FormatRead, RepeatCountEqualsSeparateDescriptors) {
  std::string line = " 1900   1.00   2.00   3.00   4.00   5.00   6.00   7.00   8.00   9.00  10.00  11.00  12.00";
  Format counted("(1x,i4,12f7.2)");
  Format separate("(1x,i4,f7.2,f7.2,f7.2,f7.2,f7.2,f7.2,f7.2,f7.2,f7.2,f7.2,f7.2,f7.2)");
  std::vector<double> a(13), b(13);
  ASSERT_EQ(counted.read(line, a), 13);
  ASSERT_EQ(separate.read(line, b), 13);
  EXPECT_EQ(a, b);
}

TEST(FormatRead, BadFieldsFail) {
  Format f("(1x,i4,12f7.2)");
  std::vector<double> v(13);
  // Letters in the integer columns fail the whole record, whatever the fields after them hold.
  EXPECT_EQ(f.read("  AZ01 Northeast division", v), -1);
  EXPECT_EQ(f.read(" 19x1", v), -1);
  EXPECT_EQ(f.read(" 1900  1.2.3", v), -1);
  EXPECT_EQ(f.read(" 1900  --1.2", v), -1);
  EXPECT_EQ(f.read(" 1900 1.2e-1", v), -1) << "no exponent part";
}

// Every reader converts integer items to int and real items to float: a
// field whose digits neither type can hold is no number of its kind.
TEST(FormatRead, NumbersBeyondTheirTypeFail) {
  // `filled` is the expected return of read; `first` is compared only when one item was filled.
  struct Case {
    const char* what;
    const char* format;
    const char* record;
    int filled;
    double first;
  } cases[] = {
      {"largest int", "(i12)", "  2147483647", 1, 2147483647.0},
      {"smallest int", "(i12)", " -2147483648", 1, -2147483648.0},
      {"one past the largest int", "(i12)", "  2147483648", -1, 0},
      {"one below the smallest int", "(i12)", " -2147483649", -1, 0},
      {"twelve digits", "(i12)", "999999999999", -1, 0},
      {"forty-one digits in a real field", "(f41.0)", "99999999999999999999999999999999999999999", -1, 0},
      {"largest single precision", "(f39.0)", "340282346638528859811704183484516925440", 1, 3.4028234663852886e38},
      {"beyond single precision after the implied decimals", "(f42.2)",
       "999999999999999999999999999999999999999999", -1, 0},
  };
  // Worked limits: 2147483647 is the largest int and 2147483648 fails; in the last case 42 nines
  // scaled by the two implied decimals are about 1e40, above the largest float, so the read fails.
  for (const Case& c : cases) {
    std::vector<double> v(1, 0.0);
    EXPECT_EQ(Format(c.format).read(c.record, v), c.filled) << c.what;
    if (c.filled == 1) {
      EXPECT_EQ(v[0], c.first) << c.what;
    }
  }
}

TEST(FormatRead, BlanksInsideAFieldAreZeros) {
  Format f("(i5,f7.2)");
  std::vector<double> v(2);
  // " 1 2 " is 1020; "   1 2" is 102 with two implied decimals.
  ASSERT_EQ(f.read(" 1 2    1 2", v), 2);
  EXPECT_EQ(v[0], 1020);
  EXPECT_FLOAT_EQ(v[1], 1.02f);
}

TEST(FormatRead, CoordinatesAndBlankField) {
  Format f("(f9.2,f8.2)");
  std::vector<double> v(2);
  ASSERT_EQ(f.read("    35.25 -110.75", v), 2);
  EXPECT_FLOAT_EQ(v[0], 35.25f);
  EXPECT_FLOAT_EQ(v[1], -110.75f);
  // An empty record is all blanks: both fields read as zero and read still returns 2.
  ASSERT_EQ(f.read("", v), 2);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 0.0);
}

TEST(FormatParse, RejectsTextOutsideTheNotation) {
  // In turn: no parentheses, an unclosed group, an unknown letter, a real without decimals, a
  // point without digits, an integer without width and a zero repeat count.
  for (const char* text : {"1x,i4", "(1x,i4", "(q5)", "(f7)", "(f7.)", "(i)", "(0x)"}) {
    EXPECT_THROW(Format{text}, FormatError) << text;
  }
  // Blanks around the notation and upper-case letters are both accepted.
  EXPECT_NO_THROW(Format("  (1X,I4,12F7.2)   "));
}

struct WriteCase {
  const char* what;
  const char* format;
  std::vector<Arg> args;
  const char* expected;
};

TEST(FormatWrite, Table) {
  std::vector<float> five{1, 0, 1, 1, 0};
  std::vector<int> mask35(35, 1);
  // Worked rows: 12345 overflows i3 and 123.456 overflows f5.2, so the 3 + 5 columns are all
  // asterisks; with 8 values, 3i2 takes three and the group (4x,3i2) is reused for the other five;
  // 2.25f is exact in binary and rounds to even as 2.2, while 1.0005f is stored just below 1.0005
  // and writes 1.000.
  std::vector<WriteCase> cases = {
      {"integer and real fields", "(i5,f8.3)", {1931, 0.5f}, " 1931   0.500\n"},
      {"too wide fills asterisks", "(i3,f5.2)", {12345, 123.456}, "********\n"},
      {"NaN right-aligned", "(f8.3)", {std::nan("")}, "     NaN\n"},
      {"fraction drops its zero when tight", "(f4.3,f5.3)", {0.123, -0.123}, ".123-.123\n"},
      {"f.0 keeps its point", "(f4.0)", {12.0}, " 12.\n"},
      {"negative value rounding to zero", "(f6.3)", {-0.0001}, "-0.000\n"},
      {"leading slash writes an empty line", "(/1x,'Kboot: ',i3)", {2}, "\n Kboot:   2\n"},
      {"trailing slash writes an empty line after", "(/'X'/)", {}, "\nX\n\n"},
      {"stops at a descriptor without value", "(1x,'A',i3,' B',i3,' C')", {1}, " A  1 B\n"},
      {"text after the last value is written", "(i5,' YEARS')", {3}, "    3 YEARS\n"},
      {"tab position", "(1x,'OPENED: ',t12,a)", {"f.txt"}, " OPENED:   f.txt\n"},
      {"a and aW", "(a,'|',a5,'|',a2)", {"abc", "xy", "long"}, "abc|   xy|lo\n"},
      {"repeated group", "((7x,'/',2(i2,1x,i2,' /')))", {1, 2, 3, 4}, "       / 1  2 / 3  4 /\n"},
      {"open end leaves the cursor", "(1x,'Answer? ',$)", {}, " Answer? "},
      {"run of reals", "(i5,5f4.1)", {1900, std::span<const float>(five)}, " 1900 1.0 0.0 1.0 1.0 0.0\n"},
      {"reversion to the last group",
       "(1x,'M:',3i2/(4x,3i2))",
       {std::span<const int>(mask35).subspan(0, 8)},
       " M: 1 1 1\n     1 1 1\n     1 1\n"},
      {"rounding at the last digit", "(f8.1,f8.3)", {2.25f, 1.0005f}, "     2.2   1.000\n"},
      {"a real in an integer field", "(i6)", {1931.0f}, "  1931\n"},
      {"a real beyond every integer in an integer field", "(i6,i4)", {1.0e30, -1.0e19}, "**********\n"},
      {"infinity in an integer field", "(i4)", {HUGE_VAL}, "****\n"},
      {"beyond single precision in a real field", "(f8.1)", {1.0e40}, "********\n"},
  };
  for (const auto& c : cases) {
    Format f(c.format);
    // Every case except the one ending in $ expects a trailing newline.
    EXPECT_EQ(f.write(std::span<const Arg>(c.args)), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quorvane

TEST(FormatWrite, ExponentField) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"(e14.7)", 1.5, " 0.1500000E+01"},
      {"(e14.7)", -0.5, "-0.5000000E+00"},
      {"(e14.7)", 0.0, " 0.0000000E+00"},
      {"(e14.7)", 0.1f, " 0.1000000E+00"},
      {"(e10.3)", 123456.0, " 0.123E+06"},
      {"(e10.3)", 0.00099951, " 0.100E-02"},   // rounding carries into the exponent
      {"(e12.3)", 1e-120, "   0.100-119"},     // a three-digit exponent drops the E
      {"(e8.3)", 123.0, ".123E+03"},            // no room for the leading zero
      {"(e7.3)", 123.0, "*******"},
  };
  // The expected strings are held without their newline, so it is added here.
  for (const Case& c : cases) {
    EXPECT_EQ(quorvane::Format(c.format).write({c.value}), std::string(c.expected) + "\n")
        << c.format << " " << c.value;
  }
}

TEST(FormatRead, ExponentFieldsAreNotRead) {
  std::vector<double> items(1);
  // The e descriptor is accepted for writing, yet reading through it returns -1 even for a plain
  // decimal field.
  EXPECT_EQ(quorvane::Format("(e10.3)").read("     1.500", items), -1);
}

namespace quorvane {
namespace {

// Real fields of single-precision values take a short path through integer
// arithmetic; it must round exactly as the C library's %.*f does (halves of
// the exact binary value to even), for every width and sign.
TEST(FormatWrite, SinglePrecisionFieldsMatchTheCLibrary) {
  std::vector<float> values{0.125f, -0.125f, 0.375f, 2.5f, -2.5f, 0.0f, -0.0f, -0.0004f, 999.9995f,
                            1.0e-30f, 3.0e9f, 123456.789f, -99.99f, -9.99f, 0.0625f, 1.0f / 3.0f};
  // A fixed seed keeps the value list the same from run to run.
  unsigned state = 12345;
  for (int k = 0; k < 20000; ++k) {
    state = state * 1103515245u + 12345u;
    // The top 24 bits of the 32-bit state over 2^24 give a fraction in [0, 1).
    float unit = static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    // state % 17 - 8 spreads magnitudes from 1e-8 to 1e8, and odd k makes the value negative.
    int exponent = static_cast<int>(state % 17) - 8;
    values.push_back((k % 2 ? -1.0f : 1.0f) * unit * std::pow(10.0f, static_cast<float>(exponent)));
  }
  for (int decimals = 0; decimals <= 6; ++decimals) {
    Format f("(f30." + std::to_string(decimals) + ")");
    for (float v : values) {
      char expected[64];
      // With no decimals the # flag makes the C library keep the point, as f4.0 writes " 12.".
      if (decimals == 0) {
        std::snprintf(expected, sizeof expected, "%#30.0f\n", static_cast<double>(v));
      } else {
        std::snprintf(expected, sizeof expected, "%30.*f\n", decimals, static_cast<double>(v));
      }
      // ASSERT stops at the first mismatch rather than reporting each of the many values that
      // would follow it.
      ASSERT_EQ(f.write({v}), expected) << v << " " << decimals;
    }
  }
}

}  // namespace
}  // namespace quorvane
