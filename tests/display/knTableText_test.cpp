/*
 * Checks how numbers become table text: fixed-width patterns, trimming, the choice of decimal
 * separator and the special texts for p values near 0 and 1. The functions are called directly and
 * share no state.
 */
#include "display/knTableText.h"

#include <gtest/gtest.h>

namespace {

TEST(knTableText, DecimalSeparatorOptionRewritesTheNumberText) {
  const std::string text = knTableText::FixedTrimmed(14, 2, 12.5);
  EXPECT_EQ(text, "12.50");
  // Option 1 writes a comma and 0 a point, whichever the text held before. Option 2 leaves the
  // text unchanged.
  EXPECT_EQ(knTableText::RegionFormatValue(text, 1), "12,50");
  EXPECT_EQ(knTableText::RegionFormatValue(text, 0), "12.50");
  EXPECT_EQ(knTableText::RegionFormatValue("1,5", 0), "1.5");
  EXPECT_EQ(knTableText::RegionFormatValue("1,5.2", 2), "1,5.2");
}

TEST(knTableText, PatternsKeepTheirWidthUntilTrimmed) {
  EXPECT_EQ(knTableText::Fixed(20, 3, -1.23456), "              -1.235");
  EXPECT_EQ(knTableText::Fixed(14, 1, 2.25).size(), 14u);
  EXPECT_EQ(knTableText::FixedTrimmed(20, 0, 1995.0), "1995");
  // A negative precision counts as zero places, so 3.7 is rounded to "4".
  EXPECT_EQ(knTableText::FixedTrimmed(14, -2, 3.7), "4");
  EXPECT_EQ(knTableText::Integer(-42), "-42");
  EXPECT_EQ(knTableText::CompressBlanks("  a \t b  "), "a b");
}

TEST(knTableText, PValuesAtTheLimitsOfTheirPrecision) {
  // A value that would print as zero, such as 0.0004 at three places, becomes "< 0.001". The
  // matching "> 0.999" appears when upper is set; without it 1.0 prints as "1.000".
  struct Case {
    double p;
    int precision;
    bool upper;
    const char* text;
  } cases[] = {
      {0.0004, 3, true, "< 0.001"}, {0.0, 3, true, "< 0.001"},    {0.9996, 3, true, "> 0.999"},
      {1.0, 3, true, "> 0.999"},    {1.0, 3, false, "1.000"},     {0.0004, 1, false, "< 0.1"},
      {0.0312, 3, true, "0.031"},   {0.00004, 4, false, "< 0.0001"},
      // Regression: a precision of 2^31 - 1 stored in an output made a text
      // of as many zeros; it is held to Fixed's 40 places.
      {0.0, 2147483647, false, "< 0.0000000000000000000000000000000000000001"},
      {1.0, 2147483647, true, "> 0.9999999999999999999999999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(knTableText::PValue(c.p, c.precision, c.upper), c.text);
  }
}

}  // namespace
