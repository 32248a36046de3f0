/*
 * Checks that a pair starts unset, with index -1 and value 0, whether it is made alone or inside
 * an array.
 */
#include "records/IndexedValues.h"

#include <gtest/gtest.h>

#include "core/OneDimensionArray.h"

TEST(IndexedValues, NewPairsAndPairsBuiltFromAnyIntegerAreUnset) {
  const IndexedValues fresh;
  const IndexedValues fromZero(0);
  // The integer is ignored: 7 gives the same unset pair as 0.
  const IndexedValues fromSeven(7);
  for (const IndexedValues* p : {&fresh, &fromZero, &fromSeven}) {
    EXPECT_EQ(p->lIndex, -1);
    EXPECT_EQ(p->dValue, 0.0);
  }
}

TEST(IndexedValues, ArraysCreateAndResetUnsetPairs) {
  OneDimensionArray<IndexedValues> a(3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a[i].lIndex, -1);
    EXPECT_EQ(a[i].dValue, 0.0);
    a[i].lIndex = i;
    a[i].dValue = 2.5 * i;
  }
  // Taken before the reset, so its values 0, 2.5 and 5 prove that the arrays share no elements.
  const OneDimensionArray<IndexedValues> copy(a);
  a = 0;  // the arrays' reset of every element
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a[i].lIndex, -1);
    EXPECT_EQ(a[i].dValue, 0.0);
    EXPECT_EQ(copy[i].lIndex, i);
    EXPECT_EQ(copy[i].dValue, 2.5 * i);
  }
}
