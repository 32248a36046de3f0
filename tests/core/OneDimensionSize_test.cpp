/*
 * Checks that a one-dimensional size stores negative input as zero, whether it comes from the
 * constructor or from an assigned integer, and that it prints to the debug sink and not to
 * standard output.
 */
#include "core/OneDimensionSize.h"

#include <gtest/gtest.h>

#include "support/OutputCapture.h"

TEST(OneDimensionSize, NegativeValuesAreStoredAsZero) {
  struct Case {
    int32_t value, stored;
    bool zero;
  } const cases[] = {{-7, 0, true}, {0, 0, true}, {1, 1, false}, {5, 5, false}, {INT32_MIN, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    OneDimensionSize constructed(c.value);
    OneDimensionSize assigned(3);
    // Starting from 3 shows that the assignment replaces the old value even when the result is 0.
    assigned = c.value;
    EXPECT_EQ(constructed.Dimension1, c.stored);
    EXPECT_EQ(assigned.Dimension1, c.stored);
    EXPECT_EQ(assigned.CheckZeroDim(), c.zero);
    EXPECT_EQ(assigned.GetDimension(1), c.stored);
    // There is only one dimension, so asking for number 2 returns that same one.
    EXPECT_EQ(assigned.GetDimension(2), c.stored);
  }
  OneDimensionSize s(4);
  s._initToDefault();
  EXPECT_EQ(s.Dimension1, 0);
  EXPECT_EQ(OneDimensionSize().Dimension1, 0);
}

TEST(OneDimensionSize, PrintSendsTheDimensionToTheDebugSink) {
  const tktest::CapturedOutput got = tktest::CaptureOutput(true, [] { OneDimensionSize(12).Print(); });
  EXPECT_EQ(got.sink, std::vector<std::string>({"\nThis is an OneDimensionSize object:\nThe dimension is : 12\n"}));
  EXPECT_EQ(got.out, "");
}
