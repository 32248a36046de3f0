/*
 * Checks that a partition owns the cluster fits attached to it: copying the partition, or a model
 * output that holds it, copies the fits as well.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ClusteringTestData.h"
#include "core/KnException.h"
#include "engine/clustering/MultipleGroupClusterFits.h"
#include "engine/clustering/MultipleGroupCluestering.h"
#include "engine/clustering/MultipleGroupCluestering_ModelOutput.h"
#include "records/PartitionInfo.h"

namespace {

TEST(MultipleGroupClusterFits, PartitionCopiesOwnTheirFits) {
  PartitionInfo p;
  // A partition without attached fits is an error for Of, not an empty result.
  EXPECT_THROW(MultipleGroupClusterFits::Of(p), KnException);
  auto fits = std::make_unique<MultipleGroupClusterFits>();
  fits->capFits.initialize(2, nullptr);
  fits->capFits[0] = clustertest::StandInFit(3.0);
  fits->capFits[1] = clustertest::StandInFit(4.0, 1, 3);
  p.pClusterFits = std::move(fits);
  PartitionInfo copy(p);
  // Of gives read-only access, so the cast is needed to alter the source's fit. If the copy shared
  // it, the RSS below would read 99 instead of 3.
  MultipleGroupClusterFits& original = const_cast<MultipleGroupClusterFits&>(MultipleGroupClusterFits::Of(p));
  original.capFits[0] = clustertest::StandInFit(99.0);
  const MultipleGroupClusterFits& copied = MultipleGroupClusterFits::Of(copy);
  ASSERT_EQ(copied.GetNumFits(), 2);
  EXPECT_EQ(MultipleGroupCluestering::ClusterRSS(copied.capFits[0]), 3.0);
  // The count is twice the second argument of StandInFit plus the third, here 5.
  EXPECT_EQ(MultipleGroupCluestering::ClusterParameterCount(copied.capFits[1]), 2 * 1 + 3);
  // An output copies its partitions, fits included.
  MultipleGroupCluestering_ModelOutput out;
  out.capBestPartitions.initialize(1, nullptr);
  out.capBestPartitions[0] = copy;
  MultipleGroupCluestering_ModelOutput second(out);
  EXPECT_EQ(MultipleGroupCluestering::ClusterRSS(MultipleGroupClusterFits::Of(second.capBestPartitions[0]).capFits[0]),
            3.0);
}

}  // namespace
