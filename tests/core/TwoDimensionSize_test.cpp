/*
 * Checks the pair of dimensions used for tables: clamping at zero, the zero test, comparison,
 * lookup by number and printing.
 */
#include "core/TwoDimensionSize.h"

#include <gtest/gtest.h>

#include "support/OutputCapture.h"

TEST(TwoDimensionSize, AssigningAnIntegerSetsBothDimensionsClampedAtZero) {
  TwoDimensionSize s;
  EXPECT_EQ(s.Dimension1, 0);
  EXPECT_EQ(s.Dimension2, 0);
  s = 3;
  EXPECT_EQ(s.Dimension1, 3);
  EXPECT_EQ(s.Dimension2, 3);
  EXPECT_FALSE(s.CheckZeroDim());
  s = -4;
  EXPECT_EQ(s.Dimension1, 0);
  EXPECT_EQ(s.Dimension2, 0);
  EXPECT_TRUE(s.CheckZeroDim());
}

TEST(TwoDimensionSize, ZeroDimensionComparisonAndDimensionNumbers) {
  TwoDimensionSize rowsOnly(3, 0);
  EXPECT_TRUE(rowsOnly.CheckZeroDim());
  EXPECT_TRUE(TwoDimensionSize(0, 3).CheckZeroDim());
  EXPECT_TRUE(TwoDimensionSize(-1, 5).CheckZeroDim());
  // 65536 * 65536 is 2 to the power 32, which wraps to 0 in 32 bits. A zero test built on such a
  // product would call this size empty.
  EXPECT_FALSE(TwoDimensionSize(65536, 65536).CheckZeroDim());  // product beyond 32 bits
  TwoDimensionSize s(2, 7);
  EXPECT_EQ(s.GetDimension(1), 2);
  EXPECT_EQ(s.GetDimension(2), 7);
  // Only number 2 selects the second dimension; 0 and 3 both fall back to the first.
  EXPECT_EQ(s.GetDimension(0), 2);
  EXPECT_EQ(s.GetDimension(3), 2);
  EXPECT_TRUE(s == TwoDimensionSize(2, 7));
  EXPECT_FALSE(s == TwoDimensionSize(2, 6));
  // The same two values in the other order are a different size.
  EXPECT_FALSE(s == TwoDimensionSize(7, 2));
  s._initToDefault();
  EXPECT_TRUE(s == TwoDimensionSize());
}

TEST(TwoDimensionSize, PrintSendsBothDimensionsToTheDebugSink) {
  const tktest::CapturedOutput got = tktest::CaptureOutput(true, [] { TwoDimensionSize(2, 5).Print(); });
  const std::string text =
      "\nThis is a TwoDimensionSize object:\nThe first dimension is : 2\nThe Second dimension is : 5\n";
  EXPECT_EQ(got.sink, std::vector<std::string>({text}));
  EXPECT_EQ(got.out, "");
}
