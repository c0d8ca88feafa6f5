#include "run/parameters.hpp"

#include <gtest/gtest.h>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

constexpr const char* ruler = "JFMAMJJASONDJFMAMJJASOND";

TEST(DecodeSeason, MasksUnderTheStandardRuler) {
  struct Case {
    const char* mask;
    int first, last, months, mask_length;
    float divisor;
    const char* code;
  };
  const Case cases[] = {
      {"00000113", 6, 8, 3, 8, 3.0f, "JJA"},                 // a mean of three months
      {"00000112", 6, 8, 3, 8, 1.0f, "JJA"},                 // the same months summed
      {"0000011300000000", 6, 8, 3, 16, 3.0f, "JJA"},        // zeros into the second year count
      {"00000000000113", 12, 14, 3, 14, 3.0f, "DJF"},
      {"000000000111111111112", 10, 21, 12, 21, 1.0f, "OtS"},
      {"1101", 1, 2, 2, 4, 2.0f, "J2F"},                     // the later "1" is ignored
      {"000001", 6, 6, 1, 6, 1.0f, "JUN"},
      {"0000000000000001", 16, 16, 1, 16, 1.0f, "APR"},      // a month of the following year
      {"0000011113", 6, 10, 5, 10, 5.0f, "J5O"},
      {"000000000000000000000013", 23, 24, 2, 24, 2.0f, "N2D"},  // the run ends at position 24
      {"00000000000000000000002", 23, 23, 1, 23, 1.0f, "NOV"},
  };
  for (const Case& c : cases) {
    Season season = decode_season(ruler, c.mask);
    EXPECT_EQ(season.first, c.first) << c.mask;
    EXPECT_EQ(season.last, c.last) << c.mask;
    EXPECT_EQ(season.months, c.months) << c.mask;
    EXPECT_EQ(season.mask_length, c.mask_length) << c.mask;
    EXPECT_EQ(season.divisor, c.divisor) << c.mask;
    EXPECT_EQ(season.code, c.code) << c.mask;
    EXPECT_FALSE(season.monthly_mode) << c.mask;
  }
}

TEST(DecodeSeason, MonthlyModeFromTheRuler) {
  Season season = decode_season("xxxxMONxxxxx", "0000111");
  EXPECT_EQ(season.code, "MON");
  EXPECT_TRUE(season.monthly_mode);
}

TEST(DecodeSeason, MasksWithoutAUsableSeasonAreRefused) {
  for (const char* mask : {"", "000000000000", "00000114", "000001x"}) {
    try {
      decode_season(ruler, mask);
      ADD_FAILURE() << mask;
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.kind, Stop::Kind::inadmissible) << mask;
      EXPECT_NE(stop.console.find("Inadmissible climate mask."), std::string::npos) << mask;
    }
  }
  // A blank ends the run like a zero: "0000011 1" is a usable June-July mean.
  EXPECT_EQ(decode_season(ruler, "0000011 1").code, "J2J");
}

TEST(CheckTestParameters, TheEdgesOfTheUsableValues) {
  TestParameters low;
  low.dist = 0;
  low.mins = 0;
  low.armod = -1;
  low.nlag = -3;
  low.screen = 0;
  low.ntail = -1;
  low.scale = 1;
  low.wgt = 0.0f;
  low.nboot = -10;
  TestParameters high = low;
  high.dist = 99999;
  high.mins = 999;
  high.armod = 1;
  high.nlag = 3;
  high.screen = 99;
  high.ntail = 2;
  high.scale = 2;
  high.wgt = 2.0f;
  high.nboot = 10;
  TestParameters parametric = low;
  parametric.nboot = 0;
  for (const TestParameters& t : {low, high, parametric}) EXPECT_NO_THROW(check_test_parameters(t, 1));
  TestParameters bad = high;
  bad.nboot = -9;
  try {
    check_test_parameters(bad, 4);
    ADD_FAILURE();
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.kind, Stop::Kind::inadmissible);
    EXPECT_EQ(stop.console, "\nInadmissible test  4 setting NBOOT: must be 0, 10 or more, or -10 or less. Fix it!\n");
    EXPECT_EQ(stop.pause, std::optional<std::string>(""));
  }
}

}  // namespace
}  // namespace quorvane
