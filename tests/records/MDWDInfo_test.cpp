/*
 * Fills a record of matrices and nested cluster arrays, then checks that copying duplicates each
 * level and that releasing empties it.
 */
#include "records/MDWDInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(MDWDInfo, DefaultHasOneZeroEtaAndEmptyMembers) {
  const MDWDInfo m;
  ASSERT_EQ(m.cvEta.Nrows(), 1);
  EXPECT_EQ(m.cvEta(1), 0.0);
  EXPECT_EQ(m.mMDWD1.Nrows(), 0);
  EXPECT_EQ(m.mEtaNumClusters.Nrows(), 0);
  EXPECT_EQ(m.capcapcapClusters.Size.Dimension1, 0);
}

TEST(MDWDInfo, CopiesAreDeepAndReleaseEmpties) {
  MDWDInfo m;
  m.cvEta.ReSize(2);
  m.cvEta(1) = 0.1;
  m.cvEta(2) = 0.2;
  m.mEtaNumClusters.ReSize(2, 3);
  m.mEtaNumClusters = 0.0;
  m.mEtaNumClusters(1, 1) = 0.1;
  m.mEtaNumClusters(1, 2) = 3.0;
  m.mEtaNumClustersCopy = m.mEtaNumClusters;
  // Each level must be sized before the next is reached: one outer element, one inner, then two
  // integers.
  m.capcapcapClusters.initialize(1, nullptr);
  m.capcapcapClusters[0].initialize(1, nullptr);
  m.capcapcapClusters[0][0].initialize(2, nullptr);
  m.capcapcapClusters[0][0][1] = 4;

  MDWDInfo copy(m);
  MDWDInfo assigned;
  assigned = m;
  for (MDWDInfo* c : {&copy, &assigned}) {
    ASSERT_EQ(c->cvEta.Nrows(), 2);
    EXPECT_EQ(c->cvEta(2), 0.2);
    ASSERT_EQ(c->mEtaNumClustersCopy.Ncols(), 3);
    EXPECT_EQ(c->mEtaNumClustersCopy(1, 2), 3.0);
    EXPECT_EQ(c->capcapcapClusters[0][0][1], 4);
    // Written inside the loop, so the second pass also shows that the two copies are independent
    // of each other.
    c->capcapcapClusters[0][0][1] = 7;
  }
  EXPECT_EQ(m.capcapcapClusters[0][0][1], 4);

  m._delete_Pointer();
  // Releasing leaves no rows, unlike a new record, which has one zero eta. The second release
  // below must cope with the emptied members.
  EXPECT_EQ(m.cvEta.Nrows(), 0);
  EXPECT_EQ(m.mEtaNumClusters.Nrows(), 0);
  EXPECT_EQ(m.capcapcapClusters.Size.Dimension1, 0);
  m._delete_Pointer();
}

}  // namespace
