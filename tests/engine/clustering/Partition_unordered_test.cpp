/*
 * Checks that copies of the enumeration state share no storage, that self-assignment keeps the
 * contents, and that assigning 0 empties both arrays.
 */
#include "engine/clustering/Partition_unordered.h"

#include <gtest/gtest.h>

namespace {

TEST(Partition_unordered, CopiesAreDeepAndIntegerAssignmentEmptiesIt) {
  Partition_unordered a;
  a.capcapClusters.initialize(2, nullptr);
  a.capcapClusters[0].initialize(1, nullptr);
  a.capcapClusters[0][0] = 7;
  a.cabExhausted.initialize(2, nullptr);
  a.cabExhausted[1] = true;
  Partition_unordered b(a);
  b.capcapClusters[0][0] = 8;
  EXPECT_EQ(a.capcapClusters[0][0], 7);
  EXPECT_TRUE(b.cabExhausted[1]);
  b = b;
  EXPECT_EQ(b.capcapClusters[0][0], 8);
  b = 0;
  EXPECT_EQ(b.capcapClusters.Size.Dimension1, 0);
  EXPECT_EQ(b.cabExhausted.Size.Dimension1, 0);
  // Releasing a state that is already empty must also work.
  b._delete_Pointer();
}

}  // namespace
