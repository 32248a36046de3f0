/*
 * Checks that a default-built model info has the expected settings, that a copy shares no vector
 * or matrix with its source, and that assigning 0 brings the defaults back.
 */
#include <gtest/gtest.h>

#include "engine/clustering/MultipleGroupCluestering_ModelInfo.h"

namespace {

TEST(MultipleGroupCluestering_ModelInfo, DefaultsAndDeepCopies) {
  MultipleGroupCluestering_ModelInfo info;
  EXPECT_EQ(info.strMethod, KnString("KPerm-CBIC"));
  EXPECT_EQ(info.strPartitionType, KnString("ordered"));
  EXPECT_EQ(info.lNumClusters, 1);
  ASSERT_EQ(info.cvEta.Nrows(), 1);
  EXPECT_EQ(info.cvEta(1), 0.0);
  EXPECT_EQ(info.dAlpha, 0.05);
  EXPECT_EQ(info.dAlpha2, 0.05);
  EXPECT_EQ(info.lIndicatorAutoCorr, 0);
  EXPECT_EQ(info.dPhi, 0.0);

  info.cvEta(1) = 2.5;
  info.capmW.initialize(2, nullptr);
  info.capmW[1] = kn::Matrix(3, 3);
  info.lNumClusters = 4;
  MultipleGroupCluestering_ModelInfo copy(info);
  // Changing the source after the copy exposes shared storage: the copy must still read 2.5 and 0.
  info.cvEta(1) = 9.0;
  info.capmW[1](1, 1) = 7.0;
  EXPECT_EQ(copy.cvEta(1), 2.5);
  EXPECT_EQ(copy.capmW[1](1, 1), 0.0);
  EXPECT_EQ(copy.lNumClusters, 4);
  copy = copy;
  EXPECT_EQ(copy.lNumClusters, 4);
  copy = 0;
  EXPECT_EQ(copy.lNumClusters, 1);
  EXPECT_EQ(copy.capmW.Size.Dimension1, 0);
}

}  // namespace
